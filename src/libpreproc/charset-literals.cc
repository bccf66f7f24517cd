// Interpreting string literals: escapes, raw strings and the conversion of
// their text into the execution character set of their kind, optionally
// with the source range of every byte produced.

#include "libpreproc/charset-internal.h"
#include "libpreproc/include/cpp-literals.h"
#include "libpreproc/internal.h"
#include "libpreproc/literal-internal.h"

#include "portability/alloc-or-die.h"
#include "portability/char-classes.h"
#include "wox-assert.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---- Substring ranges and location readers ----------------------------

cpp_substring_range_list::~cpp_substring_range_list() {
  free(m_ranges);
}

void cpp_substring_range_list::add_range(location_extent range) {
  if (m_count == m_allocated) {
    m_allocated = m_allocated ? m_allocated * 2 : 8;
    m_ranges = static_cast<location_extent *>(
        realloc_or_die(m_ranges, m_allocated * sizeof(location_extent)));
  }
  m_ranges[m_count++] = range;
}

// A source range that yields several bytes is stored once for each, which keeps the index of a
// range equal to the offset of its byte.
void cpp_substring_range_list::add_n_ranges(unsigned count, const location_extent &range) {
  for (unsigned i = 0; i < count; i++)
    add_range(range);
}

cpp_literal_location_reader::cpp_literal_location_reader(line_map_table *table,
                                                         location_extent spelling_range) {
  const ordinary_line_map *map = nullptr;
  m_next = linemap_resolve_location(table, spelling_range.m_start, RESOLVE_SPELLING_LOCATION, &map);
  wox_assert(map != nullptr);
  // Neighbouring columns are 1 << m_range_bits apart, because the bits below that do not count
  // columns: with five such bits the step is 32.
  m_step = location_t{1} << map->m_range_bits;
}

location_extent cpp_literal_location_reader::get_next() {
  const location_extent result = {m_next, m_next};
  // Above this limit locations carry no columns, and a step would lead to some other line; the
  // reader then stays put and repeats its location.
  if (m_next <= LINE_MAP_MAX_LOCATION_WITH_COLS)
    m_next += m_step;
  return result;
}

namespace {

// ---- The interpretation ------------------------------------------------

struct interpretation {
  cpp_preprocessor *reader;
  const cpp_converter &converter;
  cpp_token_kind kind;
  // The text may move when it grows, so code that must remember a place in it keeps a length and
  // not a pointer.
  cpp_conversion_buffer out;
  cpp_literal_location_reader *locations; // of the current token, or null
  cpp_substring_range_list *ranges;
};

// Appends one code unit of VALUE at the converter's width.
void emit_unit(interpretation &in, std::uint32_t value) {
  const std::size_t char_bits = in.reader->opts.char_bits;
  const int width = in.converter.width;
  if (std::size_t(width) == char_bits) {
    *_cpp_reserve_output(&in.out, 1) = static_cast<unsigned char>(value);
    in.out.length++;
    return;
  }
  // A wide unit is split into target bytes: 0x263A at width 16 with 8-bit bytes is stored as 3A
  // 26, or as 26 3A when the target is big-endian.
  const std::size_t bytes = std::size_t(width) / char_bits;
  const std::uint32_t mask = char_bits >= 32 ? ~0u : (1u << char_bits) - 1;
  unsigned char *p = _cpp_reserve_output(&in.out, bytes);
  const bool big = in.reader->opts.target_big_endian;
  for (std::size_t i = 0; i < bytes; i++) {
    const std::size_t shift = char_bits * i;
    // Shifting a 32-bit value by 32 or more is undefined, so bytes above that are set to zero
    // outright.
    const auto byte = static_cast<unsigned char>(shift >= 32 ? 0 : (value >> shift) & mask);
    p[big ? bytes - 1 - i : i] = byte;
  }
  in.out.length += bytes;
}

bool convert(interpretation &in, const unsigned char *text, std::size_t length) {
  return cpp_run_converter(in.converter, text, length, &in.out);
}

// The location range of the COUNT source characters from the current
// position of the location reader.
location_extent consume_locations(interpretation &in, std::size_t count) {
  // The reader moves one step for each byte of the spelling, also for prefixes and quotes whose
  // range is dropped; skipping one would shift the ranges that follow. Without a reader, or for a
  // count of zero, the range is {0, 0}.
  location_extent range = {0, 0};
  if (!in.locations)
    return range;
  for (std::size_t i = 0; i < count; i++) {
    const location_extent next = in.locations->get_next();
    if (i == 0)
      range.m_start = next.m_start;
    range.m_finish = next.m_finish;
  }
  return range;
}

// Records RANGE for each byte appended since BEFORE.
void record_escape(interpretation &in, std::size_t before, location_extent range) {
  if (in.ranges)
    in.ranges->add_n_ranges(unsigned(in.out.length - before), range);
}

std::uint32_t width_mask(int width) {
  return width >= 32 ? ~0u : (1u << width) - 1;
}

void report_numeric_in_unevaluated(interpretation &in, unsigned char letter) {
  if (in.kind == CPP_UNEVAL_STRING)
    cpp_report_pedwarning(in.reader, CPP_W_PEDANTIC,
                          "numeric escape sequence in unevaluated string: %<\\%c%>", letter);
}

// \x with hexadecimal digits, or \x{...}. P is after the 'x'.
const unsigned char *convert_hex(interpretation &in, const unsigned char *p,
                                 const unsigned char *limit, const unsigned char *backslash) {
  // The digits make a single code unit that goes to emit_unit and bypasses the converter, as they
  // name an execution value and not a character: \xe9 is the unit 0xE9 whatever the execution
  // character set. After an error a unit is still emitted, and interpretation continues.
  cpp_preprocessor *reader = in.reader;
  if (reader->opts.warn_traditional)
    cpp_report_warning(reader, CPP_W_TRADITIONAL,
                       "the meaning of %<\\x%> is different in traditional C");
  report_numeric_in_unevaluated(in, 'x');
  const bool delimited = p < limit && *p == '{';
  if (delimited)
    p++;
  const unsigned char *digits = p;
  std::uint32_t value = 0;
  bool overflow = false;
  while (p < limit && hex_digit_value_table[*p] != not_a_hex_digit) {
    // The top four bits are about to be shifted out, so a set bit there is lost: in \x123456789
    // the ninth digit finds 0x12345678. Reading goes on to the last digit, so that none is left
    // over as text.
    overflow |= (value >> 28) != 0;
    value = (value << 4) | hex_digit_value_table[*p++];
  }
  // The position before p++ tells an empty pair of braces from a filled one. If the closing brace
  // is missing, P stays where the digits ended and interpretation resumes there.
  if (delimited) {
    if (p == limit || *p != '}')
      cpp_report_error(reader, CPP_DL_ERROR, "%<\\x{%> not terminated with %<}%> after %.*s",
                       int(p - backslash), backslash);
    else if (p++ == digits)
      cpp_report_error(reader, CPP_DL_ERROR, "empty delimited escape sequence");
    else
      _cpp_report_delimited_escape(reader);
  } else if (p == digits) {
    cpp_report_error(reader, CPP_DL_ERROR, "%<\\x%> used with no following hex digits");
  }
  const std::uint32_t mask = width_mask(in.converter.width);
  // With a width of 8, \x1FF is reported and leaves 0xFF.
  if (overflow || (value & ~mask))
    cpp_report_pedwarning(reader, CPP_W_NONE, "hex escape sequence out of range");
  emit_unit(in, value & mask);
  return p;
}

bool is_octal(unsigned char c) {
  return c >= '0' && c <= '7';
}

// One to three octal digits, or \o{...}. P is at the first digit or the
// 'o'.
const unsigned char *convert_octal(interpretation &in, const unsigned char *p,
                                   const unsigned char *limit, const unsigned char *backslash) {
  cpp_preprocessor *reader = in.reader;
  report_numeric_in_unevaluated(in, *p);
  std::uint32_t value = 0;
  bool overflow = false;
  if (*p == 'o') {
    p++;
    if (p == limit || *p != '{') {
      cpp_report_error(reader, CPP_DL_ERROR, "%<\\o%> not followed by %<{%>");
    } else {
      const unsigned char *digits = ++p;
      while (p < limit && is_octal(*p)) {
        overflow |= (value >> 29) != 0;
        value = (value << 3) | unsigned(*p++ - '0');
      }
      if (p == limit || *p != '}')
        cpp_report_error(reader, CPP_DL_ERROR, "%<\\o{%> not terminated with %<}%> after %.*s",
                         int(p - backslash), backslash);
      else if (p++ == digits)
        cpp_report_error(reader, CPP_DL_ERROR, "empty delimited escape sequence");
      else
        _cpp_report_delimited_escape(reader);
    }
  } else {
    // Three digits give at most 0777, or 511, which cannot overflow VALUE but can exceed a narrow
    // width. In \1234 the 4 is ordinary text.
    for (int count = 0; count < 3 && p < limit && is_octal(*p); count++)
      value = (value << 3) | unsigned(*p++ - '0');
  }
  const std::uint32_t mask = width_mask(in.converter.width);
  if (overflow || (value & ~mask))
    cpp_report_pedwarning(reader, CPP_W_NONE, "octal escape sequence out of range");
  emit_unit(in, value & mask);
  return p;
}

const unsigned char *convert_ucn(interpretation &in, const unsigned char *p,
                                 const unsigned char *limit) {
  std::uint32_t value = 0;
  p++; // the letter
  _cpp_valid_ucn(in.reader, &p, limit, 0, nullptr, &value, nullptr, nullptr);
  unsigned char bytes[6];
  // A UCN names a character, so it goes through the converter like source text, in UTF-8 form:
  // 0xE9 becomes C3 A9 first. Numeric escapes skip that step.
  const unsigned length = cpp_encode_utf8(value, bytes);
  if (!convert(in, bytes, length))
    cpp_report_errno(in.reader, CPP_DL_ERROR, "converting UCN to execution character set");
  return p;
}

// The value of a simple escape letter, or -1 for an unknown escape.
int simple_escape(interpretation &in, unsigned char c) {
  // The numbers are codes in the source character set; convert_escape passes them through the
  // converter, so a newline comes out as the execution character set has it.
  cpp_preprocessor *reader = in.reader;
  switch (c) {
  case '\\':
  case '\'':
  case '"':
  case '?':
    return c;
  case '(':
  case '{':
  case '[':
  case '%':
    // With -1 the caller reports the escape as unknown but still emits the same character, so
    // pedantic mode changes the diagnostics and not the text.
    return reader->opts.pedantic ? -1 : c;
  case 'a':
    if (reader->opts.warn_traditional)
      cpp_report_warning(reader, CPP_W_TRADITIONAL,
                         "the meaning of %<\\a%> is different in traditional C");
    return 7;
  case 'b':
    return 8;
  case 'f':
    return 12;
  case 'n':
    return 10;
  case 'r':
    return 13;
  case 't':
    return 9;
  case 'v':
    return 11;
  case 'e':
  case 'E':
    cpp_report_pedwarning(reader, CPP_W_PEDANTIC, "non-ISO-standard escape sequence, %<\\%c%>", c);
    return 27;
  default:
    return -1;
  }
}

// The escape whose backslash is at P; returns the position after it.
const unsigned char *convert_escape(interpretation &in, const unsigned char *p,
                                    const unsigned char *limit) {
  // P + 1 must be before LIMIT, as the letter is read unchecked; interpret_token treats a
  // backslash with nothing after it as plain text.
  const unsigned char *backslash = p++;
  const std::size_t before = in.out.length;
  const unsigned char c = *p;
  const unsigned char *end;
  if (c == 'u' || c == 'U' || c == 'N') {
    end = convert_ucn(in, p, limit);
  } else if (c == 'x') {
    end = convert_hex(in, p + 1, limit, backslash);
  } else if (c == 'o' || is_octal(c)) {
    end = convert_octal(in, p, limit, backslash);
  } else {
    int value = simple_escape(in, c);
    if (value < 0) {
      // An unknown escape loses its backslash and keeps the character: \q gives q.
      value = c;
      if (is_alnum_char(c) || is_punctuation_char(c)) {
        cpp_report_pedwarning(in.reader, CPP_W_NONE, "unknown escape sequence: %<\\%c%>", c);
      } else {
        char octal[8];
        std::snprintf(octal, sizeof octal, "%03o", unsigned(c));
        cpp_report_pedwarning(in.reader, CPP_W_NONE, "unknown escape sequence: %<\\%s%>", octal);
      }
    }
    const auto byte = static_cast<unsigned char>(value);
    // A failure here is reported but does not end the literal, unlike one in convert_plain.
    if (!convert(in, &byte, 1))
      cpp_report_errno(in.reader, CPP_DL_ERROR,
                       "converting escape sequence to execution character set");
    end = p + 1;
  }
  record_escape(in, before, consume_locations(in, std::size_t(end - backslash)));
  return end;
}

// Converts the bytes [P, END) as they are, each with its own range.
bool convert_plain(interpretation &in, const unsigned char *p, const unsigned char *end) {
  // The run is converted in one call, so a multibyte character inside it is not split.
  if (!convert(in, p, std::size_t(end - p))) {
    cpp_report_errno(in.reader, CPP_DL_ERROR, "converting to execution character set");
    return false;
  }
  // One range per source byte matches the output only because interpret_with allows ranges with
  // the identity conversion alone.
  if (in.ranges)
    for (; p < end; p++)
      in.ranges->add_range(consume_locations(in, 1));
  return true;
}

// Interprets one literal token; on success *QUOTE_RANGE receives the range
// of its closing quote.
bool interpret_token(interpretation &in, const cpp_counted_string &token,
                     location_extent *quote_range) {
  const unsigned char *p = token.text;
  const unsigned char *limit = token.text + token.len;
  if (*p == 'L' || *p == 'U')
    p++;
  else if (*p == 'u')
    p += p[1] == '8' ? 2 : 1;
  const bool raw = *p == 'R';
  if (raw)
    p++;
  if (*p != '"' && *p != '\'') {
    wox_assert(in.ranges != nullptr);
    cpp_report_error(in.reader, CPP_DL_ERROR, "missing open quote");
    return false;
  }
  const unsigned char quote = *p;
  // A user-defined literal's suffix follows the closing quote.
  while (limit > p + 1 && limit[-1] != quote)
    limit--;
  // LIMIT is now at the closing quote, so the digits of an escape cannot run past the body.
  limit--;

  if (raw) {
    // In R"xy(body)xy" the parenthesis is three characters after the quote, so DELIMITER is 2 and
    // CLOSE lies three before the closing quote.
    const unsigned char *open =
        static_cast<const unsigned char *>(std::memchr(p, '(', std::size_t(limit - p)));
    const std::size_t delimiter = open ? std::size_t(open - p - 1) : 0;
    // Text read back from the source for locations may not be the token
    // the lexer made (a trigraph spelled differently, say): a text that is
    // not a raw string is a failure to report, not a broken invariant.
    const unsigned char *close = open ? limit - delimiter - 1 : nullptr;
    // The length is tested before CLOSE is read, since CLOSE could otherwise lie before the body.
    // Even an empty body needs DELIMITER + 2 characters from the opening parenthesis to the quote.
    if (!open || std::size_t(limit - open) < delimiter + 2 || *close != ')' ||
        std::memcmp(close + 1, p + 1, delimiter) != 0) {
      wox_assert(in.ranges != nullptr);
      return false;
    }
    consume_locations(in, std::size_t(open + 1 - token.text));
    if (!convert_plain(in, open + 1, close))
      return false;
    // The terminating NUL takes the closing parenthesis: the body ends
    // there.
    *quote_range = consume_locations(in, 1);
    consume_locations(in, delimiter + 1);
    return true;
  }

  consume_locations(in, std::size_t(p + 1 - token.text));
  for (p++; p < limit;) {
    const unsigned char *run = p;
    // A backslash just before the closing quote would have escaped it; a
    // token that still ends so keeps the backslash as text.
    while (p < limit && (*p != '\\' || p + 1 == limit))
      p++;
    // Two escapes in a row leave an empty run between them, which has nothing to convert.
    if (p > run && !convert_plain(in, run, p))
      return false;
    if (p < limit)
      p = convert_escape(in, p, limit);
  }
  *quote_range = consume_locations(in, 1);
  return true;
}

// Joins the COUNT tokens into one NUL-terminated string in the encoding of CONVERTER; the public
// functions below differ in the converter, kind and ranges they pass. On success OUT holds
// allocated text for the caller to free, and its length includes the NUL. On failure OUT is
// untouched, while RANGES may keep entries already added.
bool interpret_with(cpp_preprocessor *reader, const cpp_counted_string *tokens, std::uint32_t count,
                    cpp_byte_string *out, cpp_token_kind kind, const cpp_converter &converter,
                    cpp_literal_location_reader *locations, cpp_substring_range_list *ranges) {
  if (ranges)
    wox_assert(converter.func == cpp_convert_identity);
  const std::size_t first = count ? tokens[0].len : 0;
  const std::size_t size = std::max<std::size_t>(256, first);
  interpretation in = {reader,  converter,
                       kind,    {static_cast<unsigned char *>(malloc_or_die(size)), size, 0},
                       nullptr, ranges};
  location_extent quote = {0, 0};
  for (std::uint32_t i = 0; i < count; i++) {
    // Each token is interpreted by itself, so an escape cannot run into the next one: "\x1" "2"
    // gives the unit 1 and then the character 2.
    in.locations = locations ? &locations[i] : nullptr;
    if (!interpret_token(in, tokens[i], &quote)) {
      free(in.out.text);
      return false;
    }
  }
  // The terminating NUL belongs to the closing quote of the last literal.
  const std::size_t before = in.out.length;
  // The NUL has the width of a code unit: four bytes for a 32-bit unit with 8-bit bytes.
  emit_unit(in, 0);
  if (ranges)
    ranges->add_n_ranges(unsigned(in.out.length - before), quote);
  if (!out) {
    free(in.out.text);
    return true;
  }
  out->text = static_cast<unsigned char *>(realloc_or_die(in.out.text, in.out.length));
  out->len = std::uint32_t(in.out.length);
  return true;
}

// Emits one blank per character: counting characters through the
// interpretation.
bool convert_to_blanks(void *, const unsigned char *input, std::size_t length,
                       cpp_conversion_buffer *out) {
  for (std::size_t i = 0; i < length;) {
    const cpp_utf8_decoded d = cpp_decode_utf8(input + i, length - i);
    // A decoded length of zero counts as one character; without the step of one the loop would not
    // end.
    i += d.length ? d.length : 1;
    *_cpp_reserve_output(out, 1) = ' ';
    out->length++;
  }
  return true;
}

} // namespace

bool cpp_interpret_string_1(cpp_preprocessor *reader, const cpp_counted_string *tokens,
                            std::uint32_t count, cpp_byte_string *out, cpp_token_kind kind,
                            cpp_literal_location_reader *location_readers,
                            cpp_substring_range_list *ranges) {
  // interpret_token skips the prefixes without acting on them, so KIND alone sets the encoding.
  return interpret_with(reader, tokens, count, out, kind, cpp_converter_for_kind(reader, kind),
                        location_readers, ranges);
}

bool cpp_interpret_string(cpp_preprocessor *reader, const cpp_counted_string *tokens,
                          std::uint32_t count, cpp_byte_string *out, cpp_token_kind kind) {
  return cpp_interpret_string_1(reader, tokens, count, out, kind, nullptr, nullptr);
}

bool cpp_interpret_string_untranslated(cpp_preprocessor *reader, const cpp_counted_string *tokens,
                                       std::uint32_t count, cpp_byte_string *out,
                                       cpp_token_kind kind) {
  const cpp_converter &narrow = reader->narrow_cset;
  wox_assert(narrow.func != nullptr);
  // Source and target are the same set and the unit is one byte, so even L"a" comes out as the
  // byte for a and a one-byte NUL.
  const cpp_converter identity = {cpp_convert_identity, narrow.handle, int(reader->opts.char_bits),
                                  narrow.from, narrow.from};
  if (kind != CPP_UNEVAL_STRING)
    kind = CPP_STRING;
  return interpret_with(reader, tokens, count, out, kind, identity, nullptr, nullptr);
}

std::uint32_t cpp_count_literal_characters(cpp_preprocessor *reader,
                                           const cpp_counted_string &spelling,
                                           cpp_token_kind kind) {
  // A character becomes one blank and a numeric escape one byte, so the length of the result is
  // the count. The terminating NUL is part of it: "ab" gives 3, and 0 can therefore mean failure.
  const cpp_converter blanks = {convert_to_blanks, nullptr, int(reader->opts.char_bits), "UTF-8",
                                "UTF-8"};
  cpp_diagnostic_suppressor quiet(reader);
  cpp_byte_string result;
  if (!interpret_with(reader, &spelling, 1, &result, kind, blanks, nullptr, nullptr))
    return 0;
  free(result.text);
  return result.len;
}

const char *cpp_string_literal_ranges(cpp_preprocessor *reader, const cpp_counted_string *tokens,
                                      cpp_literal_location_reader *location_readers,
                                      std::uint32_t count, cpp_substring_range_list *ranges,
                                      cpp_token_kind kind) {
  // This has to be tested before the interpretation, where ranges together with a real conversion
  // would fail an assertion.
  if (cpp_converter_for_kind(reader, kind).func != cpp_convert_identity)
    return "execution character set != source character set";
  cpp_diagnostic_suppressor quiet(reader);
  // With no output wanted, only the ranges remain: one per byte, including those of the NUL. The
  // caller gets null on success and otherwise a constant string that must not be freed.
  if (!cpp_interpret_string_1(reader, tokens, count, nullptr, kind, location_readers, ranges))
    return "cpp_interpret_string_1 failed";
  return nullptr;
}
