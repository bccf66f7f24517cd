// Tables: sizing of columns and rows to single and spanning texts, borders
// between different texts, alignment, painting at an offset, and the
// contract checks.
#include "text-art/table.h"

#include "text-art-test-support.h"
#include "text-art/table-geometry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

using text_art::grid_pos;
using text_art::grid_rect;
using text_art::grid_size;
using text_art::style_table;
using text_art::styled_string;
using text_art::table;
using text_art::table_cell_content;
using text_art::x_align;
using text_art::y_align;

namespace {

const text_art::ascii_box_theme ascii;
const text_art::unicode_box_theme unicode;

// Table construction needs a style table for the texts; the drawings print
// without colour.
struct fixture_texts {
  // Shared by the texts built through one fixture. The style table handed to the canvas in
  // render() is a different one, which does for the plain texts used here.
  style_table styles;
  table_cell_content text(const char *s) { return table_cell_content(styled_string(styles, s)); }
};

// Returns what the printer has buffered, line ends included. Blank cells at the end of a line are
// missing from the result: the drawing of missing_cells is 7 columns wide, yet its first line
// comes out as "  +-+".
std::string print(const text_art::canvas &c) {
  test_printer pp(false);
  c.print_to_printer(&pp, nullptr);
  return pp.text();
}

std::string render(const table &t, const text_art::theme &theme) {
  const style_table styles;
  return print(t.render_to_canvas(theme, styles));
}

// One table with its expected drawing in both themes. The builder takes the fixture as an argument
// so that the case decides what to place while the test owns the style table. A std::function
// accepts the named builders and the lambdas alike.
struct drawing_case {
  const char *name;
  std::function<table(fixture_texts &)> build;
  const char *ascii, *unicode;
};

// The empty strings are set as real cells, so they get borders like the others; compare
// missing_cells, where cells are left unset. Each column holds at least one mark, which makes all
// three one wide.
table tic_tac_toe(fixture_texts &f) {
  table t({3, 3});
  const char *marks[3][3] = {{"X", "", ""}, {"O", "O", ""}, {"X", "", "O"}};
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 3; x++)
      t.set_cell({x, y}, f.text(marks[y][x]));
  return t;
}

// Rectangles are written as {{x, y}, {width, height}}. The single letters make each column 1 wide,
// so "ABC" gets 3 columns plus 2 inner borders, 5 in all, and a blank on either side. "DE" gets 1
// + 1 + 1 = 3, and centring puts the odd blank on the right.
table spans(fixture_texts &f) {
  table t({3, 3});
  t.set_cell_span({{0, 0}, {3, 1}}, f.text("ABC"));
  t.set_cell_span({{0, 1}, {2, 1}}, f.text("DE"));
  t.set_cell({2, 1}, f.text("F"));
  t.set_cell({0, 2}, f.text("G"));
  t.set_cell({1, 2}, f.text("H"));
  t.set_cell({2, 2}, f.text("I"));
  return t;
}

// The four corners are never set, so they have no borders beyond those of their neighbours. The
// Occupancy test relies on the order of the calls here: "A" is placement 0 and "D" is placement 3.
table missing_cells(fixture_texts &f) {
  table t({3, 3});
  t.set_cell({1, 0}, f.text("A"));
  t.set_cell({0, 1}, f.text("B"));
  t.set_cell({1, 1}, f.text("C"));
  t.set_cell({2, 1}, f.text("D"));
  t.set_cell({1, 2}, f.text("E"));
  return t;
}

// Column 10 stays empty and 0 wide.
table string_literal(fixture_texts &f) {
  table t({14, 3});
  t.set_cell_span({{0, 0}, {14, 1}}, f.text("String literal"));
  const char *chars[] = {"h", "e", "l", "l", "o", " ", "w", "o", "r", "l", "d", "!", "NUL"};
  // From the eleventh text on, the column is shifted by one to skip column 10: "d" (i = 10) goes
  // to column 11 and "NUL" (i = 12) to column 13. With nothing in column 10 its two borders touch,
  // which gives the "||" in the drawing.
  for (int i = 0; i < 13; i++)
    t.set_cell({i < 10 ? i : i + 1, 1}, f.text(chars[i]));
  t.set_cell_span({{0, 2}, {10, 1}}, f.text("'buf' (char[10])"));
  // This span widens a column. Columns 11 to 13 need 1 + 1 + 3 for their own texts, plus 2 inner
  // borders, which is 7, but "overflow" needs 8. The last column grows to 4, so "NUL" is drawn
  // with a blank after it.
  t.set_cell_span({{11, 2}, {3, 1}}, f.text("overflow"));
  return t;
}

// Mixes spans over columns, over rows and over both. "G" covers columns 0 and 1, which both stay 0
// wide: the border position between them is enough for its one letter. "A" covers three rows of
// height 1 with 2 inner borders, 5 lines, and so stands on the third.
table several_rows(fixture_texts &f) {
  table t({5, 5});
  t.set_cell_span({{0, 0}, {3, 3}}, f.text("A"));
  t.set_cell({3, 0}, f.text("B"));
  t.set_cell_span({{4, 0}, {1, 2}}, f.text("C"));
  t.set_cell({3, 1}, f.text("D"));
  t.set_cell({3, 2}, f.text("E"));
  t.set_cell({4, 2}, f.text("F"));
  t.set_cell_span({{0, 3}, {2, 2}}, f.text("G"));
  t.set_cell_span({{2, 3}, {1, 2}}, f.text("H"));
  t.set_cell_span({{3, 3}, {2, 1}}, f.text("I"));
  t.set_cell_span({{3, 4}, {2, 1}}, f.text("J"));
  return t;
}

// The ASCII drawing comes first, then the Unicode one. The second is the stricter check of the
// borders, since ASCII shows "+" at corners, tees and crossings alike, while the Unicode
// characters tell which lines meet at each point.
const drawing_case drawings[] = {
    {"tic-tac-toe", tic_tac_toe, "+-+-+-+\n|X| | |\n+-+-+-+\n|O|O| |\n+-+-+-+\n|X| |O|\n+-+-+-+\n",
     "┌─┬─┬─┐\n│X│ │ │\n├─┼─┼─┤\n│O│O│ │\n├─┼─┼─┤\n│X│ │O│\n└─┴─┴─┘\n"},
    {"spans", spans, "+-----+\n| ABC |\n+---+-+\n|DE |F|\n+-+-+-+\n|G|H|I|\n+-+-+-+\n",
     "┌─────┐\n│ ABC │\n├───┬─┤\n│DE │F│\n├─┬─┼─┤\n│G│H│I│\n└─┴─┴─┘\n"},
    {"missing cells", missing_cells, "  +-+\n  |A|\n+-+-+-+\n|B|C|D|\n+-+-+-+\n  |E|\n  +-+\n",
     "  ┌─┐\n  │A│\n┌─┼─┼─┐\n│B│C│D│\n└─┼─┼─┘\n  │E│\n  └─┘\n"},
    {"empty column", string_literal,
     "+-----------------------------+\n"
     "|       String literal        |\n"
     "+-+-+-+-+-+-+-+-+-+-++-+-+----+\n"
     "|h|e|l|l|o| |w|o|r|l||d|!|NUL |\n"
     "+-+-+-+-+-+-+-+-+-+-++-+-+----+\n"
     "| 'buf' (char[10])  ||overflow|\n"
     "+-------------------++--------+\n",
     "┌─────────────────────────────┐\n"
     "│       String literal        │\n"
     "├─┬─┬─┬─┬─┬─┬─┬─┬─┬─┬┬─┬─┬────┤\n"
     "│h│e│l│l│o│ │w│o│r│l││d│!│NUL │\n"
     "├─┴─┴─┴─┴─┴─┴─┴─┴─┴─┤├─┴─┴────┤\n"
     "│ 'buf' (char[10])  ││overflow│\n"
     "└───────────────────┘└────────┘\n"},
    {"double width",
     [](fixture_texts &f) {
       // The four bytes are one character that fills two canvas columns, so the border above it
       // must have two dashes. Sizing by bytes or by characters would give four or one.
       table t({1, 1});
       t.set_cell({0, 0}, f.text("\xF0\x9F\x99\x82"));
       return t;
     },
     "+--+\n|\xF0\x9F\x99\x82|\n+--+\n", "┌──┐\n│\xF0\x9F\x99\x82│\n└──┘\n"},
    {"spans of several rows", several_rows,
     "+---+-+-+\n|   |B| |\n|   +-+C|\n| A |D| |\n|   +-+-+\n|   |E|F|\n"
     "+-+-+-+-+\n| | | I |\n|G|H+---+\n| | | J |\n+-+-+---+\n",
     "┌───┬─┬─┐\n│   │B│ │\n│   ├─┤C│\n│ A │D│ │\n│   ├─┼─┤\n│   │E│F│\n"
     "├─┬─┼─┴─┤\n│ │ │ I │\n│G│H├───┤\n│ │ │ J │\n└─┴─┴───┘\n"},
    {"empty table",
     [](fixture_texts &) {
       // Without rows there is only a single line of grid points, and no cell that borders it. The
       // line is blank and prints as a bare line end.
       return table({3, 0});
     },
     "\n", "\n"},
};

} // namespace

TEST(Table, Drawings) {
  for (const drawing_case &c : drawings) {
    fixture_texts f;
    // A new fixture and table for each case keep the cases independent. The same const table is
    // then drawn twice, so the first rendering must not affect the second.
    const table t = c.build(f);
    EXPECT_EQ(render(t, ascii), c.ascii) << c.name;
    EXPECT_EQ(render(t, unicode), c.unicode) << c.name;
  }
}

// All rows stay 0 high, so each span is two lines high and the grid points
// inside a span are blank.
TEST(Table, Alignment) {
  fixture_texts f;
  // Nine spans of 3 x 3 cells. The widest text of each column of spans sets its width: 11, 13 and
  // 12. With only two lines of height, vertical centring has one line left over and puts it below,
  // so "center" lands on the first line, as "top" does.
  table t({9, 9});
  const char *x_names[] = {"left", "center", "right"};
  const char *y_names[] = {"top", "center", "bottom"};
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 3; x++) {
      const std::string name = std::string(x_names[x]) + " " + y_names[y];
      // The casts need the enumerators to run 0, 1, 2 in the order of x_names and y_names;
      // otherwise the text in a cell would not name the alignment it was given.
      t.set_cell_span({{x * 3, y * 3}, {3, 3}}, f.text(name.c_str()), x_align(x), y_align(y));
    }
  EXPECT_EQ(render(t, ascii), "+-----------+-------------+------------+\n"
                              "|left top   | center top  |   right top|\n"
                              "|           |             |            |\n"
                              "+-----------+-------------+------------+\n"
                              "|left center|center center|right center|\n"
                              "|           |             |            |\n"
                              "+-----------+-------------+------------+\n"
                              "|           |             |            |\n"
                              "|left bottom|center bottom|right bottom|\n"
                              "+-----------+-------------+------------+\n");
}

TEST(Table, PaintAtOffset) {
  fixture_texts f;
  table t({3, 3});
  const char *rows[] = {"top", "middle", "bottom"};
  const char *cols[] = {"left", "middle", "right"};
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 3; x++)
      t.set_cell({x, y}, f.text((std::string(rows[y]) + " " + cols[x]).c_str()));
  text_art::table_cell_sizes sizes(t.get_size());
  // The sizes must be fitted before the geometry is built from them. Single cells go first, so
  // that the spans need to add only what those widths and heights leave short.
  sizes.fit_single_cells(t);
  sizes.fit_spanning_cells(t);
  const text_art::table_geometry geometry(t, sizes);
  const grid_size size = geometry.get_canvas_size();
  // The table takes 11 + 13 + 12 columns and 4 borders, 40 in all, by 7 lines. With 5 more each
  // way and an offset of 3, a margin of 3 is left above and to the left and of 2 below and to the
  // right. The asterisks would show any painting outside the table.
  text_art::canvas c({size.w + 5, size.h + 5}, f.styles);
  c.fill_with_asterisks();
  t.paint_to_canvas(c, {3, 3}, geometry, ascii);
  const std::string stars(45, '*');
  const std::string border = "***+-----------+-------------+------------+**\n";
  EXPECT_EQ(print(c), stars + "\n" + stars + "\n" + stars + "\n" + border +
                          "***| top left  | top middle  | top right  |**\n" + border +
                          "***|middle left|middle middle|middle right|**\n" + border +
                          "***|bottom left|bottom middle|bottom right|**\n" + border + stars +
                          "\n" + stars + "\n");
}

TEST(Table, AddRow) {
  fixture_texts f;
  table t({3, 0});
  std::string expected = "+----+----+----+\n";
  for (int i = 0; i < 5; i++) {
    // The table starts without rows, and add_row() returns the index of the row it has appended,
    // ready for set_cell(). The expected drawing grows in step; it needs no padding because texts
    // such as "2, 4" are all 4 wide.
    const int y = t.add_row();
    EXPECT_EQ(y, i);
    expected += "|";
    for (int x = 0; x < 3; x++) {
      char text[16];
      std::snprintf(text, sizeof text, "%i, %i", x, y);
      t.set_cell({x, y}, f.text(text));
      expected += std::string(text) + "|";
    }
    expected += "\n+----+----+----+\n";
  }
  EXPECT_EQ(t.get_size().h, 5);
  EXPECT_EQ(render(t, ascii), expected);
}

// The given lines of a 34 x 10 protocol-header table whose columns are
// sized by the bit numbers and the two offset columns.
TEST(Table, ProtocolHeader) {
  fixture_texts f;
  // Columns 0 and 1 are 7 and 5 wide, bits 0 to 9 take 1 each and bits 10 to 31 take 2 each. That
  // is 12 + 10 + 44 = 66, and 35 borders make the 101 columns checked below. The 10 rows with 11
  // borders make 21 lines.
  table t({34, 10});
  t.set_cell({0, 0}, f.text("Offsets"));
  t.set_cell({1, 0}, f.text("Octet"));
  for (int octet = 0; octet < 4; octet++)
    t.set_cell_span({{2 + octet * 8, 0}, {8, 1}}, f.text(std::to_string(octet).c_str()));
  t.set_cell({0, 1}, f.text("Octet"));
  t.set_cell({1, 1}, f.text("Bit"));
  for (int bit = 0; bit < 32; bit++)
    t.set_cell({2 + bit, 1}, f.text(std::to_string(bit).c_str()));
  const char *offsets[8][2] = {{"0", "0"},    {"4", "32"},   {"8", "64"},    {"12", "96"},
                               {"16", "128"}, {"20", "160"}, {"...", "..."}, {"56", "448"}};
  for (int row = 0; row < 8; row++) {
    t.set_cell({0, 2 + row}, f.text(offsets[row][0]));
    t.set_cell({1, 2 + row}, f.text(offsets[row][1]));
  }
  // A field starts at grid column 2 + bit, while row is already the grid row, counted with the two
  // heading rows. The fields of a row must add up to 32 bits without overlap, as 4 + 4 + 6 + 2 +
  // 16 do in row 2. No name is wider than its span, so the bit columns keep their width.
  const struct {
    int bit, row, bits;
    const char *name;
  } fields[] = {{0, 2, 4, "Version"},
                {4, 2, 4, "IHL"},
                {8, 2, 6, "DSCP"},
                {14, 2, 2, "ECN"},
                {16, 2, 16, "Total Length"},
                {0, 3, 16, "Identification"},
                {16, 3, 3, "Flags"},
                {19, 3, 13, "Fragment Offset"},
                {0, 4, 8, "Time To Live"},
                {8, 4, 8, "Protocol"},
                {16, 4, 16, "Header Checksum"},
                {0, 5, 32, "Source IP Address"},
                {0, 6, 32, "Destination IP Address"}};
  for (const auto &field : fields)
    t.set_cell_span({{2 + field.bit, field.row}, {field.bits, 1}}, f.text(field.name));
  // Covers the rows of offsets "20", "..." and "56". The horizontal borders between these rows
  // therefore stop at column 2, and the text stands on the middle one of 5 lines.
  t.set_cell_span({{2, 7}, {32, 3}}, f.text("Options"));

  const style_table styles;
  const text_art::canvas c = t.render_to_canvas(ascii, styles);
  EXPECT_EQ(c.get_size().w, 101);
  EXPECT_EQ(c.get_size().h, 21);
  const std::string drawing = print(c);
  const std::string head =
      "+-------+-----+---------------+---------------------+-----------------------+---------"
      "--------------+\n"
      "|Offsets|Octet|       0       |          1          |           2           |         "
      "  3           |\n";
  const std::string tail =
      "|  20   | 160 |                                                                         "
      "            |\n"
      "+-------+-----+                                                                         "
      "            |\n"
      "|  ...  | ... |                                       Options                           "
      "            |\n"
      "+-------+-----+                                                                         "
      "            |\n"
      "|  56   | 448 |                                                                         "
      "            |\n"
      "+-------+-----+-------------------------------------------------------------------------"
      "------------+\n";
  EXPECT_EQ(drawing.substr(0, head.size()), head);
  // Has to stop the test on failure: with a drawing shorter than the tail, the unsigned
  // subtraction below would wrap and substr() would throw.
  ASSERT_GE(drawing.size(), tail.size());
  EXPECT_EQ(drawing.substr(drawing.size() - tail.size()), tail);
}

TEST(Table, Occupancy) {
  fixture_texts f;
  table t = missing_cells(f);
  EXPECT_EQ(t.get_placement_at({0, 0}), nullptr);
  const table::cell_placement *a = t.get_placement_at({1, 0});
  ASSERT_NE(a, nullptr);
  // The pointer leads into the table's own list of placements, not to a copy. Placements are kept
  // in the order in which they were set.
  EXPECT_EQ(a, &t.get_placements()[0]);
  EXPECT_EQ(a->get_min_canvas_size().w, 1);
  EXPECT_EQ(t.get_occupancy_safe({2, 1}), 3);
  // An empty cell and positions outside the table both give -1 here. get_placement_at() is
  // stricter: it returns null for an empty cell but breaks a contract outside the table, as the
  // Contracts test shows.
  EXPECT_EQ(t.get_occupancy_safe({0, 2}), -1);
  EXPECT_EQ(t.get_occupancy_safe({-1, 1}), -1);
  EXPECT_EQ(t.get_occupancy_safe({1, 3}), -1);
}

// A span over a covered cell changes nothing; one over empty cells is set.
TEST(Table, MaybeSetCellSpan) {
  fixture_texts f;
  table t({2, 2});
  t.set_cell({1, 1}, f.text("A"));
  // Only (1, 1) is covered, yet the whole span must be dropped: the other three cells have to stay
  // unoccupied, with no second placement recorded.
  t.maybe_set_cell_span({{0, 0}, {2, 2}}, f.text("B"));
  EXPECT_EQ(t.get_placements().size(), 1u);
  for (grid_pos pos : {grid_pos{0, 0}, grid_pos{1, 0}, grid_pos{0, 1}})
    EXPECT_EQ(t.get_occupancy_safe(pos), -1);
  t.maybe_set_cell_span({{0, 0}, {2, 1}}, f.text("C"));
  EXPECT_EQ(t.get_placements().size(), 2u);
  // Column 0 stays 0 wide: "C" fits the two columns as they are.
  EXPECT_EQ(render(t, ascii), "+--+\n|C |\n++-+\n |A|\n +-+\n");
}

TEST(Table, AddOtherTable) {
  fixture_texts f;
  table small({2, 1});
  small.set_cell({0, 0}, f.text("a"));
  // Left is not the default, which is centred, so the check of the alignment below shows that it
  // moved along with the text.
  small.set_cell({1, 0}, f.text("b"), x_align::left, y_align::top);
  table big({3, 2});
  // Cell (1, 0) of the small table lands at (2, 1). Column 0 and row 0 of the big table stay empty
  // and have no size, but their outer grid lines still take up a blank column and a blank line in
  // the drawing.
  big.add_other_table(std::move(small), {1, 1});
  ASSERT_EQ(big.get_placements().size(), 2u);
  EXPECT_EQ(big.get_occupancy_safe({2, 1}), 1);
  EXPECT_EQ(big.get_placements()[1].get_x_align(), x_align::left);
  EXPECT_EQ(render(big, ascii), "\n +-+-+\n |a|b|\n +-+-+\n");
}

TEST(TableDeathTest, Contracts) {
  fixture_texts f;
  table t({3, 3});
  t.set_cell({1, 1}, f.text("x"));
  // Each statement runs in a child process, so the table here still holds only "x" for the next
  // check. The name in the message is that of the function whose check failed, which may be a
  // helper such as get_idx.
  EXPECT_CONTRACT_FAILURE(t.set_cell_span({{0, 0}, {0, 1}}, f.text("a")), "set_cell_span");
  EXPECT_CONTRACT_FAILURE(t.set_cell_span({{0, 0}, {1, 0}}, f.text("a")), "set_cell_span");
  EXPECT_CONTRACT_FAILURE(t.maybe_set_cell_span({{0, 0}, {0, 1}}, f.text("a")),
                          "maybe_set_cell_span");
  // Overlaps the "x" at (1, 1). set_cell_span() treats that as a broken contract, where
  // maybe_set_cell_span() would leave the table as it is.
  EXPECT_CONTRACT_FAILURE(t.set_cell_span({{0, 0}, {2, 2}}, f.text("a")), "set_cell_span");
  EXPECT_CONTRACT_FAILURE(t.set_cell({3, 0}, f.text("a")), "get_idx");
  // Starts on a valid, empty cell, but its second column would be x = 3, one past the last.
  EXPECT_CONTRACT_FAILURE(t.set_cell_span({{2, 2}, {2, 1}}, f.text("a")), "get_idx");
  EXPECT_CONTRACT_FAILURE(t.get_placement_at({0, -1}), "get_idx");
  // Sizes that were never fitted leave no room for the text.
  EXPECT_CONTRACT_FAILURE(
      {
        const text_art::table_cell_sizes sizes(t.get_size());
        const text_art::table_geometry geometry(t, sizes);
        text_art::canvas c(geometry.get_canvas_size(), f.styles);
        t.paint_to_canvas(c, {0, 0}, geometry, ascii);
      },
      "paint_cell_contents_to_canvas");
  table bad({1, 1});
  // Setting the cell with an alignment outside the enumerators succeeds; the failure comes only
  // when the text is painted.
  bad.set_cell({0, 0}, f.text("a"), x_align(3), y_align::top);
  EXPECT_CONTRACT_FAILURE(render(bad, ascii), "paint_cell_contents_to_canvas");
}

// The debugging aid draws with box-drawing characters on standard error.
TEST(Table, Debug) {
  fixture_texts f;
  const table t = spans(f);
  // Capturing must begin before debug() writes, and reading the captured text ends it. The output
  // is the Unicode drawing followed by one extra line end.
  testing::internal::CaptureStderr();
  t.debug();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "┌─────┐\n│ ABC │\n├───┬─┤\n│DE │F│\n├─┬─┼─┤\n│G│H│I│\n└─┴─┴─┘\n\n");
}
