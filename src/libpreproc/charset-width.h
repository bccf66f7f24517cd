// Display widths of source text: columns in locations count bytes, but a
// terminal shows characters, so a tab advances to the next tab stop, wide
// characters take two cells, combining marks none, and bytes that are not
// valid UTF-8 as many cells as the caller's policy says.
#pragma once

#include <cstdint>

// How a caller wants characters laid out.
struct cpp_char_column_policy {
  cpp_char_column_policy(int tab_width, int (*width_callback)(std::uint32_t))
      : tab_width(tab_width), undecodable_byte_width(1), width_callback(width_callback) {}

  // The tab stop; at least 1.
  int tab_width;
  // Cells taken by each byte that is not part of a valid UTF-8 sequence.
  int undecodable_byte_width;
  // Cells taken by a code point; never null.
  int (*width_callback)(std::uint32_t c);
};

// One consumed character, as described to callers that want to know.
struct cpp_decoded_char {
  const char *start_byte;
  const char *next_byte;
  // True for a tab or a decoded UTF-8 character, false for an undecodable
  // byte.
  bool valid;
  // The code point; meaningful only when VALID.
  std::uint32_t ch;
};

// Walks a byte string one character at a time, counting display columns.
class cpp_display_width_computation {
public:
  cpp_display_width_computation(const char *data, int data_length,
                                const cpp_char_column_policy &policy);

  // Consumes a tab, a valid UTF-8 sequence or one undecodable byte and
  // returns the cells it takes. Must not be called once done.
  int consume_next_char(cpp_decoded_char *out = nullptr);

  // Consumes characters until at least N more cells are covered or the
  // string ends; returns the cells actually advanced, which exceeds N when
  // a tab or wide character straddles the target.
  int skip_display_columns(int n);

  bool done() const { return m_bytes_left == 0; }
  int bytes_processed() const { return static_cast<int>(m_next - m_begin); }
  int display_cols_processed() const { return m_display_cols; }

private:
  const char *m_begin;
  const char *m_next;
  std::uint64_t m_bytes_left;
  const cpp_char_column_policy &m_policy;
  int m_display_cols;
};

// The display width of the first COLUMN bytes of DATA; bytes past the end
// count one cell each.
int cpp_byte_column_to_display_column(const char *data, int data_length, int column,
                                      const cpp_char_column_policy &policy);

// The bytes of whole characters needed to cover DISPLAY_COL cells; cells
// past the end count one byte each.
int cpp_display_column_to_byte_column(const char *data, int data_length, int display_col,
                                      const cpp_char_column_policy &policy);

inline int cpp_display_width(const char *data, int data_length,
                             const cpp_char_column_policy &policy) {
  return cpp_byte_column_to_display_column(data, data_length, data_length, policy);
}

// Cells a terminal gives the code point: 0, 1 or 2.
int cpp_wcwidth(std::uint32_t c);
bool cpp_is_combining_char(std::uint32_t c);
bool cpp_is_printable_char(std::uint32_t c);

// Whether the LENGTH bytes at DATA are well-formed UTF-8 (shortest forms,
// no surrogates, nothing above U+10FFFF).
bool cpp_valid_utf8_p(const char *data, std::uint64_t length);

// 3 when LENGTH exceeds 2 and DATA starts with the UTF-8 byte order mark
// EF BB BF, else 0.
int cpp_utf8_bom_length(const unsigned char *data, std::uint64_t length);
