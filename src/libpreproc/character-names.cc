// Looking up character names in the compressed name tree, exactly or by
// the loose matching rule, with the names derived from code points.

#include "libpreproc/include/cpp-literals.h"
#include "libpreproc/ucn-tables.h"

#include "portability/char-classes.h"

#include <cstring>
#include <iterator>

namespace {

// Finds the code point of a character name by walking a byte-packed prefix tree whose siblings lie
// one after another. decode unpacks a record at a time; exact_lookup compares the name byte for
// byte, while loose_lookup skips blanks and medial hyphens and backtracks between siblings. Values
// 0xD800 to 0xD806 are surrogates, which have no names, so a node holding one sends the rest of
// the name to algorithmic. The loose entry point folds its input first, because loose_lookup
// expects a key without the skipped characters.
constexpr std::uint32_t hangul_marker = 0xD800;
constexpr std::uint32_t last_marker = 0xD806;

struct code_range {
  std::uint32_t first, last;
};
struct derived_names {
  std::uint32_t marker;
  const code_range *ranges;
  unsigned count;
};
constexpr code_range cjk_unified[] = {{0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0x20000, 0x2A6DF},
                                      {0x2A700, 0x2B73F}, {0x2B740, 0x2B81D}, {0x2B820, 0x2CEAD},
                                      {0x2CEB0, 0x2EBE0}, {0x2EBF0, 0x2EE5D}, {0x30000, 0x3134A},
                                      {0x31350, 0x323AF}, {0x323B0, 0x33479}};
constexpr code_range egyptian[] = {{0x13460, 0x143FA}};
constexpr code_range tangut[] = {{0x17000, 0x187FF}, {0x18D00, 0x18D1E}};
constexpr code_range khitan[] = {{0x18B00, 0x18CD5}};
constexpr code_range nushu[] = {{0x1B170, 0x1B2FB}};
constexpr code_range cjk_compatibility[] = {{0xF900, 0xFA6D}, {0xFA70, 0xFAD9}, {0x2F800, 0x2FA1D}};
// Another marker needs an entry here and a last_marker that covers it, or is_marker would let the
// marker itself out as a code point. The counts follow the arrays, so a new range takes no other
// edit.
constexpr derived_names derived[] = {
    {0xD801, cjk_unified, std::size(cjk_unified)},
    {0xD802, egyptian, std::size(egyptian)},
    {0xD803, tangut, std::size(tangut)},
    {0xD804, khitan, std::size(khitan)},
    {0xD805, nushu, std::size(nushu)},
    {0xD806, cjk_compatibility, std::size(cjk_compatibility)},
};

// One decoded node of the tree.
struct tree_node {
  const unsigned char *key;
  unsigned key_length;
  char single_key; // the key when it is one character
  bool has_value;
  std::uint32_t value;
  bool last_sibling;
  const unsigned char *children; // null when none
  const unsigned char *next;     // where the next sibling starts
};

// P must be at the start of a record. Bits 0x80 and 0x40 of the head mean a one-character key and
// a value; the low six bits hold the character less 32, or the key length. A head of 0xA1 is thus
// the letter A, 33 + 32, without a value.
tree_node decode(const cpp_name_tree &tree, const unsigned char *p) {
  tree_node node = {};
  const unsigned char head = *p++;
  node.has_value = head & 0x40;
  if (head & 0x80) {
    node.single_key = char((head & 0x3f) + 32);
    node.key_length = 1;
  } else {
    node.key_length = head & 0x3f;
    node.key = tree.fragments + (p[0] | (p[1] << 8));
    p += 2;
  }
  bool has_children = true;
  if (node.has_value) {
    node.value = p[0] | (p[1] << 8) | (std::uint32_t(p[2] & 0x1f) << 16);
    node.last_sibling = p[2] & 0x40;
    has_children = p[2] & 0x80;
    p += 3;
  }
  if (has_children) {
    std::size_t distance = 0;
    // The distance comes seven bits at a time, lowest first, and counts from the byte after
    // itself: 0x85 0x02 gives 5 + (2 << 7), or 261.
    for (unsigned shift = 0;; shift += 7) {
      const unsigned char byte = *p++;
      distance |= std::size_t(byte & 0x7f) << shift;
      if (!(byte & 0x80))
        break;
    }
    node.children = p + distance;
  }
  node.next = p;
  // Without a value there is no flag byte, so a 0xff after the record ends the siblings. As a head
  // it would mean an underscore key with a value, which the tree must therefore not contain.
  if (!node.has_value && *p == 0xff)
    node.last_sibling = true;
  return node;
}

// A one-character key lives in the node record itself.
const unsigned char *key_of(const tree_node &node) {
  // The result may point into NODE, so the node must outlive it; a temporary would leave a
  // dangling pointer.
  return node.key_length == 1 ? reinterpret_cast<const unsigned char *>(&node.single_key)
                              : node.key;
}

bool is_marker(std::uint32_t value) {
  return value >= hangul_marker && value <= last_marker;
}

// Appends TEXT to the canonical-name buffer at *AT, if there is one.
void put(char *buffer, unsigned *at, const char *text, unsigned length) {
  if (!buffer)
    return;
  for (unsigned i = 0; i < length && *at + 1 < cpp_character_name_buffer_size; i++)
    buffer[(*at)++] = text[i];
  buffer[*at] = '\0';
}

std::int32_t hangul_syllable(const char *rest, unsigned length, char *buffer, unsigned at) {
  unsigned index[3];
  for (int t = 0; t < 3; t++) {
    int best = -1;
    unsigned best_length = 0;
    for (unsigned i = 0; i < ucn_jamo_counts[t]; i++) {
      const char *jamo = ucn_jamo_names[t][i];
      const unsigned n = unsigned(std::strlen(jamo));
      // The longest fitting name wins, so GG is not taken for G with a G left over. An empty entry
      // fits anywhere but loses to a longer one.
      if (n <= length && std::memcmp(rest, jamo, n) == 0 && (best < 0 || n > best_length)) {
        best = int(i);
        best_length = n;
      }
    }
    if (best < 0)
      return -1;
    index[t] = unsigned(best);
    put(buffer, &at, rest, best_length);
    rest += best_length;
    length -= best_length;
  }
  if (length != 0)
    return -1;
  // A lead spans 588 syllables, 21 vowels times 28 tails: indexes 18, 0 and 4 give 0xAC00 + 10584
  // + 4, or 0xD55C.
  return std::int32_t(0xAC00 + index[0] * 588 + index[1] * 28 + index[2]);
}

std::int32_t derived_name(std::uint32_t marker, const char *rest, unsigned length, char *buffer,
                          unsigned at) {
  if (length < 4 || length > 5)
    return -1;
  std::uint32_t value = 0;
  for (unsigned i = 0; i < length; i++) {
    const char c = rest[i];
    if (!is_digit_char(c) && !(c >= 'A' && c <= 'F'))
      return -1;
    value = value * 16 + hex_digit_value_table[static_cast<unsigned char>(c)];
  }
  for (const derived_names &d : derived)
    if (d.marker == marker)
      for (unsigned i = 0; i < d.count; i++)
        if (value >= d.ranges[i].first && value <= d.ranges[i].last) {
          put(buffer, &at, rest, length);
          return std::int32_t(value);
        }
  return -1;
}

std::int32_t algorithmic(std::uint32_t marker, const char *rest, unsigned length, char *buffer,
                         unsigned at) {
  return marker == hangul_marker ? hangul_syllable(rest, length, buffer, at)
                                 : derived_name(marker, rest, length, buffer, at);
}

// Siblings must be in ascending byte order: a key greater than the name ends the search, since the
// later ones are greater still. Once a key matches, its siblings are not tried again.
std::int32_t exact_lookup(const cpp_name_tree &tree, const char *name, unsigned length) {
  const unsigned char *p = tree.nodes;
  for (;;) {
    const tree_node node = decode(tree, p);
    const unsigned char *key = key_of(node);
    const unsigned common = node.key_length < length ? node.key_length : length;
    const int order = std::memcmp(key, name, common);
    if (order > 0)
      return -1;
    if (order == 0) {
      if (node.key_length > length)
        return -1;
      name += node.key_length;
      length -= node.key_length;
      // This comes before the test for an exhausted name; otherwise a name that stops at the
      // prefix would return the marker as its code point.
      if (node.has_value && is_marker(node.value))
        return algorithmic(node.value, name, length, nullptr, 0);
      if (length == 0)
        return node.has_value ? std::int32_t(node.value) : -1;
      if (!node.children)
        return -1;
      p = node.children;
      continue;
    }
    if (node.last_sibling)
      return -1;
    p = node.next;
  }
}

// Several siblings may fit once characters are skipped, so a failed branch goes on to the next
// instead of ending the search. USED and WRITTEN start afresh for each sibling, whose text
// overwrites what the last one left in the buffer.
std::int32_t loose_lookup(const cpp_name_tree &tree, const unsigned char *p, const char *key,
                          unsigned length, char previous, char *buffer, unsigned at) {
  for (;;) {
    const tree_node node = decode(tree, p);
    const unsigned char *node_key = key_of(node);
    unsigned used = 0, written = at;
    char last = previous;
    bool matches = true;
    for (unsigned i = 0; i < node.key_length && matches; i++) {
      const char c = char(node_key[i]);
      put(buffer, &written, &c, 1);
      // A hyphen that ends a node's key has its successor in a child and is taken as medial;
      // PREVIOUS supplies the character before one that starts a key. After a blank, as in TSA
      // -PHRU, the hyphen must be present in KEY.
      const bool ignored =
          c == ' ' || (c == '-' && is_alnum_char(last) &&
                       (i + 1 == node.key_length || is_alnum_char(char(node_key[i + 1]))));
      last = c;
      if (ignored)
        continue;
      if (used < length && key[used] == c)
        used++;
      else
        matches = false;
    }
    if (matches) {
      if (used == length) {
        if (node.has_value && !is_marker(node.value))
          return std::int32_t(node.value);
      } else {
        std::int32_t found = -1;
        if (node.has_value && is_marker(node.value))
          found = algorithmic(node.value, key + used, length - used, buffer, written);
        if (found < 0 && node.children)
          found =
              loose_lookup(tree, node.children, key + used, length - used, last, buffer, written);
        if (found >= 0)
          return found;
      }
    }
    if (node.last_sibling)
      return -1;
    p = node.next;
  }
}

} // namespace

std::int32_t cpp_lookup_character_name(const char *name, std::uint32_t length,
                                       const cpp_name_tree &tree, char *loose_match_buffer) {
  if (!loose_match_buffer)
    return exact_lookup(tree, name, length);
  loose_match_buffer[0] = '\0';
  return loose_lookup(tree, tree.nodes, name, length, ' ', loose_match_buffer, 0);
}

// CANONICAL must not be null: that would select the exact walk, which the folded key cannot pass
// once its blanks are gone.
std::int32_t cpp_lookup_loose_character_name(const char *name, std::uint32_t length,
                                             char *canonical) {
  // Fold letters, drop blanks and underscores, and drop hyphens that stand
  // between letters or digits of the written name.
  constexpr unsigned longest_key = 88;
  char key[longest_key + 1];
  unsigned key_length = 0;
  for (std::uint32_t i = 0; i < length; i++) {
    const char c = name[i];
    if (c == ' ' || c == '_')
      continue;
    // The neighbours come from the written name, not from the key, so the hyphen of A -B is kept
    // while that of A-B goes.
    if (c == '-' && i > 0 && i + 1 < length && is_alnum_char(name[i - 1]) &&
        is_alnum_char(name[i + 1]))
      continue;
    if (key_length == longest_key)
      return -1;
    key[key_length++] = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
  }
  key[key_length] = '\0';
  // The one hyphen UAX #44 keeps is that of HANGUL JUNGSEONG O-E; a key
  // that kept it because a blank stood beside it loses it as well.
  static const char o_e[] = "HANGULJUNGSEONGO-E";
  if (std::strcmp(key, o_e) == 0) {
    std::memmove(key + key_length - 2, key + key_length - 1, 2);
    key_length--;
  }
  std::int32_t found =
      cpp_lookup_character_name(key, key_length, cpp_unicode_name_tree(), canonical);
  if (found == 0x1180) {
    // Both O-E and OE loosely match the key OE; the written name tells
    // them apart by the hyphen before its final E.
    std::uint32_t end = length;
    // In HANGUL JUNGSEONG O-E, 20 characters, END is 20, BEFORE is 19 and the character at 18 is
    // the hyphen, so 0x1180 stands. Without the hyphen the character tested is the O, and the
    // result becomes 0x116C.
    while (end > 0 && (name[end - 1] == ' ' || name[end - 1] == '_'))
      end--;
    std::uint32_t before = end - 1;
    while (before > 0 && (name[before - 1] == ' ' || name[before - 1] == '_'))
      before--;
    if (before == 0 || name[before - 1] != '-') {
      found = 0x116C;
      std::strcpy(canonical, "HANGUL JUNGSEONG OE");
    }
  }
  return found;
}
