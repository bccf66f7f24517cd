// The fix-it hints of one quoted line as printed corrections: where each
// hint's new text goes, and the joining of hints whose printed forms would
// touch into one correction that also carries the source between them.
#pragma once

#include "diagnostics/source-printing.h"

#include <memory>
#include <vector>

namespace diagnostics {

column_range get_affected_range(file_cache &cache, const cpp_char_column_policy &policy,
                                const fixit_hint *hint, layout_column_unit unit);
column_range get_printed_columns(file_cache &cache, const cpp_char_column_policy &policy,
                                 const fixit_hint *hint);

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
};

// The corrections of one row, built from its hints in order of start.
class line_fixit_corrections {
public:
  line_fixit_corrections(file_cache &cache, const cpp_char_column_policy &policy,
                         const char *filename, linenum_type row)
      : m_file_cache(cache), m_policy(policy), m_filename(filename), m_row(row) {}

  void add_hint(const fixit_hint *hint);

  file_cache &m_file_cache;
  const cpp_char_column_policy &m_policy;
  const char *m_filename;
  linenum_type m_row;
  std::vector<std::unique_ptr<fixit_correction>> m_corrections;
};

} // namespace diagnostics
