// A preprocessor reader over text in memory, for the fuzz targets and the
// benchmarks: a fresh line table stands in as the current one while the
// reader lives, and diagnostics are dropped.
#pragma once

#include "fresh-line-table.h"
#include "libpreproc/include/preproc.h"
#include "libpreproc/lex-internal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

class pp_text_reader {
public:
  explicit pp_text_reader(std::int32_t language) : m_displaced(line_table) {
    line_table = m_table.get();
    m_reader = cpp_new_reader(language, nullptr, m_table.get(), nullptr);
    cpp_reader_callbacks(m_reader)->report_diagnostic = quiet;
  }
  ~pp_text_reader() {
    cpp_delete_reader(m_reader);
    line_table = m_displaced;
  }
  pp_text_reader(const pp_text_reader &) = delete;
  pp_text_reader &operator=(const pp_text_reader &) = delete;

  cpp_preprocessor *get() const { return m_reader; }
  cpp_option_block *options() const { return cpp_reader_options(m_reader); }

  // Settles the options and sets up the character-set conversions.
  void finalize() {
    cpp_finalize_options(m_reader);
    cpp_setup_conversions(m_reader);
  }

  // Settles the options and enters the built-in definitions' file, which
  // the text read next renames.
  void start() {
    finalize();
    linemap_add(m_table.get(), LC_ENTER, 0, "<built-in>", 1);
  }

  // Reads TEXT as the file NAME, entered with REASON (LC_RENAME after
  // start, LC_ENTER after finalize). The copy ends in a newline and has 16
  // addressable bytes after its end, as buffers need.
  void enter_text(const void *text, std::size_t length, const char *name = "fuzz.c",
                  lc_reason reason = LC_RENAME) {
    auto *copy = static_cast<unsigned char *>(std::malloc(length + 16));
    if (length)
      std::memcpy(copy, text, length);
    std::memset(copy + length, '\n', 16);
    cpp_input_buffer *buffer = cpp_push_input_buffer(m_reader, copy, length, false);
    buffer->to_free = copy;
    _cpp_do_file_change(m_reader, reason, name, 1, 0);
  }

private:
  static bool quiet(cpp_preprocessor *, int, int, rich_location *, const char *, va_list *) {
    return true;
  }
  fresh_line_table m_table;
  line_map_table *m_displaced;
  cpp_preprocessor *m_reader;
};
