// Column units, location texts and the small shared formatting helpers.
#include "diagnostics/file-cache.h"
#include "diagnostics/location-text.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

using namespace diagnostics;

namespace {

// Checks how a file, line and column become the text in front of a diagnostic, from the column
// conversion up to the finished "file:line:column:" string. The tests build an expanded location,
// pass it through a converter that fixes unit, origin and tab width, and compare the result. Tests
// that need display columns first put their source line into the fixture's file cache, so no file
// on disk is read for them. The last tests cover the helpers for line and column suffixes, digit
// counts and heap-formatted strings.
expanded_location at(const char *file, int line, int column) {
  return {file, line, column, nullptr, false};
}

std::string location_text(const column_converter &converter, const expanded_location &exploc,
                          bool show_column = true, bool colorize = false) {
  maybe_owned_text text = format_location_text(converter, exploc, show_column, colorize);
  EXPECT_TRUE(text.is_owned());
  // The returned string is a copy, made before the local text and the buffer it owns are
  // destroyed.
  return text.get();
}

class location_text_test : public ::testing::Test {
protected:
  // progname is a global, so it is set for each test of this fixture and emptied again afterwards.
  void SetUp() override { progname = "PROGNAME"; }
  void TearDown() override { progname = ""; }

  // GoogleTest builds a new fixture for each test, so lines buffered by one test are not seen by
  // the next.
  file_cache m_cache;
};

TEST_F(location_text_test, byte_columns_by_origin) {
  struct row {
    int origin;
    int line;
    int column;
    bool show_column;
    const char *expected;
  };
  const row rows[] = {
      {1, 42, 10, true, "foo.c:42:10:"},
      {0, 42, 10, true, "foo.c:42:9:"},
      {1001, 42, 10, true, "foo.c:42:1010:"},
      {1, 42, 0, true, "foo.c:42:"},
      {1, 0, 10, true, "foo.c:"},
      {1, 42, 10, false, "foo.c:42:"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.expected);
    const column_converter converter(&m_cache, column_unit::byte, r.origin, 8);
    EXPECT_EQ(location_text(converter, at("foo.c", r.line, r.column), r.show_column), r.expected);
  }
}

TEST_F(location_text_test, program_name_and_builtin_file) {
  const column_converter converter(&m_cache, column_unit::byte, 1, 8);
  EXPECT_EQ(location_text(converter, at(nullptr, 0, 0)), "PROGNAME:");
  EXPECT_EQ(location_text(converter, at("<built-in>", 42, 10)), "<built-in>:");
}

TEST_F(location_text_test, display_columns_of_utf8_line) {
  // "smile " and U+1F602, a double-width character of four bytes: ten bytes
  // with the newline, eight display columns.
  static const char line[] = "smile \xf0\x9f\x98\x82\n";
  // The length leaves out the terminating NUL that sizeof counts.
  m_cache.add_buffered_content("smile.c", line, sizeof line - 1);
  struct row {
    column_unit unit;
    int origin;
    int expected_column;
  };
  // Byte 10 is the last of the character's four bytes, 7 to 10. Six columns for "smile " plus two
  // for the wide character give display column 8, or 7 when counting from zero.
  const row rows[] = {{column_unit::byte, 1, 10},
                      {column_unit::byte, 0, 9},
                      {column_unit::display, 1, 8},
                      {column_unit::display, 0, 7}};
  for (const row &r : rows) {
    const column_converter converter(&m_cache, r.unit, r.origin, 8);
    EXPECT_EQ(converter.converted_column(at("smile.c", 1, 10)), r.expected_column);
    EXPECT_EQ(location_text(converter, at("smile.c", 1, 10)),
              "smile.c:1:" + std::to_string(r.expected_column) + ":");
  }
}

// A location on a tab names the tab's first display column, as one on a
// wide character names its first; the character after it starts at the
// tab stop.
TEST_F(location_text_test, display_columns_of_tabs) {
  static const char line[] = "a\tb\t\xe4\xb8\xad\tc\n";
  m_cache.add_buffered_content("tab.c", line, sizeof line - 1);
  struct row {
    int column, origin, expected_column;
  };
  // With stops every 8 columns, the tab at byte 2 is column 2 and "b" starts at 9. The three-byte
  // character at byte 5 fills columns 17 and 18, so the tab at byte 8 is column 19 and "c" is 25.
  // Byte 12 lies three past "c" and still converts, one column per byte, to 28.
  const row rows[] = {{1, 1, 1}, {2, 1, 2}, {3, 1, 9}, {4, 1, 10}, {4, 0, 9},
                      {5, 1, 17}, {8, 1, 19}, {9, 1, 25}, {12, 1, 28}};
  for (const row &r : rows) {
    SCOPED_TRACE(r.column);
    const column_converter converter(&m_cache, column_unit::display, r.origin, 8);
    EXPECT_EQ(converter.converted_column(at("tab.c", 1, r.column)), r.expected_column);
  }
  const column_converter four(&m_cache, column_unit::display, 1, 4);
  // With tab width 4, "b" moves to column 5, so the tab after it is column 6 instead of 10.
  EXPECT_EQ(location_text(four, at("tab.c", 1, 4)), "tab.c:1:6:");
}

TEST_F(location_text_test, no_column_converts_to_minus_one) {
  // Zero and negative columns both mean that there is no column, in either unit. The result -1 is
  // also a column that maybe_line_and_column leaves out.
  EXPECT_EQ(convert_column_unit(column_unit::byte, 1, 8, &m_cache, at("foo.c", 1, 0)), -1);
  EXPECT_EQ(convert_column_unit(column_unit::display, 1, 8, &m_cache, at("foo.c", 1, -3)), -1);
}

TEST_F(location_text_test, colorized_text_wraps_in_locus_color) {
  // Without a colour dictionary the sequences are empty, so only the stop
  // sequence shows that colouring was asked for.
  const column_converter converter(&m_cache, column_unit::byte, 1, 8);
  const std::string text = location_text(converter, at("foo.c", 3, 4), true, true);
  EXPECT_NE(text.find("foo.c:3:4:"), std::string::npos);
  // The two stop sequences are three characters each, hence the six.
  EXPECT_EQ(text.substr(text.size() - 6), "\33[m\33[K");
}

TEST(maybe_line_and_column_test, forms_and_extremes) {
  EXPECT_STREQ(maybe_line_and_column(42, 10), ":42:10");
  EXPECT_STREQ(maybe_line_and_column(42, -1), ":42");
  EXPECT_STREQ(maybe_line_and_column(0, 10), "");
  EXPECT_STREQ(maybe_line_and_column(42, 0), ":42:0");
  EXPECT_STREQ(maybe_line_and_column(INT_MAX, INT_MAX), ":2147483647:2147483647");
  EXPECT_STREQ(maybe_line_and_column(INT_MIN, INT_MIN), ":-2147483648");
  EXPECT_STREQ(maybe_line_and_column(INT_MIN, INT_MAX), ":-2147483648:2147483647");
}

TEST(num_digits_test, powers_of_ten) {
  EXPECT_EQ(num_digits(0), 1);
  EXPECT_EQ(num_digits(9), 1);
  uint64_t low = 10;
  // Each pass checks the smallest and largest number of that many digits, such as 10 and 99. The
  // loop ends at 19 because the largest 20-digit number does not fit in 64 bits; UINT64_MAX covers
  // that length.
  for (int digits = 2; digits <= 19; digits++, low *= 10) {
    EXPECT_EQ(num_digits(low), digits);
    EXPECT_EQ(num_digits(low * 10 - 1), digits);
  }
  EXPECT_EQ(num_digits(UINT64_MAX), 20);
}

TEST(format_message_string_test, formats_on_the_heap) {
  char *text = format_message_string("%s:%d%c", "a", 42, '!');
  EXPECT_STREQ(text, "a:42!");
  // The caller owns the returned buffer and releases it with free, not delete.
  free(text);
}

} // namespace
