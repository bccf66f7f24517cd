// The self-test framework: reporting, string checks, files and runners.
#include "selftest.h"

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <algorithm>

#include "portability/alloc-or-die.h"
#include "portability/cpu-time.h"
#include "portability/pex.h"
#include "portability/temp-files.h"
#include "pretty-print.h"
#include "selftest-checks.h"
#include "wox-assert.h"

namespace selftest {

// Keeps the count of passed checks, reports failures on standard error and gives tests their
// temporary files, file reading and quote settings. Checks end either in record_pass, which adds
// to selftest_pass_count, or in fail or fail_formatted, which do not return; the code after a
// failed test relies on that. A selftest_runner brackets a run: it notes the time when made, and
// finish prints the count and the time elapsed. The path in path_to_selftest_files must be set
// before locate_file is called.
int selftest_pass_count;
const char *path_to_selftest_files;

void record_pass(const selftest_location &, const char *) {
  ++selftest_pass_count;
}

// The test's own location is printed first, because report_assertion_failure is given the position
// of this function instead.
void fail(const selftest_location &loc, const char *description) {
  fprintf(stderr, "%s:%i: %s: FAIL: %s\n", loc.m_file, loc.m_line, loc.m_function, description);
  report_assertion_failure(__FILE__, __LINE__, __func__);
}

// A newline is added after the message, so a format that ends in one leaves a blank line. Text
// from a test must be passed as an argument, not as FORMAT, or its percent signs would be read as
// conversions.
void fail_formatted(const selftest_location &loc, const char *format, ...) {
  fprintf(stderr, "%s:%i: %s: FAIL: ", loc.m_file, loc.m_line, loc.m_function);
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  fputc('\n', stderr);
  report_assertion_failure(__FILE__, __LINE__, __func__);
}

namespace {

// Shows how two texts differ as a unified diff on standard output; what the
// diff run itself reports is of no interest, the check fails either way.
void show_diff(const selftest_location &loc, const char *text1, const char *text2) {
  written_temp_file file1(loc, ".txt", text1);
  written_temp_file file2(loc, ".txt", text2);
  char *args[] = {const_cast<char *>("diff"), const_cast<char *>("-up"),
                  const_cast<char *>(file1.get_filename()),
                  const_cast<char *>(file2.get_filename()), nullptr};
  int status, error_number;
  pex_run_one_program(PEX_FINAL_STAGE | PEX_PATH_LOOKUP, "diff", args, "selftest", nullptr, nullptr,
                      &status, &error_number);
}

} // namespace

void check_strings_equal(const selftest_location &loc, const char *description1,
                         const char *description2, const char *value1, const char *value2) {
  if (value1 && value2) {
    if (strcmp(value1, value2) == 0) {
      record_pass(loc, "ASSERT_STREQ");
      return;
    }
    // The diff comes first because fail_formatted ends the process. By then show_diff has
    // returned, and its destructors have removed the two temporary files.
    show_diff(loc, value1, value2);
    fail_formatted(loc, "ASSERT_STREQ (%s, %s)\n val1=\"%s\"\n val2=\"%s\"\n", description1,
                   description2, value1, value2);
  }
  // From here at least one value is null, so a non-null value1 means that value2 is the null one.
  if (value1)
    fail_formatted(loc, "ASSERT_STREQ (%s, %s) val1=\"%s\" val2=NULL", description1, description2,
                   value1);
  if (value2)
    fail_formatted(loc, "ASSERT_STREQ (%s, %s) val1=NULL val2=\"%s\"", description1, description2,
                   value2);
  fail_formatted(loc, "ASSERT_STREQ (%s, %s) val1=NULL val2=NULL", description1, description2);
}

void check_string_contains(const selftest_location &loc, const char *haystack_description,
                           const char *needle_description, const char *haystack,
                           const char *needle) {
  if (!haystack)
    fail_formatted(loc, "ASSERT_STR_CONTAINS (%s, %s) haystack=NULL", haystack_description,
                   needle_description);
  if (!needle)
    fail_formatted(loc, "ASSERT_STR_CONTAINS (%s, %s) haystack=\"%s\" needle=NULL",
                   haystack_description, needle_description, haystack);
  // An empty needle is found in any haystack and passes.
  if (!strstr(haystack, needle))
    fail_formatted(loc, "ASSERT_STR_CONTAINS (%s, %s) haystack=\"%s\" needle=\"%s\"",
                   haystack_description, needle_description, haystack, needle);
  record_pass(loc, "ASSERT_STR_CONTAINS");
}

void check_string_startswith(const selftest_location &loc, const char *str_description,
                             const char *prefix_description, const char *str, const char *prefix) {
  if (!str)
    fail_formatted(loc, "ASSERT_STR_STARTSWITH (%s, %s) str=NULL", str_description,
                   prefix_description);
  if (!prefix)
    fail_formatted(loc, "ASSERT_STR_STARTSWITH (%s, %s) str=\"%s\" prefix=NULL", str_description,
                   prefix_description, str);
  // Only the prefix's length is compared: "foobar" against "foo" looks at three characters and
  // passes. A shorter "fo" fails at its terminator, and an empty prefix passes.
  if (strncmp(str, prefix, strlen(prefix)) != 0)
    fail_formatted(loc, "ASSERT_STR_STARTSWITH (%s, %s) str=\"%s\" prefix=\"%s\"", str_description,
                   prefix_description, str, prefix);
  record_pass(loc, "ASSERT_STR_STARTSWITH");
}

// Temporary files.

named_temp_file::named_temp_file(const selftest_location &loc, const char *suffix) {
  m_filename = create_temp_file(suffix);
  ASSERT_NE_AT(loc, m_filename, NULL);
}

named_temp_file::~named_temp_file() {
  unlink(m_filename);
  // The callback is optional and is handed the name, so it must run before the name is freed.
  if (m_evict)
    m_evict(m_file_cache, m_filename);
  free(m_filename);
}

namespace {

void write_temp_file(const selftest_location &loc, const char *filename, const char *bytes,
                     size_t count) {
  FILE *out = fopen(filename, "w");
  if (!out)
    fail_formatted(loc, "unable to open tempfile: %s", filename);
  fwrite(bytes, 1, count, out);
  fclose(out);
}

} // namespace

written_temp_file::written_temp_file(const selftest_location &loc, const char *suffix,
                                     const char *content)
    : named_temp_file(loc, suffix) {
  // The base constructor has already created the file, so its name is ready here. CONTENT must be
  // a terminated string; the terminator is not written.
  write_temp_file(loc, get_filename(), content, strlen(content));
}

written_temp_file::written_temp_file(const selftest_location &loc, const char *suffix,
                                     const char *bytes, size_t count)
    : named_temp_file(loc, suffix) {
  write_temp_file(loc, get_filename(), bytes, count);
}

char *read_file(const selftest_location &loc, const char *path) {
  FILE *in = fopen(path, "r");
  if (!in)
    fail_formatted(loc, "unable to open file: %s", path);

  char *result = nullptr;
  size_t total = 0, allocated = 0;
  char chunk[4096];
  size_t count;
  while ((count = fread(chunk, 1, sizeof chunk, in)) > 0) {
    // The extra byte keeps room for the final terminator. For 10000 bytes, read as 4096, 4096 and
    // 1808, the buffer grows to 4097, then 8194 (twice 4097, above the 8193 needed), then 16388.
    size_t needed = total + count + 1;
    if (needed > allocated) {
      allocated = allocated == 0 ? needed : std::max(2 * allocated, needed);
      result = (char *)realloc_or_die(result, allocated);
    }
    memcpy(result + total, chunk, count);
    total += count;
  }
  if (ferror(in)) {
    // Saved at once, since fclose and free may change errno.
    int error_number = errno;
    fclose(in);
    free(result);
    fail_formatted(loc, "error reading from %s: %s", path, errno_message(error_number));
  }
  fclose(in);
  // An empty file reads as empty text.
  if (!result)
    result = (char *)malloc_or_die(1);
  result[total] = '\0';
  return result;
}

char *locate_file(const char *name) {
  // A failure here is reported at this line, not at the caller's.
  ASSERT_NE_AT(SELFTEST_LOCATION, NULL, path_to_selftest_files);
  return asprintf_or_die("%s/%s", path_to_selftest_files, name);
}

// Quotes and runners.

auto_ascii_quotes::auto_ascii_quotes()
    : m_saved_open_quote(quote_open_text), m_saved_close_quote(quote_close_text) {
  quote_open_text = "`";
  quote_close_text = "'";
}

// Nested objects are destroyed in reverse order, so the outermost one puts back the original
// quotes.
auto_ascii_quotes::~auto_ascii_quotes() {
  quote_open_text = m_saved_open_quote;
  quote_close_text = m_saved_close_quote;
}

selftest_runner::selftest_runner(const char *name)
    : m_name(name), m_start_time(cpu_time_microseconds()) {}

// Splits microseconds into seconds and a six-digit fraction: 2000042 prints as 2.000042, the
// padding keeping the zeros. The count is the global total, which the runner does not reset, and
// the name given to the constructor must still be valid here.
void selftest_runner::finish() {
  int64_t elapsed = cpu_time_microseconds() - m_start_time;
  fprintf(stderr, "%s: %i pass(es) in %" PRId64 ".%06" PRId64 " seconds\n", m_name,
          selftest_pass_count, elapsed / 1000000, elapsed % 1000000);
}

} // namespace selftest
