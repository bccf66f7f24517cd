// Quotes as text, byte for byte: carets, underlines, labels, fix-it lines,
// whole-line insertions, spans, rulers, prefixes, tabs and escapes.
#include "source-printing-test-support.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using diagnostics::kind;

// Renders small sources as plain text and compares the result with the exact rows expected. A test
// builds a quoted_file, makes a rich_location from byte columns, adds ranges, labels or fix-its,
// and calls quote. The expected text counts display columns, with one more column in front for the
// left margin, so column 10 is the eleventh character of a row. Options and colour switches set on
// the fixture last until they are changed, and several tests quote the same location twice to show
// what one switch alters.
const char field_line[] = "foo = bar.field;\n";

TEST(QuoteText, CaretsAndRanges) {
  quoted_file f(field_line);
  rich_location caret(line_table, f.at(1, 10));
  EXPECT_EQ(f.quote(caret), " foo = bar.field;\n          ^\n");
  rich_location range(line_table, f.range(1, 10, 7, 15));
  EXPECT_EQ(f.quote(range), " foo = bar.field;\n       ~~~^~~~~~\n");
  // Column 0 means that no column is known: the line is quoted without an annotation row.
  rich_location no_column(line_table, f.at(1, 0));
  EXPECT_EQ(f.quote(no_column), " foo = bar.field;\n");
  // Location 0 is the unknown location, which has no line to quote.
  rich_location unknown(line_table, 0);
  EXPECT_EQ(f.quote(unknown), "");
}

// Near the ends of the location space columns, and then ranges, are no
// longer recorded: the quote falls back to the caret, then to the line.
TEST(QuoteText, EveryLineTableLayout) {
  run_for_all_line_table_cases([](const line_table_variant &variant) {
    // Built inside the callback, so that its lines are recorded in the line table of the current
    // variant.
    quoted_file f(field_line, "test.c", variant);
    rich_location range(line_table, f.range(1, 10, 7, 15));
    const expanded_location caret = expand_location(f.at(1, 10));
    // When the table could not keep the range, its start is no longer column 7, and just the caret
    // can be expected.
    const expanded_location start =
        expand_location_at_spelling_point(range.get_loc(), aspect_start);
    std::string expected = " foo = bar.field;\n";
    // The expectation follows what the table recorded: a start of 7 gives the full underline, a
    // caret column alone gives "^", and column 0 gives the bare line.
    if (caret.column != 0 && start.column == 7)
      expected += "       ~~~^~~~~~\n";
    else if (caret.column != 0)
      expected += "          ^\n";
    EXPECT_EQ(f.quote(range), expected)
        << variant.default_range_bits << " " << variant.base_location;
  });
}

TEST(QuoteText, CaretCharactersPerRange) {
  quoted_file f(field_line);
  // The index is that of the range in the rich_location, so the primary range gets "A" and the two
  // pushed ones "B" and "C".
  f.options().caret_characters[0] = 'A';
  f.options().caret_characters[1] = 'B';
  f.options().caret_characters[2] = 'C';
  rich_location richloc(line_table, f.range(1, 2, 1, 3));
  // DISPLAY_WITH_CARET is what makes a pushed range draw its own character, here at column 8 of 7
  // to 9. Without a caret it would be tildes alone.
  richloc.push_range(f.range(1, 8, 7, 9), DISPLAY_WITH_CARET, nullptr, nullptr);
  richloc.push_range(f.range(1, 13, 11, 15), DISPLAY_WITH_CARET, nullptr, nullptr);
  EXPECT_EQ(f.quote(richloc), " foo = bar.field;\n ~A~   ~B~ ~~C~~\n");
}

TEST(QuoteText, InsertionsRemovalsAndReplacements) {
  quoted_file f(field_line);
  rich_location ampersand(line_table, f.at(1, 7));
  ampersand.add_insertion_before(f.at(1, 7), "&");
  EXPECT_EQ(f.quote(ampersand), " foo = bar.field;\n       ^\n       &\n");

  rich_location index(line_table, f.range(1, 1, 1, 3));
  // Inserting after columns 1 to 3 means inserting at column 4, where the text is printed.
  index.add_insertion_after(f.range(1, 1, 1, 3), "[0]");
  EXPECT_EQ(f.quote(index), " foo = bar.field;\n ^~~\n    [0]\n");

  rich_location removal(line_table, f.range(1, 10, 10, 15));
  removal.add_removal(f.range(1, 10, 10, 15));
  EXPECT_EQ(f.quote(removal), " foo = bar.field;\n          ^~~~~~\n          ------\n");

  const location_t field = f.range(1, 11, 11, 15);
  // The range to be replaced is the primary range itself. Its underline already marks the old
  // text, so no row of dashes is added.
  rich_location underlined(line_table, field);
  underlined.add_replacement_at(field, "m_field");
  EXPECT_EQ(f.quote(underlined), " foo = bar.field;\n           ^~~~~\n           m_field\n");

  // The caret is at column 5 and nothing underlines the field, so dashes mark what the replacement
  // removes.
  rich_location elsewhere(line_table, f.at(1, 5));
  elsewhere.add_replacement_at(field, "m_field");
  EXPECT_EQ(f.quote(elsewhere),
            " foo = bar.field;\n     ^\n           -----\n           m_field\n");

  // The underline of a secondary range also serves as the mark, and the dashes are left out again.
  rich_location secondary(line_table, f.at(1, 5));
  secondary.push_range(field, DISPLAY_WITHOUT_CARET, nullptr, nullptr);
  secondary.add_replacement_at(field, "m_field");
  EXPECT_EQ(f.quote(secondary), " foo = bar.field;\n     ^     ~~~~~\n           m_field\n");
}

TEST(QuoteText, ManyInsertions) {
  quoted_file f(field_line);
  rich_location one_point(line_table, f.at(1, 5));
  // Insertions at one column join in the order they were added, into a single text that starts at
  // column 5.
  for (int i = 0; i < 19; i++)
    one_point.add_insertion_before(f.at(1, 5), "a");
  EXPECT_EQ(f.quote(one_point), " foo = bar.field;\n     ^\n     aaaaaaaaaaaaaaaaaaa\n");

  rich_location alternate(line_table, f.at(1, 5));
  // The columns run 1, 3, 5 up to 37, far past the 16 columns of the line. One blank is left
  // between neighbours, so they share a row without merging.
  for (int i = 0; i < 19; i++)
    alternate.add_insertion_before(f.at(1, 1 + 2 * i), "a");
  EXPECT_EQ(f.quote(alternate),
            " foo = bar.field;\n     ^\n a a a a a a a a a a a a a a a a a a a\n");
}

struct label_case {
  // The texts belong, in order, to the ranges that start at columns 1, 7 and 11.
  const char *texts[3];
  const char *expected;
};

TEST(QuoteText, LabelsStack) {
  // A label shares a row with its right neighbour only if a blank column stays between them.
  // "aaaaa" ends at 5 and leaves 6 free before "bbbb" at 7. "bbbb" ends at 10, right against "c"
  // at 11, so "c" is printed on an earlier row.
  const label_case cases[] = {
      {{"0", "1", "2"}, " foo = bar.field;\n ^~~   ~~~ ~~~~~\n |     |   |\n 0     1   2\n"},
      {{"label 0", "label 1", "label 2"},
       " foo = bar.field;\n ^~~   ~~~ ~~~~~\n |     |   |\n |     |   label 2\n |     label 1\n"
       " label 0\n"},
      {{"aaaaa", "bbbb", "c"},
       " foo = bar.field;\n ^~~   ~~~ ~~~~~\n |     |   |\n |     |   c\n aaaaa bbbb\n"},
  };
  for (const label_case &c : cases) {
    quoted_file f(field_line);
    text_label l0(c.texts[0]), l1(c.texts[1]), l2(c.texts[2]);
    rich_location richloc(line_table, f.range(1, 1, 1, 3), &l0);
    richloc.push_range(f.range(1, 7, 7, 9), DISPLAY_WITHOUT_CARET, &l1, nullptr);
    richloc.push_range(f.range(1, 11, 11, 15), DISPLAY_WITHOUT_CARET, &l2, nullptr);
    EXPECT_EQ(f.quote(richloc), c.expected) << c.texts[0];
  }
}

TEST(QuoteText, LabelsOnOneRangeAndSwitchedOff) {
  quoted_file f(field_line);
  // A label without text draws neither a bar nor a row.
  text_label l0("label 0"), l1("label 1"), l2("label 2"), none(nullptr);
  const location_t bar = f.range(1, 7, 7, 9);
  rich_location same(line_table, bar, &l0);
  // Ranges that coincide share one underline and one bar. Their labels then follow downwards in
  // the order of the ranges, not from right to left.
  same.push_range(bar, DISPLAY_WITHOUT_CARET, &l1, nullptr);
  same.push_range(bar, DISPLAY_WITHOUT_CARET, &l2, nullptr);
  EXPECT_EQ(f.quote(same), " foo = bar.field;\n       ^~~\n       |\n       label 0\n"
                           "       label 1\n       label 2\n");

  rich_location no_text(line_table, bar, &none);
  EXPECT_EQ(f.quote(no_text), " foo = bar.field;\n       ^~~\n");

  // Takes away the bars together with the texts, while the underlines stay.
  f.options().show_labels = false;
  rich_location three(line_table, f.range(1, 1, 1, 3), &l0);
  three.push_range(bar, DISPLAY_WITHOUT_CARET, &l1, nullptr);
  three.push_range(f.range(1, 11, 11, 15), DISPLAY_WITHOUT_CARET, &l2, nullptr);
  EXPECT_EQ(f.quote(three), " foo = bar.field;\n ^~~   ~~~ ~~~~~\n");
}

// The ruler reaches the width but measures nothing past the widest quoted
// line or range, or a terminal's 1,000 columns when those are narrower:
// with the width of a non-terminal output (INT_MAX) it stays that short.
TEST(QuoteText, RulerStopsAtWhatItMeasures) {
  const struct {
    std::string line;
    int max_width;
    // The smaller of max_width and the larger of 1,000 and the line's width. The line of 3,000
    // columns gets 3,000 out of 5,000, and a width of 104 stays 104.
    size_t ruler_columns;
  } cases[] = {
      {"foo = bar.field;", 5000, 1000},
      {"foo = bar.field;", INT_MAX, 1000},
      {"x" + std::string(2998, ' ') + "y", 5000, 3000},
      {"foo = bar.field;", 104, 104},
  };
  for (const auto &c : cases) {
    quoted_file f(c.line + "\n");
    f.options().show_ruler = true;
    f.options().max_width = c.max_width;
    rich_location caret(line_table, f.at(1, 1));
    const std::string quoted = f.quote(caret);
    // Finds the units row, the one ruler row that counts from 1. Its leading blank is the left
    // margin, hence the 1 added to the expected length below.
    const size_t units = quoted.find(" 1234567890");
    ASSERT_NE(units, std::string::npos) << c.max_width;
    const size_t end = quoted.find('\n', units);
    // Stop at the first ruler too long: the next would fill memory.
    ASSERT_EQ(end - units, 1 + c.ruler_columns) << c.max_width;
    EXPECT_EQ(quoted.substr(end + 1), " " + c.line + "\n ^\n") << c.max_width;
  }
}

TEST(QuoteText, RulerAndPrefix) {
  quoted_file f(field_line);
  f.options().show_ruler = true;
  // A ruler that reaches column 100 needs a third row for the hundreds, on top of the tens and
  // units.
  f.options().max_width = 104;
  rich_location caret(line_table, f.at(1, 1));
  EXPECT_EQ(f.quote(caret),
            "          0         0         0         0         0         0         0         0   "
            "      0         1    \n"
            "          1         2         3         4         5         6         7         8   "
            "      9         0    \n"
            " 12345678901234567890123456789012345678901234567890123456789012345678901234567890123"
            "456789012345678901234\n"
            " foo = bar.field;\n ^\n");

  // At 50 columns the hundreds row is gone. The prefix stands before each row, ruler and
  // annotations included.
  f.options().max_width = 50;
  rich_location removal(line_table, f.range(1, 10, 10, 15));
  removal.add_removal(f.range(1, 10, 10, 15));
  EXPECT_EQ(f.quote(removal, kind::error, nullptr, "TEST PREFIX:"),
            "TEST PREFIX:          1         2         3         4         5\n"
            "TEST PREFIX: 12345678901234567890123456789012345678901234567890\n"
            "TEST PREFIX: foo = bar.field;\n"
            "TEST PREFIX:          ^~~~~~\n"
            "TEST PREFIX:          ------\n");

  // The number margin comes on top of the width: the ruler still measures 50 source columns.
  f.options().show_line_numbers = true;
  EXPECT_EQ(f.quote(removal, kind::error, nullptr, "TEST PREFIX:"),
            "TEST PREFIX:      |          1         2         3         4         5\n"
            "TEST PREFIX:      | 12345678901234567890123456789012345678901234567890\n"
            "TEST PREFIX:    1 | foo = bar.field;\n"
            "TEST PREFIX:      |          ^~~~~~\n"
            "TEST PREFIX:      |          ------\n");
}

TEST(QuoteText, MultiLineRange) {
  std::string content;
  for (int i = 1; i <= 11; i++)
    content += "this is line " + std::to_string(i) + "\n";
  quoted_file f(content);
  f.options().show_line_numbers = true;
  // Lets the margin shrink to the longest number quoted, two digits here, with 9 aligned to the
  // right.
  f.options().min_margin_width = 0;
  rich_location richloc(line_table, make_location(f.at(10, 6), f.at(9, 9), f.at(11, 4)));
  EXPECT_EQ(f.quote(richloc), " 9 | this is line 9\n   |         ~~~~~~\n"
                              "10 | this is line 10\n   | ~~~~~^~~~~~~~~~\n"
                              "11 | this is line 11\n   | ~~~~\n");
}

TEST(QuoteText, SpansWithHeadingsAndGaps) {
  {
    quoted_file one("struct point origin = {x: 0.0,\n");
    rich_location single(line_table, one.at(1, 25));
    // The insertion at 24 and the replacement at 25 touch, so they print together as ".=" from
    // column 24.
    single.add_insertion_before(one.at(1, 24), ".");
    single.add_replacement(one.at(1, 25), one.at(1, 25), "=");
    EXPECT_EQ(one.quote(single), " struct point origin = {x: 0.0,\n                         ^\n"
                                 "                        .=\n");
  }
  quoted_file two("struct point origin = {x: 0.0,\nstruct point origin = {x: 0.0,\n"
                  "                       y\n\n\n                        : 0.0};\n");
  rich_location spans(line_table, two.at(6, 25));
  spans.add_insertion_before(two.at(3, 24), ".");
  spans.add_replacement(two.at(6, 25), two.at(6, 25), "=");
  // With two spans and no line numbers, each span needs a heading to say where it is. The first
  // heading names the fix-it's place, 3:24.
  EXPECT_EQ(two.quote(spans),
            "FILENAME:3:24:\n                        y\n                        .\n"
            "FILENAME:6:25:\n                         : 0.0};\n"
            "                         ^\n                         =\n");
  // The numbers now locate the lines, so the headings give way to a row of dots for the gap.
  two.options().show_line_numbers = true;
  EXPECT_EQ(two.quote(spans),
            "    3 |                        y\n      |                        .\n"
            "......\n    6 |                         : 0.0};\n"
            "      |                         ^\n      |                         =\n");
}

TEST(QuoteText, WholeLineInsertions) {
  {
    quoted_file f("switch (ch) {\n      x = a;\n    case 'b':\n");
    rich_location richloc(line_table, f.range(3, 5, 5, 13));
    richloc.add_insertion_before(f.at(3, 1), "      break;\n");
    EXPECT_EQ(f.quote(richloc), "       x = a;\n+      break;\n     case 'b':\n     ^~~~~~~~~\n");
    f.options().show_line_numbers = true;
    EXPECT_EQ(f.quote(richloc), "    2 |       x = a;\n  +++ |+      break;\n"
                                "    3 |     case 'b':\n      |     ^~~~~~~~~\n");
  }
  quoted_file first("test (int ch)\n{\n putchar (ch);\n}\n");
  rich_location include(line_table, first.range(3, 2, 2, 8));
  include.add_insertion_before(first.at(1, 1), "#include <stdio.h>\n");
  EXPECT_EQ(first.quote(include), "FILENAME:1:1:\n+#include <stdio.h>\n test (int ch)\n"
                                  "FILENAME:3:2:\n  putchar (ch);\n  ^~~~~~~\n");
}

TEST(QuoteText, RefusedFixitsLeaveNoTrace) {
  {
    quoted_file f("foo = bar ();\n");
    rich_location richloc(line_table, f.at(1, 13));
    // A line break is accepted only in text that forms whole lines. This one starts with a break
    // and replaces a character, so the fix-it is dropped and the caret alone remains.
    richloc.add_replacement(f.at(1, 12), f.at(1, 12), "\n x");
    EXPECT_EQ(f.quote(richloc), " foo = bar ();\n             ^\n");
  }
  quoted_file g("switch (ch) {\n    case 'b':\n");
  rich_location middle(line_table, g.range(2, 5, 5, 13));
  // The text does end in a line break, but column 9 is in the middle of the line, so it is refused
  // as well.
  middle.add_insertion_before(g.at(2, 9), "break;\n");
  EXPECT_EQ(g.quote(middle), "     case 'b':\n     ^~~~~~~~~\n");
}

TEST(QuoteText, CorrectionsPrintInColumnOrder) {
  quoted_file f("int a5[][0][0] = { 1, 2 };\n");
  rich_location two(line_table, f.at(1, 20));
  // Added out of order on purpose: the row is sorted by column, so the brace for 21 comes before
  // the one for 23.
  two.add_insertion_before(f.at(1, 23), "{");
  two.add_insertion_before(f.at(1, 21), "}");
  EXPECT_EQ(f.quote(two),
            " int a5[][0][0] = { 1, 2 };\n                    ^\n                     } {\n");

  rich_location nine(line_table, f.at(1, 20));
  // Insertions at the same column keep the order in which they were added, so 21 collects "}}",
  // "}" and "}". From column 20 on the texts would run into each other, so they merge into one
  // replacement of columns 20 to 24 that repeats the source between them: "1, 2 " becomes
  // "{{1}}}}, {{{2 }}". The brace at column 1 is far enough away to stay separate.
  const struct {
    int column;
    const char *text;
  } insertions[] = {{20, "{{"}, {21, "}}"}, {23, "{"}, {21, "}"}, {23, "{{"},
                    {25, "}"},  {21, "}"},  {1, "{"},  {25, "}"}};
  for (const auto &insertion : insertions)
    nine.add_insertion_before(f.at(1, insertion.column), insertion.text);
  EXPECT_EQ(f.quote(nine), " int a5[][0][0] = { 1, 2 };\n                    ^\n"
                           " {                  -----\n                    {{1}}}}, {{{2 }}\n");
}

TEST(QuoteText, DashAndReplacementLinesInterleave) {
  const char line[] = "  foo *f = (foo *)ptr->field;\n";
  // Six and five columns wide, placed at column 12. "CAST (" ends at 17, directly before the next
  // fix-it at 18, and "CST (" leaves 17 blank. Neither reaches 18, so the corrections are not
  // merged. The dash for column 18 goes on the row of the first text, and ") (" goes one row
  // lower.
  const char *const cast_texts[] = {"CAST (", "CST ("};
  const char *const expected[] = {
      "            -\n            CAST (-\n                  ) (        )\n",
      "            -\n            CST ( -\n                  ) (        )\n"};
  for (int i = 0; i < 2; i++) {
    quoted_file f(line);
    rich_location richloc(line_table, f.range(1, 19, 19, 28));
    richloc.add_replacement(f.at(1, 12), f.at(1, 12), cast_texts[i]);
    richloc.add_replacement(f.at(1, 18), f.at(1, 18), ") (");
    richloc.add_insertion_after(f.at(1, 28), ")");
    EXPECT_EQ(f.quote(richloc), std::string("   foo *f = (foo *)ptr->field;\n"
                                            "                   ^~~~~~~~~~\n") +
                                    expected[i]);
  }
}

TEST(QuoteText, OverlappingFixitsConsolidate) {
  quoted_file f("  foo *f = (foo *)ptr->field;\n");
  rich_location cast(line_table, f.range(1, 19, 19, 28));
  // Eleven columns from 12 reach 22, past the next fix-it at 18. The corrections therefore become
  // one replacement of columns 12 to 28, with 17 dashes, and the source between them is copied
  // into the new text.
  cast.add_replacement(f.at(1, 12), f.at(1, 12), "const_cast<");
  cast.add_replacement(f.at(1, 18), f.at(1, 18), "> (");
  cast.add_insertion_after(f.at(1, 28), ")");
  EXPECT_EQ(f.quote(cast), "   foo *f = (foo *)ptr->field;\n                   ^~~~~~~~~~\n"
                           "            -----------------\n"
                           "            const_cast<foo *> (ptr->field)\n");

  rich_location longer(line_table, f.range(1, 19, 19, 28));
  // An insertion can force the same merge. Twenty columns from 12 run over the insertion at 19, so
  // "(foo *)" in columns 12 to 18 is shown as removed and written again between the two texts.
  longer.add_insertion_before(f.at(1, 12), "LONGER THAN THE CAST");
  longer.add_insertion_before(f.at(1, 19), "TEST");
  EXPECT_EQ(f.quote(longer), "   foo *f = (foo *)ptr->field;\n                   ^~~~~~~~~~\n"
                             "            -------\n            LONGER THAN THE CAST(foo *)TEST\n");
}

TEST(QuoteText, RangeBeyondTheLine) {
  quoted_file f(field_line);
  // The line has 16 columns and the range claims to end at 157.
  const location_t wide = f.range(1, 7, 7, 157);
  // The underline stops with the line, and nothing trails it.
  rich_location underline(line_table, wide);
  EXPECT_EQ(f.quote(underline), " foo = bar.field;\n       ^~~~~~~~~~\n");
  rich_location insertion(line_table, wide);
  insertion.add_insertion_before(f.at(1, 7), "test");
  EXPECT_EQ(f.quote(insertion), " foo = bar.field;\n       ^~~~~~~~~~\n       test\n");
  rich_location removal(line_table, wide);
  // Unlike the underline, which ends at column 16, the dashes follow the fix-it's own range: 7 to
  // 157 makes 151 of them.
  removal.add_removal(wide);
  EXPECT_EQ(f.quote(removal), " foo = bar.field;\n       ^~~~~~~~~~"
                              "\n       " + std::string(157 - 7 + 1, '-') + "\n");
}

TEST(QuoteText, TabsExpandToTabStops) {
  // Two spaces, a tab, three spaces, "This:", a space, a back-quote, a
  // tab and "' is a tab."; 25 bytes, 35 display columns.
  quoted_file f("  \t   This: `\t' is a tab.\n");
  // Byte 7 is the "T". The first tab ends at column 8 and three blanks follow, so the caret
  // belongs in display column 12.
  rich_location this_word(line_table, f.at(1, 7));
  EXPECT_EQ(f.quote(this_word), " " + std::string(11, ' ') + "This: `" + std::string(6, ' ') +
                                    "' is a tab.\n" + std::string(12, ' ') + "^\n");
  // Byte 15 is the quote after the second tab. The back-quote is in column 18 and the tab fills 19
  // to 24, which puts the caret in 25.
  rich_location quote_char(line_table, f.at(1, 15));
  EXPECT_EQ(f.quote(quote_char), " " + std::string(11, ' ') + "This: `" + std::string(6, ' ') +
                                     "' is a tab.\n" + std::string(25, ' ') + "^\n");
}

struct escape_case {
  // Whether the location asks for escaping, and the m_escape_format to use: in the cases below 0
  // writes code points and 1 writes the bytes.
  bool escape;
  int format;
  const char *expected;
};

TEST(QuoteText, EscapedBytes) {
  // The length 7 is given because the first byte is a NUL, at which a plain C string would end.
  const std::string line = std::string("before") + std::string("\0\1\2\3\v\x80\xff", 7) + "after\n";
  const escape_case cases[] = {
      // Unescaped, NUL shows as a space and the other control bytes as
      // their pictures, one column each; bytes that are no UTF-8 pass.
      {false, 0,
       " before \xe2\x90\x81\xe2\x90\x82\xe2\x90\x83\xe2\x90\x8b\x80\xff"
       "after\n       ^   ~\n"},
      {true, 0,
       " before<U+0000><U+0001><U+0002><U+0003><U+000B><80><ff>after\n"
       "       ^~~~~~~~                        ~~~~~~~~\n"},
      {true, 1, " before<00><01><02><03><0b><80><ff>after\n       ^~~~            ~~~~\n"},
  };
  for (const escape_case &c : cases) {
    quoted_file f(line);
    f.ctx.m_escape_format = c.format;
    // Byte 7 is the NUL and byte 11 the vertical tab. As "<U+0000>" the NUL takes 8 columns, so
    // its mark grows to a caret and seven tildes, and the three bytes in between push the second
    // mark 24 columns further on. The "<00>" form takes 4 columns each.
    rich_location richloc(line_table, f.at(1, 7));
    richloc.push_range(f.at(1, 11), DISPLAY_WITHOUT_CARET, nullptr, nullptr);
    richloc.set_escape_on_output(c.escape);
    EXPECT_EQ(f.quote(richloc), c.expected) << c.escape << c.format;
  }
}

// Ends in a line break because it serves both as the file's content and as the quoted row in the
// expected text.
const char emoji_line[] = "\xf0\x9f\x98\x82_foo = \xcf\x80_bar.\xf0\x9f\x98\x82_field\xcf\x80;\n";

TEST(QuoteText, Utf8LabelsByDisplayColumns) {
  quoted_file f(emoji_line);
  // Six columns but twelve bytes. Measured in columns, it ends at 6 and leaves room before the
  // next label at 10. Measured in bytes, it would run into that label and force a second row.
  text_label l0("\xcf\x80\xcf\x80\xcf\x80\xcf\x80\xcf\x80\xcf\x80");
  text_label l1("\xf0\x9f\x98\x82\xf0\x9f\x98\x82\xcf\x80");
  text_label l2("\xf0\x9f\x98\x82\xcf\x80\xf0\x9f\x98\x82\xf0\x9f\x98\x82\xcf\x80\xcf\x80");
  // Bytes: the emoji is 1-4, "_foo" 5-8, pi 12-13, "_bar" 14-17, the
  // second emoji 19-22, "_field" 23-28 and pi 29-30.
  rich_location richloc(line_table, f.range(1, 1, 1, 8), &l0);
  richloc.push_range(f.range(1, 12, 12, 17), DISPLAY_WITHOUT_CARET, &l1, nullptr);
  richloc.push_range(f.range(1, 19, 19, 30), DISPLAY_WITHOUT_CARET, &l2, nullptr);
  EXPECT_EQ(f.quote(richloc), std::string(" ") + emoji_line +
                                  " ^~~~~~   ~~~~~ ~~~~~~~~~\n |        |     |\n"
                                  " \xcf\x80\xcf\x80\xcf\x80\xcf\x80\xcf\x80\xcf\x80   "
                                  "\xf0\x9f\x98\x82\xf0\x9f\x98\x82\xcf\x80 "
                                  "\xf0\x9f\x98\x82\xcf\x80\xf0\x9f\x98\x82\xf0\x9f\x98"
                                  "\x82\xcf\x80\xcf\x80\n");

  text_label e0("label 0\xf0\x9f\x98\x82"), e1("label 1\xcf\x80"), e2("label 2\xcf\x80");
  rich_location escaped(line_table, f.range(1, 1, 1, 8), &e0);
  escaped.push_range(f.range(1, 12, 12, 17), DISPLAY_WITHOUT_CARET, &e1, nullptr);
  escaped.push_range(f.range(1, 19, 19, 30), DISPLAY_WITHOUT_CARET, &e2, nullptr);
  // Escaping widens the source but not the labels. The first range grows to 9 + 4 = 13 columns,
  // which moves the second to column 17, while the label texts keep their characters.
  escaped.set_escape_on_output(true);
  EXPECT_EQ(f.quote(escaped),
            " <U+1F602>_foo = <U+03C0>_bar.<U+1F602>_field<U+03C0>;\n"
            " ^~~~~~~~~~~~~   ~~~~~~~~~~~~ ~~~~~~~~~~~~~~~~~~~~~~~\n"
            " |               |            |\n"
            " label 0\xf0\x9f\x98\x82       label 1\xcf\x80     label 2\xcf\x80\n");
}

} // namespace

namespace {

// Expands to a string literal, so that it joins the literals beside it.
#define SGR(x) "\33[" x "m\33[K"
#define STOP "\33[m\33[K"

TEST(QuoteText, ColoursMarkRangesAndFixits) {
  quoted_file f(field_line);
  f.show_color = true;
  // Without names the ranges take their colours by position: the primary one that of the
  // diagnostic's kind, the next two 32 and 34. The blanks between them stay outside the colour
  // sequences.
  rich_location ranges(line_table, f.range(1, 1, 1, 3));
  ranges.push_range(f.range(1, 7, 7, 9), DISPLAY_WITHOUT_CARET, nullptr, nullptr);
  ranges.push_range(f.range(1, 11, 11, 15), DISPLAY_WITHOUT_CARET, nullptr, nullptr);
  EXPECT_EQ(f.quote(ranges), " foo = bar.field;\n " SGR("01;31") "^~~" STOP "   " SGR(
                                 "32") "~~~" STOP " " SGR("34") "~~~~~" STOP "\n");
  // A warning's primary range takes the warning colour.
  EXPECT_EQ(f.quote(ranges, kind::warning),
            " foo = bar.field;\n " SGR("01;35") "^~~" STOP
                                                "   " SGR("32") "~~~" STOP
                                                                " " SGR("34") "~~~~~" STOP "\n");

  // Colours the quoted characters themselves, in the same colour as the underline below them.
  f.options().colorize_source = true;
  rich_location two(line_table, f.range(1, 1, 1, 3));
  two.push_range(f.range(1, 7, 7, 9), DISPLAY_WITHOUT_CARET, nullptr, nullptr);
  EXPECT_EQ(f.quote(two), " " SGR("01;31") "foo" STOP " = " SGR("32") "bar" STOP ".field;\n " SGR(
                              "01;31") "^~~" STOP "   " SGR("32") "~~~" STOP "\n");
  // Switched off again so that the fix-it rows are checked against an uncoloured source line.
  f.options().colorize_source = false;

  rich_location removal(line_table, f.at(1, 5));
  // Dashes for removed text come in 31 and the new text in 32, each closed before the line break.
  removal.add_replacement(f.at(1, 11), f.at(1, 15), "m_field");
  EXPECT_EQ(f.quote(removal),
            " foo = bar.field;\n "
            "    " SGR("01;31") "^" STOP "\n"
                                "           " SGR("31") "-----" STOP "\n"
                                                        "           " SGR("32") "m_field" STOP
                                                                                "\n");
}

TEST(QuoteText, HighlightColourNames) {
  quoted_file f(field_line);
  f.show_color = true;
  rich_location richloc(line_table, f.range(1, 1, 1, 3), nullptr, "highlight-a");
  richloc.push_range(f.range(1, 7, 7, 9), DISPLAY_WITHOUT_CARET, nullptr, "highlight-b");
  // Without the printer's highlight colours the names are ignored.
  EXPECT_EQ(f.quote(richloc),
            " foo = bar.field;\n " SGR("01;31") "^~~" STOP "   " SGR("32") "~~~" STOP "\n");
  // Now the name decides, even for the primary range, which no longer takes the colour of an
  // error.
  f.show_highlight_colors = true;
  EXPECT_EQ(f.quote(richloc),
            " foo = bar.field;\n " SGR("01;32") "^~~" STOP "   " SGR("01;34") "~~~" STOP "\n");
}

TEST(QuoteText, ColourNeverSplitsACharacter) {
  quoted_file f(emoji_line);
  f.show_color = true;
  f.show_highlight_colors = true;
  f.options().colorize_source = true;
  // Bytes 12 and 13 are the two halves of one pi. The colour has to start before the first and
  // stop after the second, and the character gets a single caret in display column 10.
  rich_location richloc(line_table, f.range(1, 12, 12, 13), nullptr, "highlight-a");
  EXPECT_EQ(f.quote(richloc),
            " \xf0\x9f\x98\x82_foo = " SGR("01;32") "\xcf\x80" STOP
                                                    "_bar.\xf0\x9f\x98\x82_field\xcf\x80;\n"
                                                    "          " SGR("01;32") "^" STOP "\n");
}

#undef SGR
#undef STOP

} // namespace

namespace {

// Cycles through the alphabet instead of repeating one letter, so a row cut at the wrong column
// does not match. The text is ASCII, so byte and display columns agree.
std::string filler(int length) {
  std::string text;
  for (int i = 0; i < length; i++)
    text += char('a' + i % 26);
  return text;
}

// Each emoji takes 4 bytes and 2 columns. After 101 columns of filler they are bytes 102 to 105
// and 106 to 109, in display columns 102 to 103 and 104 to 105.
const char emoji_tail[] =
    "\xf0\x9f\x98\x82\xf0\x9f\x98\x82 is a pair of emojis that occupies 8 bytes and 4 display "
    "columns, starting at column #102.";

TEST(QuoteText, WideLinesScrollAndClip) {
  quoted_file f(filler(101) + emoji_tail + "\n");
  f.options().show_line_numbers = true;
  f.options().show_ruler = true;
  f.options().min_margin_width = 5;
  f.options().max_width = 18;
  // The first visible column is 102, so the ruler's units start at 2 and its tens and hundreds
  // digits stand at column 110. The width governs how far the line scrolls. It does not cut the
  // right end, and the whole tail is expected.
  rich_location caret(line_table, f.at(1, 102));
  EXPECT_EQ(f.quote(caret), std::string("     |         1         \n     |         1         \n"
                                        "     | 234567890123456789\n   1 | ") +
                                emoji_tail + "\n     | ^\n");

  // With the caret on the second emoji and no line numbers, width 13
  // scrolls by 102, which cuts the first emoji in half: its visible column
  // is a space.
  f.options().show_ruler = false;
  f.options().show_line_numbers = false;
  f.options().max_width = 13;
  rich_location second(line_table, f.at(1, 106));
  // The first blank is the margin and the second is the visible half of the cut emoji. Adding 4 to
  // emoji_tail skips that emoji's bytes.
  EXPECT_EQ(f.quote(second), std::string("  ") + (emoji_tail + 4) + "\n  ^\n");

  // A range over the cut emoji still marks its visible column; one that
  // starts after it does not.
  rich_location over(line_table, make_location(f.at(1, 106), f.at(1, 102), f.at(1, 109)));
  EXPECT_EQ(f.quote(over), std::string("  ") + (emoji_tail + 4) + "\n ~^~\n");
  rich_location after(line_table, make_location(f.at(1, 106), f.at(1, 106), f.at(1, 109)));
  EXPECT_EQ(f.quote(after), std::string("  ") + (emoji_tail + 4) + "\n  ^~\n");
}

TEST(QuoteText, LabelsLeftOfTheOffsetAreDropped) {
  quoted_file f(filler(120) + "\n");
  f.options().max_width = 20;
  text_label left("left"), right("right");
  rich_location richloc(line_table, f.at(1, 110), &right);
  // Column 5 is scrolled out of view, so its underline, bar and label all vanish, and "right" can
  // stand directly below its own bar.
  richloc.push_range(f.at(1, 5), DISPLAY_WITHOUT_CARET, &left, nullptr);
  // Offset (110 + 1) - (20 - 10) = 101: the row starts at column 102.
  EXPECT_EQ(f.quote(richloc), " " + filler(120).substr(101) + "\n" + std::string(9, ' ') +
                                  "^\n         |\n         right\n");
}

TEST(QuoteText, TabStraddlingTheOffset) {
  const std::string tail =
      " is a tab that occupies 1 byte and a variable number of display columns, starting at "
      "column #103.";
  const std::string line = filler(101) + "`\t'" + tail;
  // With stops every 8 columns the tab fills 103 and 104, the quote is at 105, and the row starts
  // at 103, so the back-quote is out of view. With a tab of one column the quote is at 104, the
  // row starts at 102 and the back-quote shows.
  const struct {
    int tabstop;
    std::string row;
  } cases[] = {{8, "   1 |   '" + tail + "\n     |   ^\n"},
               {1, "   1 | ` '" + tail + "\n     |   ^\n"}};
  for (const auto &c : cases) {
    quoted_file f(line + "\n");
    f.ctx.m_tabstop = c.tabstop;
    f.options().show_line_numbers = true;
    f.options().min_margin_width = 5;
    f.options().max_width = 20;
    rich_location richloc(line_table, f.at(1, 104));
    EXPECT_EQ(f.quote(richloc), c.row) << c.tabstop;
  }
}

TEST(QuoteText, RemovalJoiningTwoLinesIsRefused) {
  quoted_file f("foo = bar (\n      );\n");
  rich_location richloc(line_table, make_location(f.at(1, 11), f.at(1, 10), f.at(2, 7)));
  // A removal that starts on one line and ends on the next would join them. It is refused, and no
  // dashes appear.
  richloc.add_removal(f.at(1, 11), f.at(2, 6));
  EXPECT_EQ(f.quote(richloc), " foo = bar (\n          ~^\n       );\n       ~\n");
}

} // namespace

namespace {

// A label may quote the source: an escape sequence in it shows as text,
// its ESC as a picture, and takes the columns it shows in (so "b" no
// longer fits beside it).
TEST(QuoteText, EscapesInLabelsShowAsPictures) {
  quoted_file f(field_line);
  // Shown as pictures, the two escapes make the label 11 columns wide, so it covers column 5,
  // where "b" belongs. Counted as invisible, it would be 3 wide and both would fit on one row.
  text_label red("\33[31mred\33[m"), b("b");
  rich_location richloc(line_table, f.range(1, 1, 1, 3), &red);
  richloc.push_range(f.at(1, 5), DISPLAY_WITHOUT_CARET, &b, nullptr);
  EXPECT_EQ(f.quote(richloc), " foo = bar.field;\n ^~~ ~\n |   |\n |   b\n"
                              " \xe2\x90\x9b[31mred\xe2\x90\x9b[m\n");
}

} // namespace

namespace {

TEST(QuoteText, NoWrappingWhateverTheCutoff) {
  quoted_file f(field_line);
  // A printer of its own, since the cutoff of 10 has to be set on the one that does the quoting.
  // The source row has 16 columns and the label 30, so wrapping would break both.
  text_printer pp(10);
  rich_location richloc(line_table, f.range(1, 10, 7, 15));
  text_label label("a label longer than the cutoff");
  richloc.push_range(f.at(1, 1), DISPLAY_WITHOUT_CARET, &label, nullptr);
  diagnostics::quote_source_as_text(diagnostics::source_quoting_policy(f.ctx), &pp, richloc,
                                    kind::error, nullptr);
  EXPECT_STREQ(pp_formatted_text(&pp), " foo = bar.field;\n ~     ~~~^~~~~~\n |\n"
                                       " a label longer than the cutoff\n");
  // The quote may suspend the cutoff while it prints, but the caller must find it unchanged
  // afterwards.
  EXPECT_EQ(pp.m_line_cutoff, 10);
}

} // namespace
