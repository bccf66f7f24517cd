// Universal character names (\u, \U, braced \u and named \N escapes):
// their validation in literals and identifiers, and the UTF-8 spelling of
// identifiers written with them.

#include "libpreproc/include/cpp-literals.h"
#include "libpreproc/internal.h"
#include "libpreproc/literal-internal.h"

#include "portability/alloc-or-die.h"
#include "portability/char-classes.h"

#include <cerrno>
#include <cstdlib>

namespace {

// The table is indexed by an unsigned char, so a byte of 0x80 or more cannot become a negative
// index.
bool is_hex(unsigned char c) {
  return hex_digit_value_table[c] != not_a_hex_digit;
}

// A character of a written character name, and whether it is one of the
// strict ones (upper-case letters, digits, blanks and hyphens).
bool is_name_char(unsigned char c) {
  return is_alpha_char(char(c)) || is_digit_char(char(c)) || c == ' ' || c == '-' || c == '_';
}
// A lower-case letter or an underscore passes is_name_char but not this test. Such a name is still
// read up to its closing brace, but scan_named_ucn then gives it the loose lookup instead of the
// exact one.
bool is_strict_name_char(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || is_digit_char(char(c)) || c == ' ' || c == '-';
}

// The state of one escape as it is read. The scanners advance str over what they accept, so the
// bytes from base up to str are the text the messages print.
struct ucn_scan {
  const unsigned char *base; // the backslash
  const unsigned char *str;  // the cursor
  std::uint32_t result;
};

// A malformed escape. In an identifier the backslash starts separate
// tokens: a warning and false. Elsewhere an error, after which the escape
// stands for VALUE: true. The messages may print the escape so far.
bool malformed(cpp_preprocessor *reader, ucn_scan &s, int identifier_position,
               const char *in_literal, const char *in_identifier, std::uint32_t value) {
  // The precision of %.*s has to be an int. The escape is not null-terminated, so the messages
  // need this bound.
  const int written = int(s.str - s.base);
  if (identifier_position) {
    cpp_report_warning(reader, CPP_W_UNICODE, in_identifier, written, s.base);
    return false;
  }
  cpp_report_error(reader, CPP_DL_ERROR, in_literal, written, s.base);
  s.result = value;
  return true;
}

// Reads the hexadecimal digits of \u, \U or \u{...}. False when an
// identifier holds no UCN here.
bool scan_hex_ucn(cpp_preprocessor *reader, ucn_scan &s, const unsigned char *limit,
                  int identifier_position, bool delimited, unsigned length) {
  const unsigned char *digits = s.str;
  unsigned significant = 0;
  while (s.str < limit && is_hex(*s.str) && (delimited || length > 0)) {
    const unsigned digit = hex_digit_value_table[*s.str++];
    if (delimited) {
      if (significant == 0 && digit == 0)
        continue; // leading zeros do not count
      if (++significant > 8) {
        s.result |= 0x80000000u;
        continue;
      }
    } else {
      length--;
    }
    s.result = (s.result << 4) | digit;
  }
  const int written = int(s.str - s.base);
  if (!delimited) {
    if (length == 0)
      return true;
    // Too few digits in an identifier is no UCN and gets no message here; the caller takes the
    // backslash as it stands.
    if (identifier_position)
      return false;
    cpp_report_error(reader, CPP_DL_ERROR, "incomplete universal character name %.*s", written,
                     s.base);
    s.result = 1;
    return true;
  }
  if (s.str == limit || *s.str != '}')
    return malformed(reader, s, identifier_position,
                     "%<\\u{%> not terminated with %<}%> after %.*s",
                     "%<\\u{%> not terminated with %<}%> after %.*s; treating it as separate "
                     "tokens",
                     1);
  // Reached only with the cursor on the closing brace, as the test for a missing brace comes
  // first.
  if (s.str == digits) {
    const bool ucn =
        malformed(reader, s, identifier_position, "empty delimited escape sequence",
                  "empty delimited escape sequence; treating it as separate tokens", 0);
    // Adds one when the escape was accepted, to step over the closing brace, and nothing when the
    // identifier is split into tokens.
    s.str += ucn;
    return ucn;
  }
  // The brace is consumed before returning so that the messages of check_value show the whole
  // escape.
  s.str++;
  _cpp_report_delimited_escape(reader);
  return true;
}

// Reads the name of \N{...}. False when an identifier holds no UCN here.
bool scan_named_ucn(cpp_preprocessor *reader, ucn_scan &s, const unsigned char *limit,
                    int identifier_position) {
  const cpp_option_block &o = reader->opts;
  const unsigned char *name = s.str;
  bool strict = true;
  // A single character outside the strict set clears the flag for the whole name. The increment
  // happens once per turn, in the strict test.
  while (s.str < limit && is_name_char(*s.str))
    strict &= is_strict_name_char(*s.str++);
  const int length = int(s.str - name);
  // A character that cannot be in a name ends the scan as well, so it is reported as a missing
  // brace.
  if (s.str == limit || *s.str != '}')
    return malformed(reader, s, identifier_position,
                     "%<\\N{%> not terminated with %<}%> after %.*s",
                     "%<\\N{%> not terminated with %<}%> after %.*s; treating it as separate "
                     "tokens",
                     1);
  if (length == 0) {
    const bool ucn = malformed(
        reader, s, identifier_position, "empty named universal character escape sequence",
        "empty named universal character escape sequence; treating it as separate tokens", 0x40);
    s.str += ucn;
    return ucn;
  }
  s.str++;
  // In an identifier a name that is not strict may be no escape at all, so the remarks that
  // presume one are held back. In a literal they are given for every name.
  const bool reportable = !identifier_position || strict;
  if (reportable && o.pedantic && !o.named_universal_escapes)
    cpp_report_pedwarning(reader, o.cplusplus ? CPP_W_CXX23_EXTENSIONS : CPP_W_PEDANTIC,
                          "named universal character escapes are only valid in C++23");
  const char *text = reinterpret_cast<const char *>(name);
  // Names that are not strict, or have 89 characters or more, skip the exact lookup and go on to
  // the error and the loose lookup.
  if (strict && length < 89) {
    const std::int32_t found =
        cpp_lookup_character_name(text, std::uint32_t(length), cpp_unicode_name_tree(), nullptr);
    if (found >= 0) {
      s.result = std::uint32_t(found);
      return true;
    }
  }
  // In an identifier a bad name is an error only if it is strict and named escapes are enabled.
  // Otherwise it is a warning and the result is false: \N{latin small letter a} in an identifier
  // becomes separate tokens.
  const bool separate_tokens = identifier_position && !(strict && o.named_universal_escapes);
  if (separate_tokens)
    cpp_report_warning(reader, CPP_W_UNICODE,
                       "%<\\N{%.*s}%> is not a valid universal character; treating it as "
                       "separate tokens",
                       length, text);
  else
    cpp_report_error(reader, CPP_DL_ERROR, "%<\\N{%.*s}%> is not a valid universal character",
                     length, text);
  char canonical[cpp_character_name_buffer_size];
  // The loose lookup runs after the message, to find what was probably meant. Its code point
  // becomes the result, so that a literal with a slightly misspelled name still gets the likely
  // character, and canonical holds the spelling for the note.
  const std::int32_t found =
      cpp_lookup_loose_character_name(text, std::uint32_t(length), canonical);
  if (found >= 0) {
    if (reportable)
      cpp_report_error(reader, CPP_DL_NOTE, "did you mean %<\\N{%s}%>?", canonical);
    s.result = std::uint32_t(found);
  } else {
    s.result = 0xC0;
  }
  // On false the caller drops the result, so the values set above matter only for an escape that
  // is kept.
  return !separate_tokens;
}

// Where this is false, an escaped dollar in an identifier is judged by its character class like
// any other code point.
bool dollar_allowed(const cpp_option_block &o) {
  return o.dollars_in_identifiers &&
         (o.cplusplus ? o.language <= lang_cxx23 : !o.extended_basic_chars);
}

// Runs once the escape has been accepted, so it can only report and never turns it back into
// separate tokens. Surrogates and values with the top bit set are replaced by 1; other values are
// kept even when an error is reported.
void check_value(cpp_preprocessor *reader, ucn_scan &s, int identifier_position,
                 cpp_normalization_state *state) {
  cpp_option_block &o = reader->opts;
  const int written = int(s.str - s.base);
  // The top bit is set by \U escapes from 0x80000000 up and by the overflow mark of scan_hex_ucn.
  // What passes has at most 31 bits, which is what six bytes of UTF-8 can carry.
  if ((s.result >= 0xD800 && s.result <= 0xDFFF) || (s.result & 0x80000000u)) {
    cpp_report_error(reader, CPP_DL_ERROR, "%.*s is not a valid universal character", written,
                     s.base);
    s.result = 1;
    return;
  }
  if (identifier_position) {
    if (s.result == '$' && dollar_allowed(o)) {
      // The flag is shared through the reader's options, so the warning comes once. A dollar in a
      // skipped group neither warns nor uses it up.
      if (o.warn_first_dollar && !reader->state.skipping_group) {
        o.warn_first_dollar = false;
        cpp_report_pedwarning(reader, CPP_W_NONE, "%<$%> in identifier or number");
      }
      return;
    }
    // Values above 0x10FFFF count as class 0 without a lookup. Class 2 is an error only at
    // position 1, the start of the identifier; at other nonzero positions it is accepted.
    const int kind = s.result > 0x10FFFF ? 0 : cpp_identifier_char_class(reader, s.result, state);
    if (kind == 0)
      cpp_report_error(reader, CPP_DL_ERROR,
                       "universal character %.*s is not valid in an identifier", written, s.base);
    else if (kind == 2 && identifier_position == 1)
      cpp_report_error(reader, CPP_DL_ERROR,
                       "universal character %.*s is not valid at the start of an identifier",
                       written, s.base);
    return;
  }
  if (s.result > 0x10FFFF) {
    // In C++17 and earlier the value passes without a message.
    if (!o.cplusplus || o.language > lang_cxx17)
      cpp_report_pedwarning(reader, CPP_W_NONE, "%.*s is outside the UCS codespace", written,
                            s.base);
  } else if (s.result < 0xA0 && !o.cplusplus && s.result != '$' && s.result != '@' &&
             s.result != '`') {
    bool reported = false;
    if (o.pedantic && !o.extended_basic_chars)
      reported = cpp_report_pedwarning(reader, CPP_W_PEDANTIC,
                                       "%.*s is not a valid universal character name before C23",
                                       written, s.base);
    // Comes second so that one escape gets one message: the compatibility warning is given only if
    // the pedantic one was not wanted or not issued.
    if (!reported && o.c11_c23_compat > 0)
      cpp_report_warning(reader, CPP_W_C11_C23_COMPAT,
                         "%.*s is not a valid universal character name before C23", written,
                         s.base);
  }
}

} // namespace

void _cpp_report_delimited_escape(cpp_preprocessor *reader) {
  const cpp_option_block &o = reader->opts;
  bool reported = false;
  if (o.pedantic && !o.delimited_escapes)
    reported = o.cplusplus ? cpp_report_pedwarning(reader, CPP_W_CXX23_EXTENSIONS,
                                                   "delimited escape sequences are only valid "
                                                   "in C++23")
                           : cpp_report_pedwarning(reader, CPP_W_PEDANTIC,
                                                   "delimited escape sequences are only valid "
                                                   "in C2Y");
  // Also reached when the pedantic warning was asked for but suppressed, because reported holds
  // what the reporting call returned and not merely that it was made.
  if (!reported && o.c23_c2y_compat > 0)
    cpp_report_warning(reader, CPP_W_C23_C2Y_COMPAT,
                       "delimited escape sequences are only valid in C2Y");
}

// The cursor must stand just after the letter, as the backslash and the letter are read at fixed
// offsets before it. On false, possible only in an identifier, cursor, code point and location
// reader are unchanged, so the caller can lex the backslash by itself. In a literal the result is
// true even after an error.
bool _cpp_valid_ucn(cpp_preprocessor *reader, const unsigned char **cursor,
                    const unsigned char *limit, int identifier_position,
                    cpp_normalization_state *state, std::uint32_t *code_point,
                    location_extent *char_range, cpp_literal_location_reader *location_reader) {
  const cpp_option_block &o = reader->opts;
  ucn_scan s = {*cursor - 2, *cursor, 0};
  const unsigned char letter = (*cursor)[-1];

  if (!o.cplusplus && !o.c99)
    cpp_report_warning(reader, CPP_W_NONE,
                       "universal character names are only valid in C++ and C99");
  else if (!o.cplusplus && o.c90_c99_compat > 0)
    cpp_report_warning(reader, CPP_W_NONE,
                       "C99%'s universal character names are incompatible with C90");
  if (o.warn_traditional && !identifier_position)
    cpp_report_warning(reader, CPP_W_TRADITIONAL,
                       "the meaning of %<\\%c%> is different in traditional C", letter);

  bool ucn;
  if (letter == 'u' || letter == 'U') {
    // Where braces are not allowed in an identifier, the brace is left unread; scan_hex_ucn then
    // finds no digit and reports no UCN. \U has no braced form.
    const bool delimited = letter == 'u' && s.str < limit && *s.str == '{' &&
                           (!identifier_position || o.delimited_escapes || !o.strict_iso);
    if (delimited)
      s.str++;
    ucn = scan_hex_ucn(reader, s, limit, identifier_position, delimited, letter == 'u' ? 4 : 8);
  } else if (letter == 'N') {
    if (s.str == limit || *s.str != '{') {
      // Without a brace, \N in an identifier gets no message. In a literal it is an error, and the
      // cursor stays after the N so that the following text is read as usual.
      if (identifier_position)
        return false;
      cpp_report_error(reader, CPP_DL_ERROR, "%<\\N%> not followed by %<{%>");
      s.result = 1;
      ucn = true;
    } else if (identifier_position && o.strict_iso && !o.named_universal_escapes) {
      return false;
    } else {
      s.str++;
      ucn = scan_named_ucn(reader, s, limit, identifier_position);
    }
  } else {
    cpp_report_error(reader, CPP_DL_ICE, "in %<_cpp_valid_ucn%> but not a UCN");
    s.result = 1;
    ucn = true;
  }
  if (!ucn)
    return false;

  // Must come before the cursor is moved and only for an accepted escape, as it may report errors
  // and update the normalization state.
  check_value(reader, s, identifier_position, state);
  // One range is taken for each byte read after the letter, which keeps the reader in step with
  // the cursor. The range of the character is stretched to the last of them while its start is
  // left alone.
  if (location_reader)
    for (const unsigned char *p = *cursor; p < s.str; p++) {
      const location_extent next = location_reader->get_next();
      if (char_range)
        char_range->m_finish = next.m_finish;
    }
  *cursor = s.str;
  *code_point = s.result;
  return true;
}

namespace {

// The code point of the UCN at P (just after the backslash), which the
// lexer already validated; *END receives the position after it.
std::uint32_t identifier_ucn_value(const unsigned char *p, const unsigned char *limit,
                                   const unsigned char **end) {
  const unsigned char letter = *p++;
  std::uint32_t value = 0;
  if (letter == 'N') {
    // Steps over the opening brace, whose presence the earlier validation has established.
    const unsigned char *name = ++p;
    while (p < limit && *p != '}')
      p++;
    const char *text = reinterpret_cast<const char *>(name);
    const auto length = std::uint32_t(p - name);
    // Exact lookup first, then the loose one, in the same order as scan_named_ucn. The canonical
    // spelling is needed only as a buffer for the call.
    std::int32_t found = cpp_lookup_character_name(text, length, cpp_unicode_name_tree(), nullptr);
    if (found < 0) {
      char canonical[cpp_character_name_buffer_size];
      found = cpp_lookup_loose_character_name(text, length, canonical);
    }
    *end = p < limit ? p + 1 : p;
    return found < 0 ? 0 : std::uint32_t(found);
  }
  const bool delimited = letter == 'u' && p < limit && *p == '{';
  unsigned length = letter == 'u' ? 4 : 8;
  if (delimited)
    p++;
  // The digit test comes before the countdown, and braces bypass the countdown. Leading zeros need
  // no special care, as shifting them in leaves the value at 0.
  while (p < limit && is_hex(*p) && (delimited || length-- > 0))
    value = (value << 4) | hex_digit_value_table[*p++];
  if (delimited && p < limit && *p == '}')
    p++;
  *end = p;
  return value;
}

} // namespace

cpp_identifier_node *cpp_identifier_to_utf8(cpp_preprocessor *reader, const unsigned char *spelling,
                                            std::uint32_t length) {
  auto *buffer = static_cast<unsigned char *>(malloc_or_die(length ? length : 1));
  const unsigned char *limit = spelling + length;
  std::uint32_t out = 0;
  for (const unsigned char *p = spelling; p < limit;) {
    // Other bytes are copied unchanged, including a backslash at the very end or before some other
    // letter.
    if (p[0] != '\\' || p + 1 >= limit || (p[1] != 'u' && p[1] != 'U' && p[1] != 'N')) {
      buffer[out++] = *p++;
      continue;
    }
    // The call moves p past the whole escape, so the loop needs no step of its own here.
    const std::uint32_t value = identifier_ucn_value(p + 1, limit, &p);
    unsigned char bytes[6];
    const unsigned n = cpp_encode_utf8(value, bytes);
    // Guards the buffer for each character before it is written. On failure the loop ends, and the
    // bytes written so far are looked up as the identifier.
    if (out + n > length) {
      errno = E2BIG;
      cpp_report_errno(reader, CPP_DL_ERROR, "converting UCN to source character set");
      break;
    }
    for (unsigned i = 0; i < n; i++)
      buffer[out++] = bytes[i];
  }
  cpp_identifier_node *node = cpp_find_identifier(reader, buffer, out);
  free(buffer);
  return node;
}
