// A reader over a source text in a temporary file, on a fresh line table
// of a given layout, with a file cache and an empty table of string
// concatenations: the fixture of the string-location tests. Hooks adjust
// the reader before its character-set conversions are set up.
#pragma once

#include "diagnostics/file-cache.h"
#include "libpreproc/include/preproc.h"
#include "libpreproc/include/string-locations.h"
#include "line-table-test.h"
#include "selftest.h"

#include <memory>
#include <string>
#include <vector>

class lexer_test;

class lexer_test_hook {
public:
  virtual ~lexer_test_hook() = default;
  virtual void apply(lexer_test &test) = 0;
};

class lexer_test {
public:
  lexer_test(const line_table_variant &variant, const char *source, lexer_test_hook *hook);
  ~lexer_test();
  lexer_test(const lexer_test &) = delete;
  lexer_test &operator=(const lexer_test &) = delete;

  // The next token after macro expansion.
  const cpp_token *get_token();

  line_table_test m_line_table;
  cpp_preprocessor *m_reader;
  std::unique_ptr<selftest::written_temp_file> m_tempfile;
  std::unique_ptr<file_cache> m_file_cache;
  string_concatenation_table m_concats;
  // Cleared by a test that stops before the end of the input.
  bool m_implicitly_expect_EOF = true;
};

// Collects the reader's diagnostics as formatted texts; one at a time.
class lexer_diagnostic_sink : public lexer_test_hook {
public:
  lexer_diagnostic_sink();
  ~lexer_diagnostic_sink() override;
  void apply(lexer_test &test) override;

  std::vector<std::string> m_diagnostics;

private:
  static bool on_diagnostic(cpp_preprocessor *, int, int, rich_location *, const char *format,
                            va_list *args);
  static lexer_diagnostic_sink *s_singleton;
};

// Makes the narrow execution character set IBM1047; a host that cannot
// convert to it counts the one message saying so, and the tests that need
// the conversion skip their checks of the converted bytes.
class ebcdic_execution_charset : public lexer_test_hook {
public:
  ebcdic_execution_charset();
  ~ebcdic_execution_charset() override;
  void apply(lexer_test &test) override;

  int get_num_iconv_errors() const { return m_num_iconv_errors; }

private:
  static bool on_diagnostic(cpp_preprocessor *, int, int, rich_location *, const char *format,
                            va_list *args);
  static ebcdic_execution_charset *s_singleton;
  int m_num_iconv_errors = 0;
};

// The token location LOC lies in FILE at LINE, and, where the location
// carries columns, spans START_COLUMN to FINISH_COLUMN.
void check_token_location(location_t loc, const char *file, int line, int start_column,
                          int finish_column);

// The error the string-range query on LOC gives because a piece of the
// string lies beyond the locations that carry columns, or null.
const char *column_limit_error(lexer_test &test, location_t loc);

// The string-range query on LOC in TEST's reader, file cache and table:
// where a piece lies beyond the column limit, each expects that error
// instead.
void check_substring_error(lexer_test &test, location_t loc, cpp_token_kind kind,
                           const char *expected);
void check_substring_count(lexer_test &test, location_t loc, int expected_count);
void check_substring_range(lexer_test &test, location_t loc, int index, int line, int start_column,
                           int finish_column);
