// The fix-it hints of one quoted line as printed corrections: where each
// hint's new text goes, and the joining of hints whose printed forms would
// touch into one correction that also carries the source between them.
#pragma once

#include "diagnostics/source-printing.h"

#include <memory>
#include <vector>

namespace diagnostics {

// The display column of every byte column of one line, as
// location_compute_display_column gives it, from one walk over the line:
// a line with many hints would otherwise be walked again for each.
// Locations on other lines are measured as they come.
class line_display_columns {
public:
  line_display_columns(file_cache &cache, const cpp_char_column_policy &policy,
                       const char *filename, linenum_type row);

  const cpp_char_column_policy &get_policy() const { return m_policy; }
  int display_column(const expanded_location &exploc) const;

private:
  file_cache &m_file_cache;
  const cpp_char_column_policy &m_policy;
  const char *m_filename;
  linenum_type m_row;
  // The display width of the row's first N bytes, for N up to its length.
  std::vector<int> m_widths;
};

column_range get_affected_range(const line_display_columns &columns, const fixit_hint *hint,
                                layout_column_unit unit);
column_range get_printed_columns(const line_display_columns &columns, const fixit_hint *hint);

class fixit_correction {
public:
  fixit_correction(column_range affected_bytes, column_range affected_columns,
                   column_range printed_columns, const char *new_text, std::size_t new_text_len,
                   const cpp_char_column_policy &policy);
  ~fixit_correction();
  fixit_correction(const fixit_correction &) = delete;
  fixit_correction &operator=(const fixit_correction &) = delete;

  bool insertion_p() const { return m_affected_bytes.start == m_affected_bytes.finish + 1; }
  // Appends SOURCE_BYTES then HINT_TEXT and takes the hint's finish.
  void extend(const char *source_bytes, std::size_t source_len, const char *hint_text,
              std::size_t hint_len, column_range hint_affected_bytes,
              column_range hint_affected_columns);

  column_range m_affected_bytes;
  column_range m_affected_columns;
  column_range m_printed_columns;
  char *m_text;
  std::size_t m_byte_length;
  int m_display_cols;
  const cpp_char_column_policy &m_policy;
  std::size_t m_alloc_sz;

private:
  void measure_new_bytes();

  // The leading bytes of the text whose characters no appended byte can
  // change, and their display width: a merge measures only what follows.
  std::size_t m_settled_bytes = 0;
  int m_settled_cols = 0;
};

// The corrections of one row, built from its hints in order of start.
class line_fixit_corrections {
public:
  line_fixit_corrections(file_cache &cache, const cpp_char_column_policy &policy,
                         const char *filename, linenum_type row)
      : m_file_cache(cache), m_policy(policy), m_filename(filename), m_row(row),
        m_columns(cache, policy, filename, row) {}

  void add_hint(const fixit_hint *hint);

  file_cache &m_file_cache;
  const cpp_char_column_policy &m_policy;
  const char *m_filename;
  linenum_type m_row;
  line_display_columns m_columns;
  std::vector<std::unique_ptr<fixit_correction>> m_corrections;
};

} // namespace diagnostics
