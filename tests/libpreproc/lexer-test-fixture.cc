/*
 * Builds a preprocessor reader over a temporary source file and checks the locations and string
 * ranges of the tokens it yields. A test makes its hook first, then the lexer_test, draws tokens
 * through get_token and hands their locations to the check functions, which resolve them in the
 * global line_table. The diagnostic callbacks are static and receive no hook object, so each hook
 * class finds its live instance through s_singleton. The string checks work out the column limit
 * apart from the query, so one set of expectations serves different line table layouts.
 */
#include "lexer-test-fixture.h"

#include "input.h"
#include "portability/alloc-or-die.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

lexer_test::lexer_test(const line_table_variant &variant, const char *source, lexer_test_hook *hook)
    : m_line_table(variant), m_reader(cpp_new_reader(1, nullptr, line_table, nullptr)),
      m_tempfile(std::make_unique<selftest::written_temp_file>(SELFTEST_LOCATION, ".c", source)),
      m_file_cache(std::make_unique<file_cache>()) {
  // The hook must run first: the execution character set it may choose is needed by the conversion
  // setup, and a failed conversion must already reach the hook's callback.
  if (hook)
    hook->apply(*this);
  cpp_setup_conversions(m_reader);
  const char *name = cpp_open_main_file(m_reader, m_tempfile->get_filename(), false);
  EXPECT_NE(name, nullptr);
}

// Draws one more token while m_implicitly_expect_EOF is set, so a test that leaves tokens unread
// fails here. EXPECT lets the teardown go on after a failure, and m_line_table, being a member,
// outlives the reader deleted in this body.
lexer_test::~lexer_test() {
  if (m_implicitly_expect_EOF) {
    const cpp_token *token = cpp_next_token_with_location(m_reader, nullptr);
    EXPECT_NE(token, nullptr);
    if (token)
      EXPECT_EQ(token->type, CPP_EOF);
  }
  m_file_cache.reset();
  m_tempfile.reset();
  cpp_finish_reader(m_reader, nullptr, nullptr);
  cpp_delete_reader(m_reader);
}

// A null token is recorded as a failure but still returned, so the caller is not stopped before
// using it.
const cpp_token *lexer_test::get_token() {
  const cpp_token *token = cpp_next_token_with_location(m_reader, nullptr);
  EXPECT_NE(token, nullptr);
  return token;
}

lexer_diagnostic_sink *lexer_diagnostic_sink::s_singleton = nullptr;

lexer_diagnostic_sink::lexer_diagnostic_sink() {
  wox_assert(s_singleton == nullptr);
  s_singleton = this;
}

lexer_diagnostic_sink::~lexer_diagnostic_sink() {
  s_singleton = nullptr;
}

// The sink must outlive TEST, whose destructor may lex once more: a diagnostic arriving after
// s_singleton is cleared would dereference null.
void lexer_diagnostic_sink::apply(lexer_test &test) {
  cpp_reader_callbacks(test.m_reader)->report_diagnostic = on_diagnostic;
}

bool lexer_diagnostic_sink::on_diagnostic(cpp_preprocessor *, int, int, rich_location *,
                                          const char *format, va_list *args) {
  // The arguments are valid only during this call, so the text is formatted now; the vector keeps
  // its own copy and the C buffer is freed.
  char *text = vasprintf_or_die(format, *args);
  s_singleton->m_diagnostics.emplace_back(text);
  std::free(text);
  return true;
}

ebcdic_execution_charset *ebcdic_execution_charset::s_singleton = nullptr;

ebcdic_execution_charset::ebcdic_execution_charset() {
  wox_assert(s_singleton == nullptr);
  s_singleton = this;
}

ebcdic_execution_charset::~ebcdic_execution_charset() {
  s_singleton = nullptr;
}

void ebcdic_execution_charset::apply(lexer_test &test) {
  cpp_reader_options(test.m_reader)->exec_charset = "IBM1047";
  cpp_reader_callbacks(test.m_reader)->report_diagnostic = on_diagnostic;
}

bool ebcdic_execution_charset::on_diagnostic(cpp_preprocessor *, int, int, rich_location *,
                                             const char *format, va_list *) {
  EXPECT_NE(s_singleton, nullptr);
  // Compares the raw format, not the expanded text, so the character set names do not matter.
  // Another message fails the test but is counted too.
  EXPECT_STREQ(format, "conversion from %s to %s not supported by iconv");
  if (s_singleton)
    s_singleton->m_num_iconv_errors++;
  return true;
}

void check_token_location(location_t loc, const char *file, int line, int start_column,
                          int finish_column) {
  EXPECT_STREQ(LOCATION_FILE(loc), file);
  EXPECT_EQ(LOCATION_LINE(loc), line);
  // File and line are checked for every location; from this limit upward columns are no longer
  // tracked, so the rest is skipped.
  if (get_pure_location(line_table, loc) >= LINE_MAP_MAX_LOCATION_WITH_COLS)
    return;
  const location_extent range = get_source_range_of_loc(line_table, loc);
  EXPECT_EQ(LOCATION_COLUMN(loc), start_column);
  EXPECT_EQ(LOCATION_COLUMN(range.m_start), start_column);
  EXPECT_EQ(LOCATION_COLUMN(range.m_finish), finish_column);
}

const char *column_limit_error(lexer_test &test, location_t loc) {
  // Starts with LOC as the only piece, which covers a string that was not concatenated.
  int count = 1;
  location_t *pieces = &loc;
  get_string_concatenation(&test.m_concats, loc, &count, &pieces);
  for (int i = 0; i < count; i++) {
    const location_extent range = get_source_range_of_loc(line_table, pieces[i]);
    // Macro locations are numbered down from the top of the range, so they would exceed the limit
    // without having run out of columns.
    if (linemap_location_in_macro_area_p(line_table, range.m_start))
      continue;
    if (range.m_start >= LINE_MAP_MAX_LOCATION_WITH_COLS)
      return "range starts after LINE_MAP_MAX_LOCATION_WITH_COLS";
    if (range.m_finish >= LINE_MAP_MAX_LOCATION_WITH_COLS)
      return "range ends after LINE_MAP_MAX_LOCATION_WITH_COLS";
  }
  return nullptr;
}

namespace {

const char *query(lexer_test &test, location_t loc, cpp_token_kind kind,
                  cpp_substring_range_list &ranges) {
  return get_substring_ranges_for_loc(test.m_reader, *test.m_file_cache, &test.m_concats, loc, kind,
                                      ranges);
}

} // namespace

void check_substring_error(lexer_test &test, location_t loc, cpp_token_kind kind,
                           const char *expected) {
  cpp_substring_range_list ranges;
  const char *error = query(test, loc, kind, ranges);
  const char *limit_error = column_limit_error(test, loc);
  EXPECT_STREQ(error, limit_error ? limit_error : expected);
}

void check_substring_count(lexer_test &test, location_t loc, int expected_count) {
  cpp_substring_range_list ranges;
  const char *error = query(test, loc, CPP_STRING, ranges);
  if (const char *limit_error = column_limit_error(test, loc)) {
    EXPECT_STREQ(error, limit_error);
    return;
  }
  EXPECT_EQ(error, nullptr) << error;
  EXPECT_EQ(int(ranges.count()), expected_count);
}

void check_substring_range(lexer_test &test, location_t loc, int index, int line, int start_column,
                           int finish_column) {
  cpp_substring_range_list ranges;
  const char *error = query(test, loc, CPP_STRING, ranges);
  if (const char *limit_error = column_limit_error(test, loc)) {
    EXPECT_STREQ(error, limit_error);
    return;
  }
  // The cast also catches a negative index: -1 becomes a huge unsigned value. With 6 ranges,
  // indexes 0 to 5 pass and 6 is an error.
  if (!error && unsigned(index) >= ranges.count())
    error = "char_idx out of range";
  // ASSERT returns from the function, which keeps the indexing below within bounds.
  ASSERT_EQ(error, nullptr) << error << " at byte " << index;
  const location_extent range = ranges[unsigned(index)];
  const expanded_location start = expand_location(range.m_start);
  const expanded_location finish = expand_location(range.m_finish);
  EXPECT_EQ(start.line, line) << "byte " << index;
  EXPECT_EQ(finish.line, line) << "byte " << index;
  // Each end is tested on its own, as one may lie below the limit and the other above it; the
  // lines were compared regardless.
  if (range.m_start < LINE_MAP_MAX_LOCATION_WITH_COLS)
    EXPECT_EQ(start.column, start_column) << "byte " << index;
  if (range.m_finish < LINE_MAP_MAX_LOCATION_WITH_COLS)
    EXPECT_EQ(finish.column, finish_column) << "byte " << index;
}
