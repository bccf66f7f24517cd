// The generated name tree: its byte layout read by a decoder of the test's
// own, every name of the generated list looked up exactly, loose spellings,
// and the names derived from code points.

#include "libpreproc/include/cpp-literals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

namespace {

// Reads the tree as the layout describes it, independently of the library:
// every name that carries a value, with the value.
class layout_reader {
public:
  explicit layout_reader(const cpp_name_tree &tree) : m_tree(tree) {}

  // Walks one list of siblings from byte offset at, and calls itself for each list of children.
  // The prefix is the text spelled by the ancestors, so prefix + key is the whole name at a node.
  void read_siblings(std::size_t at, const std::string &prefix) {
    std::string previous_key;
    for (;;) {
      const unsigned char head = m_tree.nodes[at++];
      std::string key;
      // The head byte has two forms. With 0x80 set, the low six bits are one character counted
      // from the space: 0xA1 gives 0x21 + 32 = 0x41, the letter A. Otherwise they are the length
      // of a piece of the fragments text, whose offset follows in two bytes, low byte first.
      if (head & 0x80) {
        key = char((head & 0x3f) + 32);
      } else {
        const unsigned offset = m_tree.nodes[at] | (m_tree.nodes[at + 1] << 8);
        key.assign(reinterpret_cast<const char *>(m_tree.fragments) + offset, head & 0x3f);
        at += 2;
        // A key of one character has to use the short form. A failed ASSERT returns from this call
        // only, and the callers further up go on reading.
        ASSERT_GE(key.size(), 2u) << prefix;
      }
      // The comparison is strict, so it refuses equal siblings as well as misplaced ones, and
      // since previous_key starts empty it also refuses an empty first key.
      EXPECT_LT(previous_key, key) << "siblings out of order under '" << prefix << "'";
      previous_key = key;
      const bool has_value = head & 0x40;
      // A node without a value has no flags to read, so it keeps these defaults: it must lead to
      // children.
      bool children = true, last = false;
      if (has_value) {
        // Three bytes hold a value of 21 bits, low byte first, and the two top bits of the third
        // byte are flags. The bytes 02 f6 01 give 0x1F602, with neither flag set.
        const std::uint32_t value =
            m_tree.nodes[at] | (m_tree.nodes[at + 1] << 8) | ((m_tree.nodes[at + 2] & 0x1f) << 16);
        last = m_tree.nodes[at + 2] & 0x40;
        children = m_tree.nodes[at + 2] & 0x80;
        at += 3;
        names[prefix + key] = value;
      }
      if (children) {
        // The distance comes in groups of seven bits, lowest first, and a set top bit means that
        // another byte follows: 85 01 is 5 + (1 << 7) = 133. It is counted from the byte after the
        // distance itself, so at must already be past it when the children are read.
        std::size_t distance = 0;
        unsigned shift = 0;
        unsigned char byte;
        do {
          byte = m_tree.nodes[at++];
          distance |= std::size_t(byte & 0x7f) << shift;
          shift += 7;
        } while (byte & 0x80);
        read_siblings(at + distance, prefix + key);
      }
      // Without a value there is no flag for the last sibling, so a byte 0xff closes the list.
      // Read as a head it would mean an underscore with a value, and character names contain no
      // underscore, so the two cannot be confused.
      if (!has_value && m_tree.nodes[at] == 0xff)
        last = true;
      if (last)
        return;
    }
  }

  std::map<std::string, std::uint32_t> names;

private:
  // Held by reference, so the tree must outlive the reader.
  const cpp_name_tree &m_tree;
};

// NAME;XXXX lines written by the generator beside the tables.
std::map<std::string, std::uint32_t> generated_names() {
  // A list that cannot be opened gives an empty map rather than an error; the size check in the
  // first test is what notices it.
  std::map<std::string, std::uint32_t> names;
  std::ifstream in(WOX_UNICODE_NAMES_LIST);
  std::string line;
  while (std::getline(in, line)) {
    const auto semicolon = line.find(';');
    // The part before the semicolon is the name and the rest is hexadecimal: "LATIN SMALL LETTER
    // A;0061" is stored with the value 0x61.
    names[line.substr(0, semicolon)] =
        std::uint32_t(std::strtoul(line.c_str() + semicolon + 1, nullptr, 16));
  }
  return names;
}

TEST(character_names, LayoutHoldsExactlyTheGeneratedNames) {
  const std::map<std::string, std::uint32_t> expected = generated_names();
  ASSERT_GT(expected.size(), 30000u);
  layout_reader reader(cpp_unicode_name_tree());
  reader.read_siblings(0, "");
  std::map<std::string, std::uint32_t> algorithmic;
  // Surrogates have no character names, so the tree can use D800 to D806 as marks for families
  // whose names are computed. They are taken out here because the list has no such entries.
  // Erasing already yields the next iterator, hence the increment in the other branch only.
  for (auto it = reader.names.begin(); it != reader.names.end();) {
    if (it->second >= 0xD800 && it->second <= 0xD806) {
      algorithmic.insert(*it);
      it = reader.names.erase(it);
    } else {
      ++it;
    }
  }
  // Whole maps are compared, so a name missing from the tree fails and so does one that the list
  // lacks.
  EXPECT_EQ(reader.names, expected);
  // The final space or hyphen belongs to each prefix; what follows it in a name is a syllable or a
  // hexadecimal code point.
  const std::map<std::string, std::uint32_t> markers = {
      {"HANGUL SYLLABLE ", 0xD800},
      {"CJK UNIFIED IDEOGRAPH-", 0xD801},
      {"EGYPTIAN HIEROGLYPH-", 0xD802},
      {"TANGUT IDEOGRAPH-", 0xD803},
      {"KHITAN SMALL SCRIPT CHARACTER-", 0xD804},
      {"NUSHU CHARACTER-", 0xD805},
      {"CJK COMPATIBILITY IDEOGRAPH-", 0xD806},
  };
  EXPECT_EQ(algorithmic, markers);
}

TEST(character_names, EveryGeneratedNameIsFoundExactly) {
  const cpp_name_tree &tree = cpp_unicode_name_tree();
  unsigned mismatches = 0;
  for (const auto &[name, value] : generated_names()) {
    const std::int32_t found =
        cpp_lookup_character_name(name.data(), std::uint32_t(name.size()), tree, nullptr);
    // The count goes up for each mismatch, but only the first ten are printed, so a broken table
    // does not flood the log and the total is still right.
    if (found != std::int32_t(value) && mismatches++ < 10)
      ADD_FAILURE() << name << " gave " << found << ", not " << value;
  }
  EXPECT_EQ(mismatches, 0u);
}

struct lookup_case {
  const char *name;
  // Signed, so that -1 can mean no such name while 0 stays the real value of NULL.
  std::int32_t value;
};

TEST(character_names, ExactLookupEdges) {
  // A Hangul syllable is 0xAC00 + (initial * 21 + vowel) * 28 + final. GGWAELS has the indexes 1,
  // 10 and 12, so (21 + 10) * 28 + 12 = 0x370 and the result is 0xAF70. A has the silent initial,
  // index 11, which gives 0xC544.
  const lookup_case cases[] = {
      {"LATIN SMALL LETTER A", 0x61},
      {"LATIN SMALL LETTER", -1}, // a proper prefix of names
      {"LATIN SMALL LETTER AA", 0xA733},
      {"LATIN SMALL LETTER A ", -1},
      {"latin small letter a", -1},
      {"NULL", 0},                 // a control alias
      {"BYTE ORDER MARK", 0xFEFF}, // an alternate alias
      {"ZZZ", -1},
      {"", -1},
      // Algorithmic names: Hangul syllables and derived names, the latter
      // by the ranges of the names' rule, newer blocks included.
      {"HANGUL SYLLABLE GA", 0xAC00},
      {"HANGUL SYLLABLE GAG", 0xAC01},
      {"HANGUL SYLLABLE A", 0xC544},
      {"HANGUL SYLLABLE HIH", 0xD7A3},
      {"HANGUL SYLLABLE GGWAELS", 0xAF70},
      {"HANGUL SYLLABLE GX", -1},
      {"HANGUL SYLLABLE ", -1},
      {"CJK UNIFIED IDEOGRAPH-4E00", 0x4E00},
      {"CJK UNIFIED IDEOGRAPH-2EBF0", 0x2EBF0},
      {"CJK UNIFIED IDEOGRAPH-33479", 0x33479},
      {"CJK UNIFIED IDEOGRAPH-4DC0", -1},
      {"CJK UNIFIED IDEOGRAPH-4e00", -1},
      {"CJK UNIFIED IDEOGRAPH-04E00", 0x4E00}, // five digits may lead with 0,
      {"CJK UNIFIED IDEOGRAPH-4E0", -1},
      {"CJK UNIFIED IDEOGRAPH-", -1},
      {"EGYPTIAN HIEROGLYPH-13460", 0x13460},
      {"EGYPTIAN HIEROGLYPH A001", 0x13000},
      {"TANGUT IDEOGRAPH-18D1E", 0x18D1E},
      {"TANGUT IDEOGRAPH-18800", -1},
      {"KHITAN SMALL SCRIPT CHARACTER-18CD5", 0x18CD5},
      {"NUSHU CHARACTER-1B2FB", 0x1B2FB},
      {"CJK COMPATIBILITY IDEOGRAPH-FA6D", 0xFA6D},
      {"CJK COMPATIBILITY IDEOGRAPH-FA6E", -1},
      {"CJK COMPATIBILITY IDEOGRAPH-2FA1D", 0x2FA1D},
  };
  for (const lookup_case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cpp_lookup_character_name(c.name, std::uint32_t(std::strlen(c.name)),
                                        cpp_unicode_name_tree(), nullptr),
              c.value);
  }
}

TEST(character_names, LooseLookupGivesTheCanonicalName) {
  // Case, spaces, underscores and inner hyphens do not matter, with one exception: O-E and OE are
  // two different vowels, 1180 and 116C, so there the hyphen decides. The canonical text is the
  // official spelling, also for names that are computed.
  const struct {
    const char *written;
    std::int32_t value;
    const char *canonical;
  } cases[] = {
      {"latin small letter a with grave", 0xE0, "LATIN SMALL LETTER A WITH GRAVE"},
      {"Latin_Small_Letter_A_With_Grave", 0xE0, "LATIN SMALL LETTER A WITH GRAVE"},
      {"LATINSMALLLETTERAWITHGRAVE", 0xE0, "LATIN SMALL LETTER A WITH GRAVE"},
      {"zero-width space", 0x200B, "ZERO WIDTH SPACE"},
      {"zero width-space", 0x200B, "ZERO WIDTH SPACE"},
      {"hyphen minus", 0x2D, "HYPHEN-MINUS"},
      {"tibetan mark tsa -phru", 0xF39, "TIBETAN MARK TSA -PHRU"},
      {"hangul jungseong o-e", 0x1180, "HANGUL JUNGSEONG O-E"},
      {"hangul jungseong o -e", 0x1180, "HANGUL JUNGSEONG O-E"},
      {"hangul jungseong oe", 0x116C, "HANGUL JUNGSEONG OE"},
      {"hangul jungseong o e", 0x116C, "HANGUL JUNGSEONG OE"},
      {"hangul syllable gag", 0xAC01, "HANGUL SYLLABLE GAG"},
      {"cjk unified ideograph-4e00", 0x4E00, "CJK UNIFIED IDEOGRAPH-4E00"},
      {"nushu character 1b170", 0x1B170, "NUSHU CHARACTER-1B170"},
      {"no such character", -1, ""},
      {"latin small letter a with graveyard", -1, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.written);
    char canonical[cpp_character_name_buffer_size];
    EXPECT_EQ(cpp_lookup_loose_character_name(c.written, std::uint32_t(std::strlen(c.written)),
                                              canonical),
              c.value);
    // The buffer is compared only after a match; nothing is expected of its contents when the
    // result is -1.
    if (c.value >= 0)
      EXPECT_STREQ(canonical, c.canonical);
  }
  // A key of more than 88 characters is not looked up.
  const std::string long_name(89, 'A');
  char canonical[cpp_character_name_buffer_size];
  EXPECT_EQ(cpp_lookup_loose_character_name(long_name.data(), 89, canonical), -1);
}

TEST(character_names, TablesRecordTheDatabaseVersion) {
  // "MAJOR.MINOR.UPDATE", 15.0.0 or newer.
  const char *version = cpp_unicode_tables_version();
  // strtol stops at the first character that is no digit, so for "16.0.0" it returns 16 and leaves
  // end at the first dot.
  char *end = nullptr;
  EXPECT_GE(std::strtol(version, &end, 10), 15);
  EXPECT_EQ(*end, '.');
  EXPECT_EQ(std::count(version, version + std::strlen(version), '.'), 2);
}

} // namespace
