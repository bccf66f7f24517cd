// The layout's rules on their own: span order, range geometry, widths under
// the escape policies, trailing blanks, the horizontal scroll, nearby
// locations, and the consolidation of fix-it corrections.
#include "diagnostics/source-printing-fixits.h"
#include "source-printing-test-support.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using diagnostics::column_range;
using diagnostics::CU_BYTES;
using diagnostics::CU_DISPLAY_COLS;
using diagnostics::layout_range;
using diagnostics::line_span;

// Spans order by first line, then by last line, which is why {1, 3} sorts after {1, 1}. Only the
// sign of the result counts. The span at 4294967295 rules out a plain subtraction narrowed to int:
// 4294967295 - 1 would come out as -2 and sort the last line before the first.
TEST(SourceLayout, LineSpanComparator) {
  const line_span one = {1, 1}, one_to_three = {1, 3}, last = {4294967295u, 4294967295u};
  EXPECT_EQ(line_span::comparator(&one, &one), 0);
  EXPECT_EQ(line_span::comparator(&one_to_three, &one_to_three), 0);
  EXPECT_GT(line_span::comparator(&one_to_three, &one), 0);
  EXPECT_LT(line_span::comparator(&one, &one_to_three), 0);
  EXPECT_GT(line_span::comparator(&last, &one), 0);
  EXPECT_LT(line_span::comparator(&one, &last), 0);
}

// Builds a range whose caret is its start. Each column is given twice, as byte and as display
// column, so a test may ask in either unit and get the same answer.
layout_range make_range(linenum_type start_line, int start_col, linenum_type finish_line,
                        int finish_col) {
  return {{start_line, {start_col, start_col}},
          {finish_line, {finish_col, finish_col}},
          DISPLAY_WITH_CARET,
          {start_line, {start_col, start_col}},
          0,
          nullptr};
}

struct point_case {
  linenum_type line;
  int column;
  bool inside;
};

// Both ends of a range belong to it: on a single line, 22 and 38 are inside while 21 and 39 are
// outside.
TEST(SourceLayout, RangeContainsPoints) {
  const layout_range single = make_range(2, 22, 2, 38);
  for (const point_case &c : {point_case{2, 22, true},
                              {2, 23, true},
                              {2, 38, true},
                              {2, 21, false},
                              {2, 39, false},
                              {1, 1, false}})
    EXPECT_EQ(single.contains_point(c.line, c.column, CU_BYTES), c.inside)
        << c.line << ":" << c.column;
  EXPECT_FALSE(single.intersects_line_p(1));
  EXPECT_TRUE(single.intersects_line_p(2));
  EXPECT_FALSE(single.intersects_line_p(3));

  // Over several lines the start column limits only the first line and the finish column only the
  // last. So 3:15 is inside although 15 is greater than the finish column 8, and 5:7 is inside
  // although 7 is less than the start column 14.
  const layout_range multi = make_range(3, 14, 5, 8);
  for (const point_case &c : {point_case{3, 14, true},
                              {3, 15, true},
                              {5, 7, true},
                              {5, 8, true},
                              {3, 13, false},
                              {5, 9, false},
                              {6, 1, false},
                              {1, 1, false}})
    EXPECT_EQ(multi.contains_point(c.line, c.column, CU_DISPLAY_COLS), c.inside)
        << c.line << ":" << c.column;
  for (int column = 1; column <= 15; column++)
    EXPECT_TRUE(multi.contains_point(4, column, CU_BYTES));
  for (linenum_type line = 1; line <= 6; line++)
    EXPECT_EQ(multi.intersects_line_p(line), line >= 3 && line <= 5) << line;

  // A range that starts and finishes at one point still contains that one column.
  const layout_range point = make_range(7, 10, 7, 10);
  EXPECT_TRUE(point.contains_point(7, 10, CU_BYTES));
  EXPECT_FALSE(point.contains_point(7, 9, CU_BYTES));
  EXPECT_FALSE(point.contains_point(7, 11, CU_BYTES));
}

// Blanks, tabs and carriage returns are dropped from the end, down to a length of 0 for a line of
// nothing else. A newline is not dropped: "hello world\n" keeps all 12 bytes, so callers pass the
// line without its terminator if they want it trimmed.
TEST(SourceLayout, TrailingWhitespace) {
  const struct {
    const char *line;
    int kept;
  } cases[] = {{"", 0},
               {"hello world", 11},
               {"hello world     ", 11},
               {"hello world     \t\t  ", 11},
               {"hello world\r", 11},
               {" ", 0},
               {"\t", 0},
               {"\r", 0},
               {"hello world\n", 12}};
  for (const auto &c : cases)
    EXPECT_EQ(
        diagnostics::get_line_bytes_without_trailing_whitespace(c.line, int(std::strlen(c.line))),
        c.kept)
        << c.line;
}

// The widths of one character printed as it is, as <U+XXXX>, and as one <xx> for each byte. The
// two-byte "\xcf\x80" takes 1 column, 8 as <U+03C0>, and 8 as <cf><80>. A byte that cannot be
// decoded has no code point, so "\xff" is <ff>, 4 columns, under both escapes.
struct width_case {
  const char *bytes;
  int plain, unicode, escaped_bytes;
};

TEST(SourceLayout, CharacterWidthsUnderEscapes) {
  const width_case cases[] = {
      {"\xcf\x80", 1, 8, 8}, {"\xf0\x9f\x98\x82", 2, 9, 16},
      {"\xff", 1, 4, 4},     {"\xf4\x8f\xbf\xbf", 1, 10, 16},
      {"a", 1, 1, 1},        {"\x01", 1, 8, 4},
  };
  quoted_file f("x\n");
  rich_location richloc(line_table, f.at(1, 1));
  // A policy captures the settings at the time it is made. The three are therefore built in step
  // with the changes to richloc and m_escape_format, and the plain one must come before escaping
  // is switched on.
  const diagnostics::char_print_policy plain = diagnostics::make_char_policy(f.ctx, richloc);
  richloc.set_escape_on_output(true);
  // Format 0 escapes by code point and format 1 by byte, as the expected widths show.
  f.ctx.m_escape_format = 0;
  const diagnostics::char_print_policy unicode = diagnostics::make_char_policy(f.ctx, richloc);
  f.ctx.m_escape_format = 1;
  const diagnostics::char_print_policy bytes = diagnostics::make_char_policy(f.ctx, richloc);
  for (const width_case &c : cases) {
    const int length = int(std::strlen(c.bytes));
    EXPECT_EQ(cpp_display_width(c.bytes, length, plain), c.plain) << c.bytes;
    EXPECT_EQ(cpp_display_width(c.bytes, length, unicode), c.unicode) << c.bytes;
    EXPECT_EQ(cpp_display_width(c.bytes, length, bytes), c.escaped_bytes) << c.bytes;
  }
  // Spells out the 10 expected in the table for the widest code point escape.
  EXPECT_EQ(int(std::strlen("<U+10FFFF>")), 10);
}

// A 199-byte line of 195 display columns whose bytes 102 to 109 are two
// emoji (display columns 102 to 105).
std::string long_emoji_line() {
  std::string line(101, ' ');
  for (int i = 0; i < 101; i++)
    line[i] = char('a' + i % 26);
  // Each emoji has 4 bytes and 2 columns, so from here on byte columns run 4 ahead of display
  // columns: byte 199 is column 195.
  line += "\xf0\x9f\x98\x82\xf0\x9f\x98\x82";
  line += " is a pair of emojis that occupies 8 bytes and 4 display columns, starting at column "
          "#102.";
  return line;
}

// The caret is given as a byte column, while the expected offset counts display columns.
struct offset_case {
  int caret_byte;
  int max_width;
  int expected_offset;
};

// The line needs 195 columns and the margin 7, so a width of 202 shows all of it and 201 is the
// first that must scroll. With the caret on the last column, each column taken from the width adds
// one to the offset: 1, 2, 3 for 201, 200, 199.
TEST(SourceLayout, HorizontalOffset) {
  const std::string line = long_emoji_line();
  ASSERT_EQ(line.size(), 199u);
  quoted_file f(line + "\n");
  f.options().show_line_numbers = true;
  f.options().min_margin_width = 5; // line-number width 4, left margin 7
  // Several cases give no scroll: a width of 0 sets no limit, caret bytes 0 and 200 lie off the
  // line, and a width of 10 leaves too little room beside the margin of 7. In the last case the
  // caret falls on column 102 + 7 - 95 = 14 of 24, which keeps ten columns of source to its right.
  std::vector<offset_case> cases = {{102, 0, 0},   {0, 24, 0},    {200, 24, 0},
                                    {102, 202, 0}, {102, 10, 0},  {199, 201, 1},
                                    {199, 200, 2}, {199, 199, 3}, {102, 24, 95}};
  // Byte 189 is display column 185, with exactly ten columns after it. From there to the end of
  // the line the offset stays at 178: the caret moves right inside the window instead of scrolling
  // it further, since there is no more source to reveal.
  for (int byte = 189; byte <= 199; byte++)
    cases.push_back({byte, 24, 178});
  for (const offset_case &c : cases) {
    f.options().max_width = c.max_width;
    rich_location richloc(line_table, f.at(1, c.caret_byte));
    diagnostics::source_layout layout(diagnostics::source_quoting_policy(f.ctx), richloc, nullptr);
    EXPECT_EQ(layout.get_linenum_width(), 4);
    EXPECT_EQ(layout.get_x_offset_display(), c.expected_offset)
        << c.caret_byte << " " << c.max_width;
  }
  // A margin that leaves no room for the source.
  f.options().min_margin_width = 98;
  // The line-number width is one less than the margin setting, 97, and the " | " after it brings
  // the left margin to 100, the whole width. Scrolling could show nothing, so the offset stays 0.
  f.options().max_width = 100;
  rich_location richloc(line_table, f.at(1, 102));
  diagnostics::source_layout layout(diagnostics::source_quoting_policy(f.ctx), richloc, nullptr);
  EXPECT_EQ(layout.get_x_offset_display(), 0);
}

// A margin set past its bound (the option refuses such values; a client
// may still store one) is taken at the bound: the margin arithmetic does
// not overflow and the rows stay narrow.
TEST(SourceLayout, MarginBeyondItsBound) {
  quoted_file f("foo = bar.field;\n");
  f.options().show_line_numbers = true;
  f.options().max_width = INT_MAX;
  // 101 is the first value past the bound and INT_MAX the one where adding to the margin would
  // overflow. Both give the width of a setting of 100, which is 99.
  for (const int margin : {101, INT_MAX}) {
    f.options().min_margin_width = margin;
    rich_location richloc(line_table, f.at(1, 7));
    diagnostics::source_layout layout(diagnostics::source_quoting_policy(f.ctx), richloc, nullptr);
    // Stop before quoting with a margin that would fill memory.
    ASSERT_EQ(layout.get_linenum_width(), 99) << margin;
    EXPECT_EQ(layout.get_x_offset_display(), 0) << margin;
  }
  // The margin alone is now wider than the limit, so the line is printed without scrolling and in
  // full. The number is right-aligned in its 99 columns, 98 blanks and the digit, and the caret
  // row has 99 blanks there.
  f.options().max_width = 20;
  rich_location richloc(line_table, f.at(1, 7));
  EXPECT_EQ(f.quote(richloc), std::string(98, ' ') + "1 | foo = bar.field;\n" +
                                  std::string(99, ' ') + " |       ^\n");
}

TEST(SourceLayout, AddLocationIfNearby) {
  quoted_file f("foo = bar.field;\nline 2\nline 3\n");
  rich_location richloc(line_table, f.at(1, 1));
  EXPECT_TRUE(richloc.add_location_if_nearby(f.ctx, f.range(1, 7, 7, 9)));
  EXPECT_EQ(richloc.get_num_locations(), 2u);
  EXPECT_EQ(f.quote(richloc), " foo = bar.field;\n ^     ~~~\n");
  EXPECT_FALSE(richloc.add_location_if_nearby(f.ctx, f.at(3, 1)));
  EXPECT_EQ(richloc.get_num_locations(), 2u);
}

TEST(SourceLayout, RangeWithoutColumnShowsWholeLines) {
  quoted_file f("foo = bar.field;\n");
  rich_location richloc(line_table, f.at(1, 5));
  // The start is at column 0, meaning no column is known. The requested caret display then cannot
  // be honoured, and the range falls back to marking whole lines.
  richloc.push_range(make_location(f.at(1, 0), f.at(1, 0), f.at(1, 9)), DISPLAY_WITH_CARET, nullptr,
                     nullptr);
  diagnostics::source_layout layout(diagnostics::source_quoting_policy(f.ctx), richloc, nullptr);
  ASSERT_EQ(layout.get_ranges().size(), 2u);
  EXPECT_EQ(layout.get_ranges()[1].m_range_display_kind, DISPLAY_LINES_ONLY);
  // No underline for it, and no blanks after the caret for it either.
  EXPECT_EQ(f.quote(richloc), " foo = bar.field;\n     ^\n");
}

TEST(SourceLayout, FileNamesComparedByIdentity) {
  quoted_file f("foo = bar.field;\n");
  // The same name in another string is another file.
  static char other_name[4096];
  std::strcpy(other_name, f.path());
  // Positions made from here on belong to the new map. f.at() still refers to the quoted file
  // because its locations were made in the constructor.
  linemap_add(line_table, LC_ENTER, 0, other_name, 1);
  linemap_line_start(line_table, 1, 100);
  const location_t elsewhere = linemap_position_for_column(line_table, 7);
  rich_location richloc(line_table, f.at(1, 1));
  richloc.push_range(elsewhere, DISPLAY_WITH_CARET, nullptr, nullptr);
  diagnostics::source_layout layout(diagnostics::source_quoting_policy(f.ctx), richloc, nullptr);
  // A layout holds ranges from the primary location's file alone, and files are told apart by the
  // name's pointer, not its characters, so the second range is dropped.
  EXPECT_EQ(layout.get_ranges().size(), 1u);
}

// One hint's three ranges, then the corrections after adding them in turn.
struct correction_step {
  // These describe the hint by itself: the bytes and display columns it replaces, and the columns
  // its text fills when printed. An insertion replaces nothing, which is written as a finish one
  // below the start, as in {29, 28}.
  column_range bytes, columns, printed;
  const char *text;
  // These describe the last correction once the hint has been added, so they cover earlier hints
  // too if it was merged.
  column_range total_bytes, total_columns, total_printed;
};

void check_corrections(quoted_file &f, rich_location &richloc,
                       const std::vector<correction_step> &steps, size_t expected_count) {
  file_cache &cache = *f.ctx.get_file_cache();
  const diagnostics::char_print_policy policy = diagnostics::make_char_policy(f.ctx, richloc);
  // Also shows that the rich location kept the hints apart, so that any merging seen below is done
  // by the corrections. The loop indexes both lists by the same number.
  ASSERT_EQ(richloc.get_num_fixit_hints(), steps.size());
  diagnostics::line_fixit_corrections corrections(cache, policy, f.path(), 1);
  const diagnostics::line_display_columns columns(cache, policy, f.path(), 1);
  for (size_t i = 0; i < steps.size(); i++) {
    const fixit_hint *hint = richloc.get_fixit_hint(unsigned(i));
    const correction_step &s = steps[i];
    EXPECT_EQ(diagnostics::get_affected_range(columns, hint, CU_BYTES), s.bytes) << i;
    EXPECT_EQ(diagnostics::get_affected_range(columns, hint, CU_DISPLAY_COLS), s.columns) << i;
    EXPECT_EQ(diagnostics::get_printed_columns(columns, hint), s.printed) << i;
    corrections.add_hint(hint);
    // The newest entry is the one to look at in either case: a merge extends it, and a separate
    // hint appends a new one.
    const diagnostics::fixit_correction &last = *corrections.m_corrections.back();
    EXPECT_STREQ(last.m_text, s.text) << i;
    EXPECT_EQ(last.m_affected_bytes, s.total_bytes) << i;
    EXPECT_EQ(last.m_affected_columns, s.total_columns) << i;
    EXPECT_EQ(last.m_printed_columns, s.total_printed) << i;
  }
  EXPECT_EQ(corrections.m_corrections.size(), expected_count);
}

// "const_cast<" is 11 columns wide and printed from 12 to 22, over the next hint at 18. The two
// are joined with the source between them, "foo *": 11 + 5 + 3 = 19 columns, 12 to 30. That covers
// the insertion at 29, so "ptr->field" and ")" join as well, giving 30 columns, 12 to 41.
TEST(FixitCorrections, ConsolidateWhenPrintedFormsTouch) {
  quoted_file f("  foo *f = (foo *)ptr->field;\n");
  rich_location richloc(line_table, f.at(1, 19));
  richloc.add_replacement(f.at(1, 12), f.at(1, 12), "const_cast<");
  richloc.add_replacement(f.at(1, 18), f.at(1, 18), "> (");
  richloc.add_insertion_before(f.at(1, 29), ")");
  check_corrections(
      f, richloc,
      {{{12, 12}, {12, 12}, {12, 22}, "const_cast<", {12, 12}, {12, 12}, {12, 22}},
       {{18, 18}, {18, 18}, {18, 20}, "const_cast<foo *> (", {12, 18}, {12, 18}, {12, 30}},
       {{29, 28},
        {29, 28},
        {29, 29},
        "const_cast<foo *> (ptr->field)",
        {12, 28},
        {12, 28},
        {12, 41}}},
      1);
}

// Each emoji is 4 bytes but 2 columns, so byte 14 is column 12 and, after the second emoji, byte
// 22 is column 18. The two-byte character before the semicolon adds one more byte of difference:
// byte 35 is column 30. Merging is decided on columns, while the affected bytes are tracked beside
// them.
TEST(FixitCorrections, WideCharactersCountDisplayColumns) {
  quoted_file f("  f\xf0\x9f\x98\x82 *f = (f\xf0\x9f\x98\x82 *)ptr->field\xcf\x80;\n");
  rich_location richloc(line_table, f.at(1, 22));
  richloc.add_replacement(f.at(1, 14), f.at(1, 14), "const_cast<");
  richloc.add_replacement(f.at(1, 22), f.at(1, 22), "> (");
  richloc.add_insertion_before(f.at(1, 35), ")");
  check_corrections(f, richloc,
                    {{{14, 14}, {12, 12}, {12, 22}, "const_cast<", {14, 14}, {12, 12}, {12, 22}},
                     {{22, 22},
                      {18, 18},
                      {18, 20},
                      "const_cast<f\xf0\x9f\x98\x82 *> (",
                      {14, 22},
                      {12, 18},
                      {12, 30}},
                     {{35, 34},
                      {30, 29},
                      {30, 30},
                      "const_cast<f\xf0\x9f\x98\x82 *> (ptr->field\xcf\x80)",
                      {14, 34},
                      {12, 29},
                      {12, 42}}},
                    1);
}

// A line's display columns are measured once for all its hints; the table
// answers as measuring each column on its own does, for every byte column
// (inside characters and past the end included) under each escaping
// policy, and measures other lines as they come.
TEST(FixitCorrections, LineDisplayColumnsAgreeWithMeasuringEachColumn) {
  // Mixes tabs, characters of several bytes, bytes that are not valid UTF-8 and a control byte, so
  // that widths differ between policies and many columns fall inside a character.
  const std::string first =
      "a\tb\xf0\x9f\x98\x82 c\xcc\x86\xe2\x80\x8b\xff\xe2\x80 \t\xcf\x80;\x01";
  const std::string second = "\t\xf0\x9f\x98\x82x";
  quoted_file f(first + "\n" + second + "\n");
  file_cache &cache = *f.ctx.get_file_cache();
  rich_location richloc(line_table, f.at(1, 1));
  std::vector<diagnostics::char_print_policy> policies = {
      diagnostics::make_char_policy(f.ctx, richloc)};
  richloc.set_escape_on_output(true);
  for (int format : {0, 1}) {
    f.ctx.m_escape_format = format;
    policies.push_back(diagnostics::make_char_policy(f.ctx, richloc));
  }
  for (const diagnostics::char_print_policy &policy : policies) {
    const diagnostics::line_display_columns columns(cache, policy, f.path(), 1);
    for (int line = 1; line <= 3; line++) {
      const int length = line == 1 ? int(first.size()) : line == 2 ? int(second.size()) : 0;
      // Column 0 and three columns past the end are included.
      for (int column = 0; column <= length + 3; column++) {
        const expanded_location exploc = expand_location(f.at(line, column));
        EXPECT_EQ(columns.display_column(exploc),
                  location_compute_display_column(cache, exploc, policy))
            << "line " << line << " column " << column << " undecodable width "
            << policy.undecodable_byte_width;
      }
    }
  }
}

// Joining texts measures only what each merge adds, yet gives the width
// of the whole joined text: a tab counts from the text's start, and a
// character whose bytes arrive in different pieces is one character.
TEST(FixitCorrections, JoinedTextMeasuredAsAWhole) {
  quoted_file f("x\n");
  rich_location richloc(line_table, f.at(1, 1));
  const diagnostics::char_print_policy policy = diagnostics::make_char_policy(f.ctx, richloc);
  // Each merge is a pair: the source text between two hints, then the text of the next hint.
  // Either may be empty. In the second case the three bytes of one character arrive as the first
  // text, the source and the hint.
  const struct {
    const char *first;
    std::vector<std::pair<std::string, std::string>> merges;
  } cases[] = {
      {"abc", {{"\t", "x"}, {"", "\t"}, {"yz\t", ""}}}, {"\xe2", {{"\x80", "\x8b"}, {"a", "\t"}}},
      {"\xf0\x9f", {{"", "\x98"}, {"", "\x82\t"}}},     {"\xf0\x9f", {{"", "\x98"}, {"", "a\t"}}},
      {"\xff\xcf", {{"\x80", "\xcc"}, {"\x86", "\t"}}}, {"", {{"", ""}, {"\t\xe4", "\xb8\xad\t"}}},
  };
  for (const auto &c : cases) {
    diagnostics::fixit_correction correction({1, 1}, {1, 1}, {1, 1}, c.first, std::strlen(c.first),
                                             policy);
    std::string text = c.first;
    // The correction starts with a printed range of {1, 1} whatever the width of its first text,
    // so growth is measured from this width.
    const int first_width = correction.m_display_cols;
    for (const auto &[source, hint] : c.merges) {
      correction.extend(source.data(), source.size(), hint.data(), hint.size(), {1, 1}, {1, 1});
      text += source + hint;
      // Compared by stored length, and fatal, because the width check below means nothing if the
      // texts differ.
      ASSERT_EQ(std::string(correction.m_text, correction.m_byte_length), text);
      EXPECT_EQ(correction.m_display_cols, cpp_display_width(text.data(), int(text.size()), policy))
          << c.first;
      // The printed form grows by what the width grew.
      EXPECT_EQ(correction.m_printed_columns.finish, 1 + correction.m_display_cols - first_width);
    }
  }
}

// The first "}" fills column 21 and the next hint starts at 23, so column 22 stays between them
// and two corrections remain.
TEST(FixitCorrections, SeparateWhenPrintedFormsDoNotTouch) {
  {
    quoted_file f("int a5[][0][0] = { 1, 2 };\n");
    rich_location richloc(line_table, f.at(1, 20));
    richloc.add_insertion_before(f.at(1, 21), "}");
    richloc.add_insertion_before(f.at(1, 23), "{");
    check_corrections(f, richloc,
                      {{{21, 20}, {21, 20}, {21, 21}, "}", {21, 20}, {21, 20}, {21, 21}},
                       {{23, 22}, {23, 22}, {23, 23}, "{", {23, 22}, {23, 22}, {23, 23}}},
                      2);
  }
  // Being adjacent is not enough to merge. "CAST (" is 6 columns wide and ends at 17, right before
  // the hint at 18, and both keep their place; one more character would have reached 18.
  quoted_file f("  foo *f = (foo *)ptr->field;\n");
  rich_location richloc(line_table, f.at(1, 19));
  richloc.add_replacement(f.at(1, 12), f.at(1, 12), "CAST (");
  richloc.add_replacement(f.at(1, 18), f.at(1, 18), ") (");
  check_corrections(f, richloc,
                    {{{12, 12}, {12, 12}, {12, 17}, "CAST (", {12, 12}, {12, 12}, {12, 17}},
                     {{18, 18}, {18, 18}, {18, 20}, ") (", {18, 18}, {18, 18}, {18, 20}}},
                    2);
}

} // namespace

namespace {

TEST(SourceLayout, BackwardsRangeKeepsOnlyThePrimaryCaret) {
  quoted_file f("foo = bar.field;\nline 2\n");
  // Start after finish: the primary range shrinks to its caret, a further
  // such range is left out.
  const location_t backwards = make_location(f.at(1, 10), f.at(2, 3), f.at(1, 12));
  rich_location richloc(line_table, backwards);
  richloc.push_range(make_location(f.at(1, 3), f.at(2, 1), f.at(1, 2)), DISPLAY_WITHOUT_CARET,
                     nullptr, nullptr);
  diagnostics::source_layout layout(diagnostics::source_quoting_policy(f.ctx), richloc, nullptr);
  ASSERT_EQ(layout.get_ranges().size(), 1u);
  const layout_range &range = layout.get_ranges()[0];
  EXPECT_EQ(range.m_start.m_line, 1u);
  EXPECT_EQ(range.m_start.byte_column(), 10);
  EXPECT_EQ(range.m_finish.byte_column(), 10);
  EXPECT_EQ(f.quote(richloc), " foo = bar.field;\n          ^\n");
}

} // namespace

namespace {

// Columns inside a multi-byte character measure the cut bytes (one column
// each), so display columns can run backwards there; quoting goes on.
TEST(FixitCorrections, HintsInsideAMultiByteCharacter) {
  // Bytes 1 to 4 are one character, two columns wide. Cut after byte 3 it measures 3 columns, but
  // whole, at byte 4, it measures 2.
  quoted_file f("\xf0\x9f\x98\x82_foo;\n");
  rich_location richloc(line_table, f.at(1, 5));
  richloc.add_replacement(f.at(1, 3), f.at(1, 4), "x");
  richloc.add_insertion_before(f.at(1, 4), "y");
  ASSERT_EQ(richloc.get_num_fixit_hints(), 2u);
  file_cache &cache = *f.ctx.get_file_cache();
  const diagnostics::char_print_policy policy = diagnostics::make_char_policy(f.ctx, richloc);
  const diagnostics::line_display_columns columns(cache, policy, f.path(), 1);
  EXPECT_EQ(diagnostics::get_affected_range(columns, richloc.get_fixit_hint(0), CU_DISPLAY_COLS),
            column_range(3, 3));
  // The replacement at byte 3 is therefore printed in column 3 and the later insertion at byte 4
  // in column 2. They get a row each, and the caret at byte 5 also stands in column 3.
  EXPECT_EQ(f.quote(richloc), " \xf0\x9f\x98\x82_foo;\n   ^\n   x\n  y\n");
}

} // namespace

namespace {

TEST(SourceLayout, CompatibleLocations) {
  quoted_file f("foo = bar.field;\nline 2\n");
  const location_t a = f.at(1, 1), b = f.at(2, 3);
  static const char other[] = "other.c";
  linemap_add(line_table, LC_ENTER, 0, other, 1);
  linemap_line_start(line_table, 1, 100);
  const location_t elsewhere = linemap_position_for_column(line_table, 2);
  // Locations 0 and 1 are reserved and belong to no file, so each is compatible only with itself.
  // Locations in one file are compatible even on different lines, and one carrying a range is
  // judged like a plain one. The same does not hold across files.
  const struct {
    location_t x, y;
    bool compatible;
  } cases[] = {{0, 0, true},         {0, 1, false}, {1, 1, true},
               {a, 1, false},        {a, b, true},  {a, make_location(b, a, b), true},
               {a, elsewhere, false}};
  for (const auto &c : cases)
    EXPECT_EQ(diagnostics::compatible_locations_p(line_table, c.x, c.y), c.compatible)
        << c.x << " " << c.y;
}

TEST(SourceLayout, SpanHeadingNamesTheFirstRangeInIt) {
  quoted_file f("line 1\nline 2\nline 3\nline 4\nline 5\nline 6\n");
  rich_location richloc(line_table, f.at(6, 3));
  richloc.push_range(f.range(2, 2, 2, 4), DISPLAY_WITHOUT_CARET, nullptr, nullptr);
  EXPECT_EQ(f.quote(richloc), "FILENAME:2:2:\n line 2\n  ~~~\nFILENAME:6:3:\n line 6\n   ^\n");
}

} // namespace
