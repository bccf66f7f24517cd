// Horizontal rulers: brackets and connectors, label placement and
// stacking, boxes above and below, styles, and ranges that nest.
#include "text-art/ruler.h"

#include "text-art-test-support.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

using text_art::canvas;
using text_art::horizontal_ruler;
using text_art::style_table;
using text_art::styled_string;
using placement = horizontal_ruler::label_placement;
using label_kind = horizontal_ruler::label_kind;

namespace {

// Drawings take the two themes by const reference, so these single objects serve the tests. The
// rows of the case table have members of the same names, which hold expected text: `c.ascii` is a
// string, plain `ascii` the theme.
const text_art::ascii_box_theme ascii;
const text_art::unicode_box_theme unicode;

// One label before it is tied to a style table. The text stays a C string because a styled_string
// takes its style ids from a particular table, and draw() makes a new table for each drawing.
struct label_spec {
  // The range is half-open: {0, 11} covers columns 0 to 10 and is drawn 11 characters wide.
  // Adjoining ranges such as {0, 11} and {10, 16} share column 10, where both have a bracket end.
  // `next` may equal `start` or be less than it.
  int start, next;
  const char *text;
  label_kind kind = label_kind::text;
};

// Runs the whole path from labels to text: add the labels, ask for the size, paint at the origin
// of a canvas of just that size, and print it without colour. The result has one line per canvas
// row, each ended by a newline.
std::string draw(placement where, const std::vector<label_spec> &labels,
                 const text_art::theme &theme) {
  // Texts and canvas must share this table, since a character holds only a style id and the id has
  // meaning only in the table that issued it.
  style_table styles;
  horizontal_ruler r(where);
  for (const label_spec &l : labels)
    r.add_label({l.start, l.next}, styled_string(styles, l.text), 0, l.kind);
  // The size depends on the labels, so it is asked for after the last one is added. Painting at
  // {0, 0} then fills the canvas with no spare rows or columns.
  canvas c(r.get_size(), styles);
  r.paint_to_canvas(c, {0, 0}, theme);
  // Colour is off, which keeps escape sequences out of the text to be compared.
  test_printer pp(false);
  c.print_to_printer(&pp, nullptr);
  return pp.text();
}

// A short name for the table rows and the random test; a label without it is drawn as bare text.
constexpr label_kind boxed = label_kind::text_with_border;

// In these drawings a connector sits at (start + next - 1) / 2, rounded toward zero: {10, 16}
// gives column 12 and {12, 10} gives 10. A text is centred on its connector but moved right so
// that it starts at column 0 or later, and past the connector of a label further from the ruler.
// Two texts share a row only with a free column between them: "12345678" fills columns 1 to 8 and
// "1234678" would start at 9, so they stack, the left one further from the ruler.
const struct {
  const char *name;
  placement where;
  // Rows may list ranges in any order: "gaps" adds the right-hand range first and still expects
  // "foo" at the left.
  std::vector<label_spec> labels;
  // Rows carry no trailing blanks, because the printed canvas ends each line at its last drawn
  // cell. An empty text still takes a row, which shows as an empty line.
  const char *ascii, *unicode;
} cases[] = {
    {"one range below",
     placement::below,
     {{0, 11, "foo"}},
     "|~~~~+~~~~|\n     |\n    foo\n",
     "├────┬────┤\n     │\n    foo\n"},
    {"one range above",
     placement::above,
     {{0, 11, "hello world"}},
     "hello world\n     |\n|~~~~+~~~~|\n",
     "hello world\n     │\n├────┴────┤\n"},
    {"adjoining below",
     placement::below,
     {{0, 11, "foo"}, {10, 16, "bar"}},
     "|~~~~+~~~~|~+~~|\n     |      |\n    foo    bar\n",
     "├────┬────┼─┬──┤\n     │      │\n    foo    bar\n"},
    {"adjoining above",
     placement::above,
     {{0, 11, "foo"}, {10, 16, "bar"}},
     "    foo    bar\n     |      |\n|~~~~+~~~~|~+~~|\n",
     "    foo    bar\n     │      │\n├────┴────┼─┴──┤\n"},
    {"abutting texts stack",
     placement::below,
     {{0, 11, "12345678"}, {10, 16, "1234678"}},
     "|~~~~+~~~~|~+~~|\n     |      |\n     |   1234678\n 12345678\n",
     "├────┬────┼─┬──┤\n     │      │\n     │   1234678\n 12345678\n"},
    {"overlapping texts stack",
     placement::below,
     {{0, 11, "123456789"}, {10, 16, "12346789"}},
     "|~~~~+~~~~|~+~~|\n     |      |\n     |  12346789\n 123456789\n",
     "├────┬────┼─┬──┤\n     │      │\n     │  12346789\n 123456789\n"},
    {"text from column 0",
     placement::below,
     {{0, 6, "this is a long label"}},
     "|~+~~|\n  |\nthis is a long label\n",
     "├─┬──┤\n  │\nthis is a long label\n"},
    {"text right of the previous connector",
     placement::below,
     {{0, 11, "long string A"}, {10, 16, "long string B"}},
     "|~~~~+~~~~|~+~~|\n     |      |\n     |long string B\nlong string A\n",
     "├────┬────┼─┬──┤\n     │      │\n     │long string B\nlong string A\n"},
    {"long texts right of the previous connector",
     placement::below,
     {{0, 11, "very long string A"}, {10, 16, "very long string B"}},
     "|~~~~+~~~~|~+~~|\n     |      |\n     |very long string B\nvery long string A\n",
     "├────┬────┼─┬──┤\n     │      │\n     │very long string B\nvery long string A\n"},
    {"gaps",
     placement::below,
     {{10, 15, "bar"}, {0, 5, "foo"}},
     "|~+~|     |~+~|\n  |         |\n foo       bar\n",
     "├─┬─┤     ├─┬─┤\n  │         │\n foo       bar\n"},
    {"boxes below",
     placement::below,
     {{0, 5, "label 1", boxed}, {10, 15, "label 2"}, {20, 25, "label 3", boxed}},
     "|~+~|     |~+~|     |~+~|\n"
     "  |         |         |\n"
     "  |      label 2  +---+---+\n"
     "+-+-----+         |label 3|\n"
     "|label 1|         +-------+\n"
     "+-------+\n",
     "├─┬─┤     ├─┬─┤     ├─┬─┤\n"
     "  │         │         │\n"
     "  │      label 2  ╭───┴───╮\n"
     "╭─┴─────╮         │label 3│\n"
     "│label 1│         ╰───────╯\n"
     "╰───────╯\n"},
    {"boxes above",
     placement::above,
     {{0, 5, "label 1", boxed}, {10, 15, "label 2"}, {20, 25, "label 3", boxed}},
     "+-------+\n"
     "|label 1|         +-------+\n"
     "+-+-----+         |label 3|\n"
     "  |      label 2  +---+---+\n"
     "  |         |         |\n"
     "|~+~|     |~+~|     |~+~|\n",
     "╭───────╮\n"
     "│label 1│         ╭───────╮\n"
     "╰─┬─────╯         │label 3│\n"
     "  │      label 2  ╰───┬───╯\n"
     "  │         │         │\n"
     "├─┴─┤     ├─┴─┤     ├─┴─┤\n"},
    {"emoji in a box",
     placement::below,
     {{0, 5, "\xE2\x9A\xA0\xEF\xB8\x8F  this is a warning", boxed}},
     "|~+~|\n"
     "  |\n"
     "+-+------------------+\n"
     "|\xE2\x9A\xA0\xEF\xB8\x8F  this is a warning|\n"
     "+--------------------+\n",
     "├─┬─┤\n"
     "  │\n"
     "╭─┴──────────────────╮\n"
     "│\xE2\x9A\xA0\xEF\xB8\x8F  this is a warning│\n"
     "╰────────────────────╯\n"},
    // A nested range reaches past the last label's range; the ruler widens
    // to hold its bracket.
    {"nested ranges",
     placement::below,
     {{0, 20, "outer"}, {5, 10, "inner"}},
     "|~~~~|~+~|~~~~~~~~~|\n       | |\n         |inner\n       outer\n",
     "├────├─┬─┤─────────┤\n       │ │\n         │inner\n       outer\n"},
    // A box after a plain text at the same distance is the tallest label.
    {"box after a text",
     placement::below,
     {{0, 5, "a"}, {10, 15, "b", boxed}},
     "|~+~|     |~+~|\n  |         |\n  a        +++\n           |b|\n           +-+\n",
     "├─┬─┤     ├─┬─┤\n  │         │\n  a        ╭┴╮\n           │b│\n           ╰─╯\n"},
    {"box after a text above",
     placement::above,
     {{0, 5, "a"}, {10, 15, "b", boxed}},
     "           +-+\n           |b|\n  a        +++\n  |         |\n|~+~|     |~+~|\n",
     "           ╭─╮\n           │b│\n  a        ╰┬╯\n  │         │\n├─┴─┤     ├─┴─┤\n"},
    // An empty text on a range that ends left of its start, or on an empty
    // range: the connector lies right of both, and the ruler is as wide
    // as needed to hold it.
    {"empty text right of an empty range",
     placement::below,
     {{12, 10, ""}},
     "\n          |\n\n",
     "\n          │\n\n"},
    {"empty text on an empty range above", placement::above, {{0, 0, ""}}, "\n|\n\n", "\n│\n\n"},
    {"empty text left of its range's start",
     placement::below,
     {{3, 1, ""}},
     "\n |\n\n",
     "\n │\n\n"},
};

} // namespace

TEST(Ruler, Drawings) {
  // Both themes are drawn from the same labels, each time with a new ruler, so a row that fails
  // for one theme only points at the characters and not at the layout.
  for (const auto &c : cases) {
    EXPECT_EQ(draw(c.where, c.labels, ascii), c.ascii) << c.name;
    EXPECT_EQ(draw(c.where, c.labels, unicode), c.unicode) << c.name;
  }
}

// Bracket and connector carry the label's style; the text keeps its own.
TEST(Ruler, Styles) {
  style_table styles;
  // Gets a style id by parsing one character behind an SGR sequence and reading the id that
  // character received. The "x" is only a carrier. Parsing interns each intermediate state, so the
  // first call below adds bold as id 1 and bold yellow as 2; the second finds bold again and adds
  // bold blue as 3.
  const auto id = [&styles](const char *sgr) {
    return styled_string(styles, sgr)[0].get_style_id();
  };
  horizontal_ruler r(placement::below);
  r.add_label({0, 5}, styled_string(styles, "foo"), id("\33[01;33mx"));
  r.add_label({10, 15}, styled_string(styles, "bar"), id("\33[01;34mx"));
  canvas c(r.get_size(), styles);
  r.paint_to_canvas(c, {0, 0}, ascii);
  // Colour is on here, since the escape sequences are what this test compares.
  test_printer pp(true);
  c.print_to_printer(&pp, nullptr);
  // The five blanks between the ranges must come out plain, so the first style ends before them
  // and the second starts after them. "foo" and "bar" show no sequence because their characters
  // have style 0, whatever the label's style is.
  EXPECT_EQ(pp.text(),
            "\33[00;01;33m\33[K|~+~|\33[00m\33[K     \33[00;01;34m\33[K|~+~|\33[00m\33[K\n"
            "  \33[00;01;33m\33[K|\33[00m\33[K         \33[00;01;34m\33[K|\33[00m\33[K\n"
            " foo       bar\n");
}

// Labels of one range keep the order they were added in.
TEST(Ruler, EqualRangesKeepTheirOrder) {
  // Both connectors fall on column 1. The label added first goes furthest from the ruler, and
  // "second" starts just right of the connector that runs down to "first". A sort that did not
  // keep the order of equal ranges could swap the two.
  EXPECT_EQ(draw(placement::below, {{0, 3, "first"}, {0, 3, "second"}}, ascii),
            "|+|\n |\n |second\nfirst\n");
}

TEST(Ruler, Layout) {
  style_table styles;
  // With no labels the ruler has no cells at all, and painting it is allowed but draws nothing.
  horizontal_ruler empty(placement::above);
  EXPECT_EQ(empty.get_size().w, 0);
  EXPECT_EQ(empty.get_size().h, 0);
  canvas blank({3, 1}, styles);
  empty.paint_to_canvas(blank, {0, 0}, ascii);
  // A last drawn column of -1 means that no cell of the row was written.
  EXPECT_EQ(blank.last_drawn_x(0), -1);

  horizontal_ruler r(placement::above);
  r.add_label({0, 11}, styled_string(styles, "foo"), 0);
  // Three rows: the ruler line, the connector and the text.
  EXPECT_EQ(r.get_size().h, 3);
  // Row numbers passed to get_canvas_y count away from the ruler line. With the labels above, the
  // line is the bottom canvas row, so with height 3 row 0 maps to 2 and row 2 maps to 0.
  EXPECT_EQ(r.get_canvas_y(0), 2);
  EXPECT_EQ(r.get_canvas_y(2), 0);
  // A new label makes the layout stale again.
  r.add_label({10, 16}, styled_string(styles, "1234567890"), 0);
  // The text sets the width here, not the range. Ten characters centred on column 12 fill columns
  // 7 to 16, one more than the range's last column 15. They also abut "foo" in columns 4 to 6, so
  // the texts stack and the height grows from 3 to 4.
  EXPECT_EQ(r.get_size().w, 17);
  EXPECT_EQ(r.get_size().h, 4);

  // Painting at an offset touches only the ruler's own cells.
  canvas c({20, 5}, styles);
  // Asterisks make untouched cells visible. They also remain in the gaps within the ruler, which
  // shows that painting writes only the cells it draws and does not clear the area first.
  c.fill_with_asterisks();
  r.paint_to_canvas(c, {2, 1}, ascii);
  test_printer pp(false);
  c.print_to_printer(&pp, nullptr);
  EXPECT_EQ(pp.text(), "********************\n"
                       "******foo***********\n"
                       "*******|*1234567890*\n"
                       "*******|******|*****\n"
                       "**|~~~~+~~~~|~+~~|**\n");
}

// The second argument of each check is the name of the function whose contract should fail.
TEST(RulerDeathTest, Contracts) {
  style_table styles;
  horizontal_ruler r(placement::below);
  r.add_label({0, 3}, styled_string(styles, "x"), 0);
  // One plain label gives height 3, so rows 0 to 2 are valid; 3 and -1 are the nearest values
  // outside on each side.
  r.ensure_layout();
  EXPECT_CONTRACT_FAILURE(r.get_canvas_y(3), "get_canvas_y");
  EXPECT_CONTRACT_FAILURE(r.get_canvas_y(-1), "get_canvas_y");
  // A placement that is neither above nor below can be stored and given labels; it is refused when
  // a row has to be mapped or painted.
  horizontal_ruler sideways(placement(2));
  sideways.add_label({0, 3}, styled_string(styles, "x"), 0);
  canvas c({3, 3}, styles);
  EXPECT_CONTRACT_FAILURE(sideways.paint_to_canvas(c, {0, 0}, ascii), "paint_to_canvas");
  EXPECT_CONTRACT_FAILURE(sideways.get_canvas_y(0), "get_canvas_y");
  // add_label takes the unknown kind without complaint. The failure comes later, when the label
  // itself is painted.
  horizontal_ruler odd(placement::below);
  odd.add_label({0, 3}, styled_string(styles, "x"), 0, label_kind(2));
  EXPECT_CONTRACT_FAILURE(odd.paint_to_canvas(c, {0, 0}, ascii), "paint_label");
  // Style ids above 127 do not fit a styled character. The label accepts 200, and the contract
  // fails once painting builds a character with it.
  horizontal_ruler bad_style(placement::below);
  bad_style.add_label({0, 3}, styled_string(styles, "x"), 200);
  EXPECT_CONTRACT_FAILURE(bad_style.paint_to_canvas(c, {0, 0}, ascii), "styled_unichar");
}

// The debugging aid draws with box-drawing characters on standard error.
TEST(Ruler, Debug) {
  style_table styles;
  horizontal_ruler r(placement::below);
  r.add_label({0, 11}, styled_string(styles, "foo"), 0);
  // The capture must begin before debug() writes; reading it below also ends it.
  testing::internal::CaptureStderr();
  r.debug(styles);
  // After the last row of the drawing comes one more newline, so the output ends with an empty
  // line.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "├────┬────┤\n     │\n    foo\n\n");
}

// Random labels over small ranges in any order, with empty texts, boxes and
// both placements: every cell the ruler paints lies inside its size.
TEST(Ruler, RandomLabelsStayInsideTheSize) {
  // The fixed seed gives the same labels in each run, so a failure can be repeated. Taking
  // remainders of the raw numbers keeps this true across standard libraries, whose distributions
  // may differ.
  std::mt19937 random(20261216);
  const char *const texts[] = {"", "a", "abcdef", "\xE2\x9A\xA0\xEF\xB8\x8F"};
  // A frame of two cells around the ruler catches drawing that spills over an edge, including the
  // left and top ones.
  constexpr int margin = 2;
  for (int round = 0; round < 2000; round++) {
    style_table styles;
    const placement where = random() % 2 ? placement::above : placement::below;
    horizontal_ruler r(where);
    const int count = 1 + int(random() % 5);
    std::string description;
    for (int i = 0; i < count; i++) {
      // Both ends are drawn independently from 0 to 11, so empty and reversed ranges come up as
      // well as ordinary ones.
      const int start = int(random() % 12), next = int(random() % 12);
      const char *text = texts[random() % std::size(texts)];
      const label_kind kind = random() % 2 ? label_kind::text : boxed;
      r.add_label({start, next}, styled_string(styles, text), 0, kind);
      // Collects the labels in the order added, for example "3-7'a'box ", so that a failure
      // message is enough to rebuild the ruler.
      description += std::to_string(start) + "-" + std::to_string(next) + "'" + text + "'" +
                     (kind == boxed ? "box " : " ");
    }
    const text_art::grid_size size = r.get_size();
    canvas c({size.w + 2 * margin, size.h + 2 * margin}, styles);
    c.fill_with_asterisks();
    r.paint_to_canvas(c, {margin, margin}, unicode);
    for (int y = 0; y < c.get_size().h; y++)
      for (int x = 0; x < c.get_size().w; x++) {
        // Only cells outside this rectangle are checked. None of the texts contains an asterisk,
        // so a changed cell there means the ruler wrote to it.
        const bool inside =
            x >= margin && x < margin + size.w && y >= margin && y < margin + size.h;
        if (!inside)
          ASSERT_EQ(c.get_cell({x, y}).get_code(), text_art::cppchar_t('*'))
              << description << "at " << x << "," << y;
      }
  }
}
