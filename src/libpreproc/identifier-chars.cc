// Which characters identifiers may hold under each language's rules, and
// whether the identifier stays normalised as characters are added.

#include "libpreproc/include/cpp-literals.h"
#include "libpreproc/internal.h"
#include "libpreproc/ucn-tables.h"

#include "portability/char-classes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Decides character by character whether a code point may stand in an identifier, and tracks how
// far the spelling departs from normalised form. The UTF-8 decoder and the whole-string check both
// pass decoded characters to cpp_identifier_char_class, which reads the character's table row and
// updates the normalisation state. That state remembers the last starter and the last combining
// class, so characters must arrive in order, with a fresh state for each identifier.
// cpp_xid_property stands apart and uses no state.
constexpr std::uint32_t hangul_first_leading = 0x1100, hangul_last_leading = 0x1112;
constexpr std::uint32_t hangul_first_vowel = 0x1161, hangul_last_vowel = 0x1175;
constexpr std::uint32_t hangul_first_trailing = 0x11A8, hangul_last_trailing = 0x11C2;
constexpr std::uint32_t hangul_first_syllable = 0xAC00, hangul_last_syllable = 0xD7A3;
// There are 27 trailing consonants (0x11C2 - 0x11A8 + 1), plus one place for a syllable that has
// none.
constexpr std::uint32_t hangul_trailing_count = 28;

// The level only rises, so it ends as the worst departure seen in the identifier.
void raise_level(cpp_normalization_state *state, int level) {
  state->level = std::max(state->level, level);
}

// C with the character C following the last starter of the identifier.
void check_composition(cpp_preprocessor *reader, std::uint32_t c, cpp_normalization_state *state) {
  const std::uint32_t previous = state->previous;
  if (c >= hangul_first_vowel && c <= hangul_last_vowel) {
    if (previous >= hangul_first_leading && previous <= hangul_last_leading)
      raise_level(state, 2);
    return;
  }
  // A syllable takes a trailing consonant only if it has none yet, which is when its offset
  // divides by 28: U+AC00 (offset 0) before U+11A8 raises the level, U+AC01 (offset 1) does not.
  if (c >= hangul_first_trailing && c <= hangul_last_trailing) {
    if (previous >= hangul_first_syllable && previous <= hangul_last_syllable &&
        (previous - hangul_first_syllable) % hangul_trailing_count == 0)
      raise_level(state, 2);
    return;
  }
  const std::int64_t composite = ucn_compose(previous, c);
  if (composite < 0)
    cpp_report_error(reader, CPP_DL_ICE, "Character %x might not be NFKC", unsigned(c));
  else if (composite > 0)
    raise_level(state, 3);
}

void update_normalization(cpp_preprocessor *reader, std::uint32_t c, const ucn_range &row,
                          cpp_normalization_state *state) {
  // Combining marks must come in rising class order: class 220 after class 230 raises the level to
  // 3, whereas class 0 starts afresh.
  if (row.combining_class != 0 && row.combining_class < state->previous_class)
    raise_level(state, 3);
  else if (row.flags & UCN_MAY_COMPOSE)
    check_composition(reader, c, state);
  else if (!(row.flags & UCN_NORMALIZED))
    raise_level(state, row.flags & UCN_NFC_NOT_NFKC ? 1 : row.flags & UCN_NOT_NFC ? 2 : 3);
  state->previous_class = row.combining_class;
  // Marks leave the starter in place, so a second mark is still checked against the base
  // character.
  if (row.combining_class == 0)
    state->previous = c;
}

} // namespace

// Gives 0 for a character not allowed, 1 for one allowed anywhere and 2 for one allowed except at
// the start. Pedantic mode applies the first rule set enabled, in the order below; otherwise
// belonging to any set is enough. A refused character leaves STATE untouched.
int cpp_identifier_char_class(cpp_preprocessor *reader, std::uint32_t c,
                              cpp_normalization_state *state) {
  const cpp_option_block &o = reader->opts;
  const ucn_range &row = ucn_lookup(c);
  std::uint16_t acceptable = UCN_C99 | UCN_CXX | UCN_C11 | UCN_CXX23;
  if (o.pedantic) {
    if (o.xid_identifier_chars)
      acceptable = UCN_CXX23;
    else if (o.c11_identifier_chars)
      acceptable = UCN_C11;
    else if (o.c99)
      acceptable = UCN_C99;
  }
  if (!(row.flags & acceptable))
    return 0;

  update_normalization(reader, c, row, state);

  if (o.pedantic) {
    if (o.xid_identifier_chars)
      return row.flags & UCN_NXX23 ? 2 : 1;
    if (o.c11_identifier_chars)
      return row.flags & UCN_N11 ? 2 : 1;
    if (o.c99)
      return row.flags & UCN_N99 ? 2 : 1;
    return 1;
  }
  // One set that lets the character start an identifier is enough for 1; the answer is 2 only when
  // each set that accepts it bars it from the start.
  if (((row.flags & UCN_C99) && !(row.flags & UCN_N99)) || (row.flags & UCN_CXX) ||
      ((row.flags & UCN_C11) && !(row.flags & UCN_N11)))
    return 1;
  return (row.flags & UCN_CXX23) && !(row.flags & UCN_NXX23) ? 1 : 2;
}

// Gives 3 for a character that may start or continue, 2 for continue only and 0 for neither: 'a'
// is 3, '7' and '_' are 2, '+' is 0.
int cpp_xid_property(std::uint32_t c) {
  if (c < 0x80) {
    if (is_alpha_char(char(c)))
      return 3;
    return is_digit_char(char(c)) || c == '_' ? 2 : 0;
  }
  if (c > 0x10FFFF)
    return 0;
  const ucn_range &row = ucn_lookup(c);
  if (!(row.flags & UCN_CXX23))
    return 0;
  return row.flags & UCN_NXX23 ? 2 : 3;
}

// Position 0 skips the identifier checks, and 1 means the first character. On false the cursor is
// where it was, though *code_point may already be set.
bool _cpp_decode_identifier_utf8(cpp_preprocessor *reader, const unsigned char **cursor,
                                 const unsigned char *limit, int identifier_position,
                                 cpp_normalization_state *state, std::uint32_t *code_point) {
  const unsigned char *start = *cursor;
  const cpp_utf8_decoded decoded = cpp_decode_utf8(start, std::size_t(limit - start));
  if (decoded.length == 0)
    return false;
  *code_point = decoded.value;
  *cursor = start + decoded.length;
  if (identifier_position == 0)
    return true;
  const int length = int(decoded.length);
  const int kind =
      decoded.value <= 0x10FFFF ? cpp_identifier_char_class(reader, decoded.value, state) : 0;
  if (kind == 0) {
    // Outside C++ the character is handed back unread; in C++ it is reported but still consumed as
    // part of the identifier.
    if (!reader->opts.cplusplus) {
      *cursor = start;
      return false;
    }
    cpp_report_error(reader, CPP_DL_ERROR, "extended character %.*s is not valid in an identifier",
                     length, start);
  } else if (kind == 2 && identifier_position == 1) {
    cpp_report_error(reader, CPP_DL_ERROR,
                     "extended character %.*s is not valid at the start of an identifier", length,
                     start);
  }
  return true;
}

bool cpp_is_valid_identifier(cpp_preprocessor *reader, const unsigned char *text) {
  if (!*text)
    return false;
  cpp_normalization_state state = {0, 0, 0};
  const unsigned char *limit = text + std::strlen(reinterpret_cast<const char *>(text));
  for (const unsigned char *p = text; p < limit;) {
    const bool first = p == text;
    const unsigned char c = *p;
    if (c == '_' || is_alpha_char(char(c)) || (!first && is_digit_char(char(c)))) {
      // ASCII skips the class lookup, so the state is set by hand; a combining mark that follows
      // is then checked against this letter.
      state.previous = c;
      state.previous_class = 0;
      p++;
      continue;
    }
    // A byte below 0xC0 cannot begin a multibyte UTF-8 sequence; a leading digit is turned away
    // here too.
    if (c < 0xC0 || !reader->opts.extended_identifiers)
      return false;
    const cpp_utf8_decoded decoded = cpp_decode_utf8(p, std::size_t(limit - p));
    if (decoded.length == 0 || decoded.value > 0x10FFFF)
      return false;
    const int kind = cpp_identifier_char_class(reader, decoded.value, &state);
    if (kind == 0 || (kind == 2 && first))
      return false;
    p += decoded.length;
  }
  return true;
}
