// Universal character names in identifiers, the identifier character
// classes of each language level, normalisation, and whole identifiers.

#include "literal-fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace {

using option_setter = std::function<void(cpp_option_block &)>;

// The helper folds the return value, the code point and the cursor movement of one _cpp_valid_ucn
// call into a single string, so a table row can check all three at once. The normalisation state
// is new for each call, but reader options carry over from one call to the next, which the dollar
// test relies on.
class ucn_identifier : public literal_fixture {
protected:
  // _cpp_valid_ucn over TEXT (which starts with the backslash): "U+XXXX
  // after N" or "separate tokens".
  std::string valid_ucn(const char *text, int identifier_position) {
    const auto *start = reinterpret_cast<const unsigned char *>(text);
    // The function expects the cursor behind the backslash and the letter, both already consumed.
    // The end passed to it leaves out the terminating null.
    const unsigned char *cursor = start + 2;
    cpp_normalization_state state = {0, 0, 0};
    std::uint32_t value = 0;
    // A refused escape has to leave the cursor where it was, so that the caller can read the
    // characters as separate tokens. No row expects "moved cursor", so a refusal that moves it
    // fails the test.
    if (!_cpp_valid_ucn(reader, &cursor, start + std::strlen(text), identifier_position, &state,
                        &value, nullptr, nullptr))
      return cursor == start + 2 ? "separate tokens" : "moved cursor";
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "U+%04X after %td", value, cursor - start);
    return buffer;
  }
};

// Result and diagnostics are separate because an escape can be reported as an error and still be
// consumed.
struct ucn_case {
  const char *text;
  int position;
  const char *result;
  const char *diagnostics;
  std::int32_t language = lang_cxx23;
  option_setter set = {};
};

TEST_F(ucn_identifier, UniversalCharacterNamesInIdentifiers) {
  const auto strict = [](cpp_option_block &o) { o.strict_iso = true; };
  const ucn_case cases[] = {
      {"\\u00e9", 2, "U+00E9 after 6", ""},
      {"\\U000000E9x", 1, "U+00E9 after 10", ""},
      {"\\u00e", 2, "separate tokens", ""},
      {"\\u{e9}", 2, "U+00E9 after 6", ""},
      {"\\u{e9", 2, "separate tokens",
       "0 36 '\\u{' not terminated with '}' after \\u{e9; treating it as separate tokens\n"},
      {"\\u{}", 2, "separate tokens",
       "0 36 empty delimited escape sequence; treating it as separate tokens\n"},
      // Strict ISO C++ before C++23 has no braced form in identifiers.
      {"\\u{e9}", 2, "separate tokens", "", lang_cxx20, strict},
      {"\\N{LATIN SMALL LETTER E WITH ACUTE}", 2, "U+00E9 after 35", ""},
      {"\\N{LATIN SMALL LETTER E WITH ACUTE}", 2, "separate tokens", "", lang_cxx20, strict},
      {"\\Nx", 2, "separate tokens", ""},
      {"\\N{SPACE", 2, "separate tokens",
       "0 36 '\\N{' not terminated with '}' after \\N{SPACE; treating it as separate tokens\n"},
      {"\\N{}", 2, "separate tokens",
       "0 36 empty named universal character escape sequence; treating it as separate tokens\n"},
      {"\\N{latin small letter e with acute}", 2, "separate tokens",
       "0 36 '\\N{latin small letter e with acute}' is not a valid universal character; "
       "treating it as separate tokens\n"},
      {"\\N{LATIN SMALL LETTER E WITH-ACUTE}", 2, "U+00E9 after 35",
       "3 0 '\\N{LATIN SMALL LETTER E WITH-ACUTE}' is not a valid universal character\n"
       "5 0 did you mean '\\N{LATIN SMALL LETTER E WITH ACUTE}'?\n"},
      {"\\N{LATIN SMALL LETTER E WITH ACUT}", 2, "U+00C0 after 34",
       "3 0 '\\N{LATIN SMALL LETTER E WITH ACUT}' is not a valid universal character\n"},
      {"\\u0301", 1, "U+0301 after 6",
       "3 0 universal character \\u0301 is not valid at the start of an identifier\n"},
      {"\\u0301", 2, "U+0301 after 6", ""},
      {"\\u00d7", 2, "U+00D7 after 6",
       "3 0 universal character \\u00d7 is not valid in an identifier\n"},
      {"\\U00110000", 2, "U+110000 after 10",
       "3 0 universal character \\U00110000 is not valid in an identifier\n"},
      {"\\ud800", 2, "U+0001 after 6", "3 0 \\ud800 is not a valid universal character\n"},
      {"\\u0024", 2, "U+0024 after 6", "2 0 '$' in identifier or number\n"},
      {"\\u0024", 2, "U+0024 after 6",
       "3 0 universal character \\u0024 is not valid in an identifier\n", lang_cxx26},
  };
  for (const ucn_case &c : cases) {
    SCOPED_TRACE(c.text);
    prepare(c.language, c.set);
    EXPECT_EQ(valid_ucn(c.text, c.position), c.result);
    EXPECT_EQ(take_diagnostics(), c.diagnostics);
  }
}

TEST_F(ucn_identifier, ExtendsTheCharacterRangeOverWhatItReads) {
  const auto *text = reinterpret_cast<const unsigned char *>("\\u{e9}x");
  const unsigned char *cursor = text + 2;
  std::uint32_t value = 0;
  // The extent already covers the two characters before the cursor, so reading may move its end
  // but not its start.
  location_extent range = {48, 49};
  cpp_literal_location_reader locations(50, 2);
  ASSERT_TRUE(_cpp_valid_ucn(reader, &cursor, text + 7, 0, nullptr, &value, &range, &locations));
  EXPECT_EQ(value, 0xE9u);
  EXPECT_EQ(cursor, text + 6);
  // The four characters after the letter: 50, 52, 54, 56.
  EXPECT_EQ(range.m_start, 48u);
  EXPECT_EQ(range.m_finish, 56u);
  // One location is taken per character read. The next one, 58, belongs to the x that was left
  // unread; taking one too many would shift the locations of everything after the escape.
  EXPECT_EQ(locations.get_next().m_start, 58u);
}

TEST_F(ucn_identifier, FirstDollarWarnsOnce) {
  prepare(lang_cxx17);
  EXPECT_EQ(valid_ucn("\\u0024", 2), "U+0024 after 6");
  EXPECT_EQ(valid_ucn("\\u0024", 2), "U+0024 after 6");
  EXPECT_EQ(take_diagnostics(), "2 0 '$' in identifier or number\n");
  // The option doubles as the memory of the warning: once a dollar has been reported it is false,
  // and the second call stays silent. No prepare may come between the two calls, as it could set
  // the option again.
  EXPECT_FALSE(options().warn_first_dollar);
}

struct class_case {
  std::uint32_t code_point;
  std::int32_t language;
  bool pedantic;
  // The expected class is 0 for a character that is not allowed, 1 for one that may start an
  // identifier, and 2 for one that may only continue it.
  int expected;
};

// With pedantic set, the answer follows the list of the chosen language; the rows without it
// accept more. U+0301 is 0 under pedantic C99 but 2 under lang_zebc17 without pedantic, where
// U+00A8 is also taken.
TEST_F(ucn_identifier, CharacterClassesByLanguageLevel) {
  const class_case cases[] = {
      // U+00E9: in every list.
      {0xE9, lang_stdc99, true, 1},
      {0xE9, lang_cxx98, true, 1},
      {0xE9, lang_stdc11, true, 1},
      {0xE9, lang_cxx23, true, 1},
      // U+0660 ARABIC-INDIC DIGIT ZERO: a C99 digit, not at the start.
      {0x660, lang_stdc99, true, 2},
      {0x660, lang_cxx23, true, 2},
      // U+0301: C11 takes it only after the start; C99 not at all.
      {0x301, lang_stdc11, true, 2},
      {0x301, lang_stdc99, true, 0},
      {0x301, lang_zebc17, false, 2},
      // U+00A8 DIAERESIS: C11 only, and not an XID character.
      {0xA8, lang_stdc11, true, 1},
      {0xA8, lang_cxx23, true, 0},
      {0xA8, lang_zebc17, false, 1},
      // U+00D7 MULTIPLICATION SIGN: in no list.
      {0xD7, lang_zebc17, false, 0},
      // U+1F600: C11's planes, not XID.
      {0x1F600, lang_stdc11, true, 1},
      {0x1F600, lang_cxx23, true, 0},
      // U+2160 ROMAN NUMERAL ONE: XID_Start under C23 and C++23.
      {0x2160, lang_stdc23, true, 1},
  };
  for (const class_case &c : cases) {
    // std::hex stays in effect for the whole message, so the language number is printed in
    // hexadecimal too.
    SCOPED_TRACE(testing::Message() << std::hex << c.code_point << " " << c.language);
    prepare(c.language, [&c](cpp_option_block &o) { o.pedantic = c.pedantic; });
    cpp_normalization_state state = {0, 0, 0};
    EXPECT_EQ(cpp_identifier_char_class(reader, c.code_point, &state), c.expected);
  }
}

// A 3 means the character can both start and continue an identifier, 2 that it can only continue
// one, and 0 neither. The underscore is 2 by this property, although the whole-identifier test
// accepts it alone, so this function by itself does not decide what may start a C identifier.
TEST(ucn_identifier_xid, XidProperty) {
  EXPECT_EQ(cpp_xid_property('a'), 3);
  EXPECT_EQ(cpp_xid_property('Z'), 3);
  EXPECT_EQ(cpp_xid_property('0'), 2);
  EXPECT_EQ(cpp_xid_property('_'), 2);
  EXPECT_EQ(cpp_xid_property('$'), 0);
  EXPECT_EQ(cpp_xid_property(0xE9), 3);
  EXPECT_EQ(cpp_xid_property(0x301), 2);
  EXPECT_EQ(cpp_xid_property(0x660), 2);
  EXPECT_EQ(cpp_xid_property(0xD7), 0);
  EXPECT_EQ(cpp_xid_property(0x4E00), 3);
  EXPECT_EQ(cpp_xid_property(0x110000), 0);
}

// The normalisation level after the characters of a sequence.
int level_after(cpp_preprocessor *reader, std::initializer_list<std::uint32_t> characters) {
  // One state runs through the whole sequence, because composition depends on the character
  // before.
  cpp_normalization_state state = {0, 0, 0};
  for (std::uint32_t c : characters) {
    // ASCII characters skip the classifier and are just recorded as the previous character, with
    // combining class 0. Without that record the e in {'e', 0x301} would be unknown when the
    // accent arrives, and the pair could not be seen to compose.
    if (c < 0x80) {
      state.previous = c;
      state.previous_class = 0;
    } else {
      cpp_identifier_char_class(reader, c, &state);
    }
  }
  return state.level;
}

// A higher level means a worse form: 0 is unobjectionable, 1 is NFC but not NFKC, and 2 and 3 are
// not NFC.
TEST_F(ucn_identifier, NormalisationLevels) {
  prepare(lang_cxx23);
  EXPECT_EQ(level_after(reader, {'e', 0xE9}), 0);
  // e + COMBINING ACUTE ACCENT composes: not NFC.
  EXPECT_EQ(level_after(reader, {'e', 0x301}), 3);
  // x + COMBINING ACUTE ACCENT composes to nothing.
  EXPECT_EQ(level_after(reader, {'x', 0x301}), 0);
  // Combining classes out of order: DOT BELOW (220) after ACUTE (230).
  EXPECT_EQ(level_after(reader, {'x', 0x301, 0x323}), 3);
  // The classes now rise from 220 to 230, which is canonical order, and x composes with neither
  // mark.
  EXPECT_EQ(level_after(reader, {'x', 0x323, 0x301}), 0);
  // U+00AA FEMININE ORDINAL INDICATOR is NFC but not NFKC.
  EXPECT_EQ(level_after(reader, {'x', 0xAA}), 1);
  // U+0958 DEVANAGARI LETTER QA is excluded from composition: not NFC.
  EXPECT_EQ(level_after(reader, {0x958}), 2);
  // Hangul: leading consonant and vowel, LV syllable and trailing consonant.
  EXPECT_EQ(level_after(reader, {0x1100, 0x1161}), 2);
  EXPECT_EQ(level_after(reader, {0xAC00, 0x11A8}), 2);
  // U+AC01 is U+AC00 plus one, so it already contains a trailing consonant and cannot take
  // another. U+AC00 has none, which is why the line before gives 2.
  EXPECT_EQ(level_after(reader, {0xAC01, 0x11A8}), 0);
  // The level never falls.
  EXPECT_EQ(level_after(reader, {'e', 0x301, 'a', 0xAA}), 3);
  EXPECT_EQ(take_diagnostics(), "");
}

TEST_F(ucn_identifier, CompositionRuleKnowsEveryCharacterThatMayCompose) {
  prepare(lang_cxx23);
  // Each code point is tried after an 'a' with a new state, so no result depends on the one
  // before. Classes and levels are ignored; what counts is that the whole sweep leaves no
  // diagnostic.
  for (std::uint32_t c = 0xA0; c <= 0x10FFFF; c++) {
    cpp_normalization_state state = {'a', 0, 0};
    cpp_identifier_char_class(reader, c, &state);
  }
  EXPECT_EQ(take_diagnostics(), "");
}

// Unlike the escape helper, the cursor starts on the first byte, so the distance is the length of
// the sequence: C3 A9 gives U+00E9 after 2. U+00D7 is an error in C++23 but refused silently in
// C23, and accepted there at position 0. The five-byte form decodes to 0x200000 and is consumed
// with an error.
TEST_F(ucn_identifier, DecodesUtf8InIdentifiers) {
  const struct {
    const char *text;
    int position;
    std::int32_t language;
    const char *result;
    const char *diagnostics;
  } cases[] = {
      {"\xc3\xa9", 1, lang_cxx23, "U+00E9 after 2", ""},
      {"\xcc\x81", 1, lang_cxx23, "U+0301 after 2",
       "3 0 extended character \xcc\x81 is not valid at the start of an identifier\n"},
      {"\xcc\x81", 2, lang_cxx23, "U+0301 after 2", ""},
      {"\xc3\x97", 2, lang_cxx23, "U+00D7 after 2",
       "3 0 extended character \xc3\x97 is not valid in an identifier\n"},
      {"\xc3\x97", 2, lang_stdc23, "not an identifier character", ""},
      {"\xc3\x97", 0, lang_stdc23, "U+00D7 after 2", ""},
      {"\xc3", 2, lang_cxx23, "not an identifier character", ""},
      {"\xf8\x88\x80\x80\x80", 2, lang_cxx23, "U+200000 after 5",
       "3 0 extended character \xf8\x88\x80\x80\x80 is not valid in an identifier\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    prepare(c.language);
    const auto *start = reinterpret_cast<const unsigned char *>(c.text);
    const unsigned char *cursor = start;
    cpp_normalization_state state = {0, 0, 0};
    std::uint32_t value = 0;
    std::string result = "not an identifier character";
    if (_cpp_decode_identifier_utf8(reader, &cursor, start + std::strlen(c.text), c.position,
                                    &state, &value)) {
      char buffer[48];
      std::snprintf(buffer, sizeof buffer, "U+%04X after %td", value, cursor - start);
      result = buffer;
    } else {
      // Bytes that are refused must stay unread, so that the caller can treat them as something
      // else.
      EXPECT_EQ(cursor, start);
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(take_diagnostics(), c.diagnostics);
  }
}

TEST_F(ucn_identifier, WholeIdentifiers) {
  const struct {
    const char *text;
    bool extended;
    bool valid;
  } cases[] = {
      {"", true, false},           {"_", true, true},
      {"abc_123", true, true},     {"1abc", true, false},
      {"a$b", true, false},        {"a-b", true, false},
      {"caf\xc3\xa9", true, true}, {"caf\xc3\xa9", false, false},
      {"\xcc\x81x", true, false},  {"x\xcc\x81", true, true},
      {"x\xc3\x97", true, false},  {"x\xc3", true, false},
      {"x\x80", true, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    prepare(lang_cxx23, [&c](cpp_option_block &o) {
      o.extended_identifiers = c.extended;
      // Dollars are switched on here, yet "a$b" is expected to be invalid, so the option does not
      // widen what this check accepts.
      o.dollars_in_identifiers = true;
    });
    EXPECT_EQ(cpp_is_valid_identifier(reader, reinterpret_cast<const unsigned char *>(c.text)),
              c.valid);
  }
}

TEST_F(ucn_identifier, IdentifierSpellingsBecomeUtf8Nodes) {
  // The third name ends in \x62 for the letter b, because a plain b directly after \xa9 would be
  // read as one more hexadecimal digit of that escape.
  const struct {
    const char *spelling;
    const char *name;
  } cases[] = {
      {"caf\\u00e9", "caf\xc3\xa9"},
      {"\\U0001F600x", "\xf0\x9f\x98\x80x"},
      {"a\\u{e9}b", "a\xc3\xa9\x62"},
      {"\\N{LATIN SMALL LETTER E WITH ACUTE}", "\xc3\xa9"},
      {"d\\u0024", "d$"},
      {"plain", "plain"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.spelling);
    cpp_identifier_node *made =
        cpp_identifier_to_utf8(reader, reinterpret_cast<const unsigned char *>(c.spelling),
                               std::uint32_t(std::strlen(c.spelling)));
    // Comparing pointers shows that an escaped spelling and its UTF-8 form lead to one and the
    // same node, which makes them the same identifier on lookup.
    EXPECT_EQ(made, node(c.name));
    EXPECT_EQ(std::string(cpp_node_name(made), cpp_node_name_length(made)), c.name);
  }
  EXPECT_EQ(take_diagnostics(), "");
}

} // namespace
