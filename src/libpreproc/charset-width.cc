/*
 * Converts between byte columns and display columns by walking the text one character at a time,
 * and answers width, combining, printability and UTF-8 validity questions about characters. Both
 * column functions build a walker over the bytes and read its counters at the end; the column so
 * far is part of its state because the width of a tab depends on it. The caller's policy supplies
 * the character widths. The character tables are sorted runs of code points searched by bisection.
 */
#include "libpreproc/charset-width.h"

#include <algorithm>
#include <iterator>

#include "utf8.h"
#include "wox-assert.h"

namespace {

#include "libpreproc/unicode-tables.inc"

// Finds the run holding C among runs 1 and up of a table (run 0 covers code
// points the callers never look up) and returns its value, or FALLBACK when
// C lies beyond the last run.
template <typename Value, std::size_t N>
Value lookup(const std::uint32_t (&ends)[N], const Value (&values)[N], std::uint32_t c,
             Value fallback) {
  // The ends are inclusive and ascending, so the first end not below C belongs to its run: with
  // ends 10 and 20, 10 is in the first run and 11 in the second.
  const std::uint32_t *run = std::lower_bound(std::begin(ends) + 1, std::end(ends), c);
  if (run == std::end(ends))
    return fallback;
  return values[run - std::begin(ends)];
}

} // namespace

// The policy is held by reference and has to outlive the walk.
cpp_display_width_computation::cpp_display_width_computation(const char *data, int data_length,
                                                             const cpp_char_column_policy &policy)
    : m_begin(data), m_next(data), m_bytes_left(data_length), m_policy(policy), m_display_cols(0) {
  wox_assert(policy.tab_width > 0);
  wox_assert(policy.width_callback != nullptr);
}

int cpp_display_width_computation::consume_next_char(cpp_decoded_char *out) {
  wox_assert(m_bytes_left > 0);
  const auto *bytes = reinterpret_cast<const unsigned char *>(m_next);
  unsigned char c = bytes[0];
  if (out)
    out->start_byte = m_next;

  int width;
  int length = 1;
  bool valid = true;
  std::uint32_t ch = c;
  if (c == '\t') {
    // With stops every 8 cells a tab at column 10 takes 6 cells, and one at column 16 takes all 8.
    width = m_policy.tab_width - m_display_cols % m_policy.tab_width;
  } else if (c < 0x80) {
    width = m_policy.width_callback(c);
  } else if (int n = utf8_decode_char(bytes, m_bytes_left, &ch)) {
    length = n;
    width = m_policy.width_callback(ch);
  } else {
    // Only the one byte is consumed, so the bytes after it are examined
    // again as possible character starts.
    valid = false;
    width = m_policy.undecodable_byte_width;
  }

  m_next += length;
  m_bytes_left -= length;
  m_display_cols += width;
  if (out) {
    out->next_byte = m_next;
    out->valid = valid;
    // For an undecodable byte the caller's code point is left as it was.
    if (valid)
      out->ch = ch;
  }
  return width;
}

int cpp_display_width_computation::skip_display_columns(int n) {
  int start = m_display_cols;
  int target = start + n;
  // Stops as soon as the target is reached, so zero-width characters after it stay unread. An N of
  // 0 or less consumes nothing.
  while (m_display_cols < target && !done())
    consume_next_char();
  return m_display_cols - start;
}

int cpp_byte_column_to_display_column(const char *data, int data_length, int column,
                                      const cpp_char_column_policy &policy) {
  // For column 12 in 10 bytes the excess is 2 and the walk covers the 10 bytes that exist.
  int excess = std::max(0, column - data_length);
  // A character cut by COLUMN is incomplete within the walked bytes, so its
  // bytes count as undecodable ones.
  cpp_display_width_computation walk(data, column - excess, policy);
  while (!walk.done())
    walk.consume_next_char();
  return excess + walk.display_cols_processed();
}

int cpp_display_column_to_byte_column(const char *data, int data_length, int display_col,
                                      const cpp_char_column_policy &policy) {
  cpp_display_width_computation walk(data, data_length, policy);
  int advanced = walk.skip_display_columns(display_col);
  // If the text ran out first, the missing cells are added as bytes. A wide character that
  // overshoots makes the difference negative, hence the clamp to 0.
  return walk.bytes_processed() + std::max(0, display_col - advanced);
}

int cpp_wcwidth(std::uint32_t c) {
  // Answers the common low range without a search, and keeps it away from run 0. Control
  // characters get 1 too.
  if (c < 0x300)
    return 1;
  return lookup(width_table_ends, width_table_values, c, static_cast<unsigned char>(1));
}

bool cpp_is_combining_char(std::uint32_t c) {
  if (c < 0x300)
    return false;
  return lookup(combining_table_ends, combining_table_values, c, false);
}

bool cpp_is_printable_char(std::uint32_t c) {
  if (c < 0x20)
    return false;
  return lookup(printable_table_ends, printable_table_values, c, false);
}

bool cpp_valid_utf8_p(const char *data, std::uint64_t length) {
  const auto *p = reinterpret_cast<const unsigned char *>(data);
  const auto *end = p + length;
  while (p < end) {
    unsigned char c = *p;
    // Lead bytes above F4 would start values beyond U+10FFFF. F4 itself can as well, as in F4 90
    // 80 80, so the decoded value is tested again below.
    if (c > 0xF4)
      return false;
    if (c < 0x80) {
      p++;
      continue;
    }
    std::uint32_t value;
    int n = utf8_decode_char(p, end - p, &value);
    if (n == 0 || value > 0x10FFFF)
      return false;
    p += n;
  }
  return true;
}

int cpp_utf8_bom_length(const unsigned char *data, std::uint64_t length) {
  if (length > 2 && data[0] == 0xef && data[1] == 0xbb && data[2] == 0xbf)
    return 3;
  return 0;
}
