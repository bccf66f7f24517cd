/*
 * Runs the self-test helpers under GoogleTest and judges them from outside. Passing checks show in
 * selftest_pass_count, which is read before and after because it keeps running from test to test
 * within a process. Failing checks end the process, so they run in death-test children whose
 * standard error is matched against the expected message. What a child changes is lost with it,
 * while globals set in the parent are inherited by later children.
 */
#include "selftest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "json.h"
#include "pretty-print.h"
#include "selftest_checks_sample.h"
#include "xml.h"

namespace {

using selftest::selftest_location;

const selftest_location here{"foo.c", 42, "bar"};

bool file_exists(const char *path) {
  struct stat st;
  return stat(path, &st) == 0;
}

// Each of the eight macros in run_passing_checks must count once, and the direct call makes nine;
// a check counted twice would show in the difference.
TEST(Selftest, PassingChecksCount) {
  int before = selftest::selftest_pass_count;
  selftest_sample::run_passing_checks();
  EXPECT_EQ(selftest::selftest_pass_count, before + 8);
  selftest::check_string_startswith(here, "str", "prefix", "foo bar", "foo");
  EXPECT_EQ(selftest::selftest_pass_count, before + 9);
}

// The patterns are regular expressions, hence the escaped dots and parentheses. The macro's line
// number is matched as digits only, so lines may move in the sample file.
TEST(SelftestDeathTest, FailureReportsWhereAndEnds) {
  EXPECT_DEATH(selftest::fail(here, "X"), "^foo\\.c:42: bar: FAIL: X\n");
  EXPECT_DEATH(selftest::fail_formatted(here, "%s=%i", "n", 3), "^foo\\.c:42: bar: FAIL: n=3\n");
  EXPECT_DEATH(selftest_sample::run_failing_check(),
               "selftest_checks_sample\\.cc:[0-9]+: run_failing_check: FAIL: "
               "ASSERT_EQ \\(\\(1\\), \\(2\\)\\)\n");
}

TEST(SelftestDeathTest, StringCheckMessages) {
  // Two nulls are a failure too, not a match.
  EXPECT_DEATH(selftest::check_strings_equal(here, "a", "b", nullptr, nullptr),
               "FAIL: ASSERT_STREQ \\(a, b\\) val1=NULL val2=NULL\n");
  EXPECT_DEATH(selftest::check_strings_equal(here, "a", "b", nullptr, "y"),
               "FAIL: ASSERT_STREQ \\(a, b\\) val1=NULL val2=\"y\"\n");
  EXPECT_DEATH(selftest::check_strings_equal(here, "a", "b", "x", nullptr),
               "FAIL: ASSERT_STREQ \\(a, b\\) val1=\"x\" val2=NULL\n");
  EXPECT_DEATH(selftest::check_string_contains(here, "h", "n", nullptr, "x"),
               "FAIL: ASSERT_STR_CONTAINS \\(h, n\\) haystack=NULL\n");
  EXPECT_DEATH(selftest::check_string_contains(here, "h", "n", "abc", nullptr),
               "FAIL: ASSERT_STR_CONTAINS \\(h, n\\) haystack=\"abc\" needle=NULL\n");
  EXPECT_DEATH(selftest::check_string_contains(here, "h", "n", "abc", "d"),
               "FAIL: ASSERT_STR_CONTAINS \\(h, n\\) haystack=\"abc\" needle=\"d\"\n");
  EXPECT_DEATH(selftest::check_string_startswith(here, "s", "p", nullptr, "x"),
               "FAIL: ASSERT_STR_STARTSWITH \\(s, p\\) str=NULL\n");
  EXPECT_DEATH(selftest::check_string_startswith(here, "s", "p", "abc", nullptr),
               "FAIL: ASSERT_STR_STARTSWITH \\(s, p\\) str=\"abc\" prefix=NULL\n");
  // "abc" holds "b" but does not begin with it, so a plain substring search would not fail here.
  EXPECT_DEATH(selftest::check_string_startswith(here, "s", "p", "abc", "b"),
               "FAIL: ASSERT_STR_STARTSWITH \\(s, p\\) str=\"abc\" prefix=\"b\"\n");
}

// A mismatch is shown as a unified diff of two temporary files, which are
// gone by the time the check fails.
TEST(SelftestDeathTest, MismatchRunsDiff) {
  // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
  // pointer to a literal.
  char scratch[] = "/tmp/selftest-diff-XXXXXX";
  ASSERT_NE(mkdtemp(scratch), nullptr);
  std::string tmpdir = std::string(scratch) + "/tmp";
  // The captured output sits beside tmpdir and not in it, so that it is not counted among the
  // leftovers below.
  std::string output = std::string(scratch) + "/stdout";
  ASSERT_EQ(mkdir(tmpdir.c_str(), 0700), 0);
  // The block runs in the child: TMPDIR and stdout change there only, and this process reads the
  // diff from the output file afterwards.
  EXPECT_DEATH(
      {
        setenv("TMPDIR", tmpdir.c_str(), 1);
        if (!freopen(output.c_str(), "w", stdout))
          abort();
        selftest_sample::run_failing_streq("first\ncommon\n", "second\ncommon\n");
      },
      "FAIL: ASSERT_STREQ \\(\\(a\\), \\(b\\)\\)\n val1=\"first\ncommon\n\"\n "
      "val2=\"second\ncommon\n\"\n");

  FILE *f = fopen(output.c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::string diff;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, f))
    diff += buffer;
  fclose(f);
  // The leading newline asks for header text above the hunk. Both texts have two lines, hence -1,2
  // +1,2: the first differs and "common" stays as context.
  EXPECT_NE(diff.find("\n@@ -1,2 +1,2 @@\n-first\n+second\n common\n"), std::string::npos) << diff;
  EXPECT_NE(diff.find(".txt"), std::string::npos) << diff;

  DIR *dir = opendir(tmpdir.c_str());
  ASSERT_NE(dir, nullptr);
  int entries = 0;
  while (dirent *entry = readdir(dir))
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
      ++entries;
  closedir(dir);
  EXPECT_EQ(entries, 0);
  // rmdir takes only empty directories, so the contents go first and scratch last.
  remove(output.c_str());
  rmdir(tmpdir.c_str());
  rmdir(scratch);
}

TEST(SelftestFiles, NamedTempFileIsRemoved) {
  std::string name;
  {
    selftest::named_temp_file file(here, ".txt");
    name = file.get_filename();
    // With a shorter name size() - 4 would wrap round and substr would throw, so a failure here
    // must leave the test.
    ASSERT_GE(name.size(), 4u);
    EXPECT_EQ(name.substr(name.size() - 4), ".txt");
    // Makes sure a file exists under this name, so that its absence after the block proves a
    // removal and not just an unused name.
    FILE *out = fopen(file.get_filename(), "w");
    EXPECT_NE(out, nullptr);
    if (out)
      fclose(out);
  }
  EXPECT_FALSE(file_exists(name.c_str()));
}

TEST(SelftestFiles, WrittenFileReadsBack) {
  selftest::written_temp_file file(here, "test1.s", "\tjmp\t.L2\n");
  char *text = selftest::read_file(here, file.get_filename());
  EXPECT_STREQ(text, "\tjmp\t.L2\n");
  free(text);

  selftest::written_temp_file empty(here, ".txt", "");
  text = selftest::read_file(here, empty.get_filename());
  EXPECT_STREQ(text, "");
  free(text);

  // Bytes with a NUL, and text long enough to need several chunks.
  std::string big(10000, 'x');
  // The NUL at index 5 would cut a C-string comparison short, so the size is passed when writing
  // and all 10000 bytes are compared. The byte after them must be a terminator.
  big[5] = '\0';
  selftest::written_temp_file bytes(here, ".bin", big.data(), big.size());
  text = selftest::read_file(here, bytes.get_filename());
  EXPECT_EQ(std::string(text, big.size()), big);
  EXPECT_EQ(text[big.size()], '\0');
  free(text);
}

TEST(SelftestFiles, LocateFile) {
  // locate_file joins this global and the name with a slash; the caller frees the path it returns.
  selftest::path_to_selftest_files = WOX_TEST_SOURCE_DIR "/selftest-files";
  char *path = selftest::locate_file("example.txt");
  EXPECT_STREQ(path, WOX_TEST_SOURCE_DIR "/selftest-files/example.txt");
  char *text = selftest::read_file(here, path);
  EXPECT_STREQ(text, "example of a selftest file\n");
  free(text);
  free(path);
}

TEST(SelftestFilesDeathTest, Failures) {
  EXPECT_DEATH(selftest::read_file(here, "/nonexistent/file"),
               "foo\\.c:42: bar: FAIL: unable to open file: /nonexistent/file\n");
  // The root directory can be opened but not read as a file, which reaches the second of the two
  // error messages.
  EXPECT_DEATH(selftest::read_file(here, "/"), "FAIL: error reading from /: ");
  // Stays null in this process after the test, so a test that needs the path must set it itself,
  // as LocateFile does.
  selftest::path_to_selftest_files = nullptr;
  EXPECT_DEATH(selftest::locate_file("x"), "FAIL: ASSERT_NE \\(NULL, path_to_selftest_files\\)\n");
}

TEST(SelftestJson, ShapeChecks) {
  json::object obj;
  obj.set("child", new json::object);
  obj.set("list", new json::array);
  obj.set_string("name", "value");
  obj.set_integer("count", 3);
  int before = selftest::selftest_pass_count;
  // The require functions return the node held in obj itself, so pointers are compared and not
  // contents.
  EXPECT_EQ(selftest::require_json_object(here, &obj), &obj);
  EXPECT_EQ(selftest::require_json_object_property(here, &obj, "child"), obj.get("child"));
  EXPECT_EQ(selftest::require_json_array_property(here, &obj, "list"), obj.get("list"));
  EXPECT_EQ(selftest::require_json_string_property(here, &obj, "name"), obj.get("name"));
  selftest::check_json_integer_property(here, &obj, "count", 3);
  selftest::check_json_string_property(here, &obj, "name", "value");
  EXPECT_GT(selftest::selftest_pass_count, before);

  json::array arr;
  EXPECT_DEATH(selftest::require_json_object(here, nullptr),
               "FAIL: ASSERT_NE \\(value, nullptr\\)\n");
  EXPECT_DEATH(selftest::require_json_object(here, &arr),
               "FAIL: ASSERT_EQ \\(value->get_kind \\(\\), json::JSON_OBJECT\\)\n");
  // An absent property fails the null check, before its kind is asked for; the cases below have
  // one of the wrong kind or value.
  EXPECT_DEATH(selftest::require_json_property(here, &obj, "missing"),
               "FAIL: ASSERT_NE \\(property_value, nullptr\\)\n");
  EXPECT_DEATH(selftest::require_json_array_property(here, &obj, "child"),
               "FAIL: ASSERT_EQ \\(property_value->get_kind \\(\\), json::JSON_ARRAY\\)\n");
  EXPECT_DEATH(selftest::require_json_string_property(here, &obj, "count"),
               "FAIL: ASSERT_EQ \\(property_value->get_kind \\(\\), json::JSON_STRING\\)\n");
  EXPECT_DEATH(selftest::check_json_integer_property(here, &obj, "name", 3),
               "FAIL: ASSERT_EQ \\(property_value->get_kind \\(\\), json::JSON_INTEGER\\)\n");
  EXPECT_DEATH(selftest::check_json_integer_property(here, &obj, "count", 4),
               "FAIL: ASSERT_EQ \\(expected_value, actual_value\\)\n");
  EXPECT_DEATH(selftest::check_json_string_property(here, &obj, "name", "other"),
               "FAIL: ASSERT_STREQ \\(expected_value, str->get_string \\(\\)\\)");
}

TEST(SelftestJson, EqualityChecks) {
  json::object a, b;
  a.set_string("foo", "bar");
  b.set_string("foo", "bar");
  json::literal t(true), n(json::JSON_NULL);
  int before = selftest::selftest_pass_count;
  selftest::check_json_equal(here, "ASSERT_JSON_EQ", a, b);
  selftest::check_json_not_equal(here, "ASSERT_JSON_NE", t, n);
  // The inequality's check of the reverse direction counts as a pass too.
  EXPECT_EQ(selftest::selftest_pass_count, before + 3);

  // Both values are printed ahead of the location line. The expected 0 means equal, and -2 is the
  // result for true against null.
  EXPECT_DEATH(selftest::check_json_equal(here, "ASSERT_JSON_EQ", t, n),
               "val_a: true\nval_b: null\nfoo\\.c:42: bar: FAIL: ASSERT_JSON_EQ: failed JSON "
               "comparison: expected: 0 got: -2\n");
  EXPECT_DEATH(selftest::check_json_not_equal(here, "ASSERT_JSON_NE", a, b),
               "val_a: \\{\"foo\": \"bar\"\\}\nval_b: \\{\"foo\": \"bar\"\\}\n.*FAIL: "
               "ASSERT_JSON_NE: failed JSON comparison: expected: non-zero got: 0\n");
}

TEST(SelftestXml, PrintCheck) {
  xml::element e("e", false);
  e.set_attr("k", "v");
  int before = selftest::selftest_pass_count;
  selftest::check_xml_print(here, e, "<e k=\"v\"/>\n");
  EXPECT_EQ(selftest::selftest_pass_count, before + 1);
  // A failed string check writes its diff to stdout, as MismatchRunsDiff shows; the child discards
  // it, since only standard error is matched.
  EXPECT_DEATH(
      {
        if (!freopen("/dev/null", "w", stdout))
          abort();
        selftest::check_xml_print(here, e, "<e/>\n");
      },
      "FAIL: ASSERT_STREQ \\(expected, pp_formatted_text \\(&pp\\)\\)");
}

TEST(Selftest, AsciiQuotesAreRestored) {
  // The pointers are kept so that the last two checks compare identity and not text: the guard
  // must put back the very same ones.
  const char *open = quote_open_text, *close = quote_close_text;
  {
    selftest::auto_ascii_quotes guard;
    EXPECT_STREQ(quote_open_text, "`");
    EXPECT_STREQ(quote_close_text, "'");
  }
  EXPECT_EQ(quote_open_text, open);
  EXPECT_EQ(quote_close_text, close);
}

TEST(Selftest, RunnerReportsPasses) {
  selftest::selftest_runner runner("wox-selftest");
  selftest_sample::run_passing_checks();
  // Capturing spans finish alone, so it holds just the summary line. Count and time vary between
  // runs and are matched by form, with exactly six decimals.
  testing::internal::CaptureStderr();
  runner.finish();
  std::string line = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(testing::internal::RE::FullMatch(
      line, testing::internal::RE("wox-selftest: [0-9]+ pass\\(es\\) in [0-9]+\\.[0-9]{6} "
                                  "seconds\n")))
      << line;
}

} // namespace
