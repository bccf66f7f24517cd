// Corrections printed under a quoted line for its fix-it hints.
#include "diagnostics/source-printing-fixits.h"

#include "diagnostics/file-cache.h"
#include "input.h"
#include "portability/alloc-or-die.h"
#include "wox-assert.h"

#include <algorithm>
#include <cstring>

namespace diagnostics {

namespace {

// The most bytes one UTF-8 character takes.
constexpr std::size_t max_utf8_length = 4;

expanded_location expand_caret(location_t loc) {
  return client_expand_location_to_spelling_point(line_table, loc, aspect_caret);
}

} // namespace

line_display_columns::line_display_columns(file_cache &cache, const cpp_char_column_policy &policy,
                                           const char *filename, linenum_type row)
    : m_file_cache(cache), m_policy(policy), m_filename(filename), m_row(row) {
  const char_span line = cache.read_source_line(filename, row);
  const int length = int(line.length());
  m_widths.resize(std::size_t(length) + 1);
  cpp_display_width_computation walk(line.get_buffer(), length, policy);
  while (!walk.done()) {
    const int start = walk.bytes_processed();
    const int start_width = walk.display_cols_processed();
    walk.consume_next_char();
    const int next = walk.bytes_processed();
    // A column inside a character ends the measured bytes there, so the
    // cut character's bytes count as undecodable ones.
    for (int cut = 1; start + cut < next; cut++)
      m_widths[std::size_t(start + cut)] = start_width + cut * policy.undecodable_byte_width;
    m_widths[std::size_t(next)] = walk.display_cols_processed();
  }
}

int line_display_columns::display_column(const expanded_location &exploc) const {
  if (!exploc.file || !*exploc.file || exploc.line == 0 || exploc.column == 0)
    return exploc.column;
  if (exploc.column < 0 || linenum_type(exploc.line) != m_row || !m_filename ||
      std::strcmp(exploc.file, m_filename) != 0)
    return location_compute_display_column(m_file_cache, exploc, m_policy);
  const std::size_t length = m_widths.size() - 1;
  // Columns past the end count one cell each.
  if (std::size_t(exploc.column) > length)
    return m_widths[length] + int(std::size_t(exploc.column) - length);
  return m_widths[std::size_t(exploc.column)];
}

column_range get_affected_range(const line_display_columns &columns, const fixit_hint *hint,
                                layout_column_unit unit) {
  const expanded_location start = expand_caret(hint->get_start_loc());
  expanded_location finish = expand_caret(hint->get_next_loc());
  finish.column--;
  if (unit == CU_BYTES)
    return column_range(start.column, finish.column);
  const int start_col = columns.display_column(start);
  if (hint->insertion_p())
    return column_range(start_col, start_col - 1);
  // A column inside a multi-byte character is measured over the cut bytes,
  // which can make it wider than the whole character: a finish can then
  // measure left of its start. The replacement still covers its start.
  const int finish_col = columns.display_column(finish);
  return column_range(start_col, std::max(finish_col, start_col));
}

column_range get_printed_columns(const line_display_columns &columns, const fixit_hint *hint) {
  const expanded_location start = expand_caret(hint->get_start_loc());
  const int start_col = columns.display_column(start);
  const int width =
      cpp_display_width(hint->get_string(), int(hint->get_length()), columns.get_policy());
  const int last = start_col + width - 1;
  if (hint->insertion_p())
    return column_range(start_col, last);
  expanded_location finish = expand_caret(hint->get_next_loc());
  finish.column--;
  const int finish_col = columns.display_column(finish);
  return column_range(start_col, std::max(last, finish_col));
}

fixit_correction::fixit_correction(column_range affected_bytes, column_range affected_columns,
                                   column_range printed_columns, const char *new_text,
                                   std::size_t new_text_len, const cpp_char_column_policy &policy)
    : m_affected_bytes(affected_bytes), m_affected_columns(affected_columns),
      m_printed_columns(printed_columns),
      m_text(static_cast<char *>(malloc_or_die(new_text_len + 1))), m_byte_length(new_text_len),
      m_display_cols(0), m_policy(policy), m_alloc_sz(new_text_len + 1) {
  std::memcpy(m_text, new_text, new_text_len);
  m_text[new_text_len] = '\0';
  measure_new_bytes();
}

fixit_correction::~fixit_correction() {
  std::free(m_text);
}

void fixit_correction::extend(const char *source_bytes, std::size_t source_len,
                              const char *hint_text, std::size_t hint_len,
                              column_range hint_affected_bytes,
                              column_range hint_affected_columns) {
  const std::size_t new_len = m_byte_length + source_len + hint_len;
  if (new_len + 1 > m_alloc_sz) {
    m_alloc_sz = 2 * (new_len + 1);
    m_text = static_cast<char *>(realloc_or_die(m_text, m_alloc_sz));
  }
  std::memcpy(m_text + m_byte_length, source_bytes, source_len);
  std::memcpy(m_text + m_byte_length + source_len, hint_text, hint_len);
  m_byte_length = new_len;
  m_text[m_byte_length] = '\0';

  m_affected_bytes.finish = hint_affected_bytes.finish;
  m_affected_columns.finish = hint_affected_columns.finish;
  const int old_width = m_display_cols;
  measure_new_bytes();
  m_printed_columns.finish += m_display_cols - old_width;
}

// Measures the text as one walk from its start would, but from the settled
// bytes on. A tab's width depends on the columns before it, so it is
// reckoned from the whole count rather than from where this walk began;
// a byte near the end that does not decode may start a character that the
// next merge completes, so the bytes from it stay unsettled.
void fixit_correction::measure_new_bytes() {
  const std::size_t from = m_settled_bytes;
  cpp_display_width_computation walk(m_text + from, int(m_byte_length - from), m_policy);
  int cols = m_settled_cols;
  bool settled = true;
  while (!walk.done()) {
    const std::size_t at = from + std::size_t(walk.bytes_processed());
    cpp_decoded_char ch;
    int width = walk.consume_next_char(&ch);
    if (*ch.start_byte == '\t')
      width = m_policy.tab_width - cols % m_policy.tab_width;
    if (settled && !ch.valid && m_byte_length - at < max_utf8_length) {
      settled = false;
      m_settled_bytes = at;
      m_settled_cols = cols;
    }
    cols += width;
  }
  if (settled) {
    m_settled_bytes = m_byte_length;
    m_settled_cols = cols;
  }
  m_display_cols = cols;
}

void line_fixit_corrections::add_hint(const fixit_hint *hint) {
  const column_range affected_bytes = get_affected_range(m_columns, hint, CU_BYTES);
  const column_range affected_columns = get_affected_range(m_columns, hint, CU_DISPLAY_COLS);
  const column_range printed_columns = get_printed_columns(m_columns, hint);

  if (!m_corrections.empty()) {
    fixit_correction &last = *m_corrections.back();
    wox_assert(last.m_affected_bytes.start <= affected_bytes.start);
    // Printed columns follow the byte order except where a hint starts
    // inside a multi-byte character (see get_affected_range); such a hint
    // stays a correction of its own.
    if (last.m_printed_columns.start <= printed_columns.start &&
        printed_columns.start <= last.m_printed_columns.finish) {
      // The source bytes between the two corrections go into the joined
      // text, so that it reads as one replacement.
      const int between_start = last.m_affected_bytes.finish + 1;
      const int between_finish = affected_bytes.start - 1;
      if (between_finish >= between_start - 1) {
        const char_span line = m_file_cache.read_source_line(m_filename, m_row);
        if (line && between_finish <= int(line.length())) {
          last.extend(line.get_buffer() + between_start - 1,
                      std::size_t(between_finish - between_start + 1), hint->get_string(),
                      hint->get_length(), affected_bytes, affected_columns);
          return;
        }
      }
    }
  }
  m_corrections.push_back(std::make_unique<fixit_correction>(affected_bytes, affected_columns,
                                                             printed_columns, hint->get_string(),
                                                             hint->get_length(), m_policy));
}

} // namespace diagnostics
