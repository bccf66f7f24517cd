// Box-drawing themes: the cell-kind characters, line junctions and
// vertical arrows.
#include "text-art/theme.h"

#include "text-art-test-support.h"

#include <gtest/gtest.h>

#include <string>

using text_art::canvas;
using text_art::cppchar_t;
using text_art::directions;
using text_art::style_table;
using text_art::theme;
using kind = theme::cell_kind;

namespace {

// The objects hold no expectations of their own; the tests below compare the three themes against
// shared tables. The emoji theme is expected to draw the same characters as the Unicode one.
const text_art::ascii_box_theme ascii;
const text_art::unicode_box_theme unicode;
const text_art::emoji_box_theme emoji;

// Directions from letters u, d, l, r.
directions dirs(const char *letters) {
  // The constructor takes up, down, left and right in that order. The letters may come in any
  // order, and an empty string gives no direction at all.
  const std::string s = letters;
  return directions(s.find('u') != s.npos, s.find('d') != s.npos, s.find('l') != s.npos,
                    s.find('r') != s.npos);
}

} // namespace

TEST(Theme, Flags) {
  EXPECT_FALSE(ascii.uses_unicode_p());
  EXPECT_FALSE(ascii.uses_emoji_p());
  EXPECT_TRUE(unicode.uses_unicode_p());
  EXPECT_FALSE(unicode.uses_emoji_p());
  EXPECT_TRUE(emoji.uses_unicode_p());
  EXPECT_TRUE(emoji.uses_emoji_p());
}

TEST(Theme, CellKinds) {
  // The number pins the value of each enumerator, so reordering or inserting kinds is noticed. The
  // Unicode column keeps plain ASCII characters for the arrow heads.
  const struct {
    kind k;
    int value;
    cppchar_t ascii, unicode;
  } cells[] = {
      {kind::RULER_LEFT_EDGE, 0, '|', 0x251C},
      {kind::RULER_LINE, 1, '~', 0x2500},
      {kind::RULER_SHARED_EDGE, 2, '|', 0x253C},
      {kind::TEE_DOWN, 3, '+', 0x252C},
      {kind::TEE_UP, 4, '+', 0x2534},
      {kind::CONNECTOR_VERTICAL, 5, '|', 0x2502},
      {kind::RULER_RIGHT_EDGE, 6, '|', 0x2524},
      {kind::BOX_HORIZONTAL, 7, '-', 0x2500},
      {kind::BOX_VERTICAL, 8, '|', 0x2502},
      {kind::BOX_TOP_LEFT, 9, '+', 0x256D},
      {kind::BOX_TOP_RIGHT, 10, '+', 0x256E},
      {kind::BOX_BOTTOM_LEFT, 11, '+', 0x2570},
      {kind::BOX_BOTTOM_RIGHT, 12, '+', 0x256F},
      {kind::ARROW_UP_HEAD, 13, '^', '^'},
      {kind::ARROW_UP_SHAFT, 14, '|', 0x2502},
      {kind::ARROW_DOWN_HEAD, 15, 'v', 'v'},
      {kind::ARROW_DOWN_SHAFT, 16, '|', 0x2502},
      {kind::CALL_ARROW_CORNER, 17, '+', 0x2514},
      {kind::CALL_ARROW_LINE, 18, '-', 0x2500},
      {kind::CALL_ARROW_HEAD, 19, '>', '>'},
      {kind::EVENT_RANGE_BAR, 20, '|', 0x2502},
      {kind::RETURN_ARROW_HEAD, 21, '<', '<'},
      {kind::RETURN_ARROW_LINE, 22, '-', 0x2500},
      {kind::RETURN_ARROW_CORNER, 23, '+', 0x2518},
      {kind::CFG_LINE_HORIZONTAL, 24, '-', 0x2500},
      {kind::CFG_CORNER_DOWN_LEFT, 25, '+', 0x2510},
      {kind::CFG_LINE_VERTICAL, 26, '|', 0x2502},
      {kind::CFG_CORNER_UP_LEFT, 27, '+', 0x2518},
      {kind::CFG_LINE_TO_MARGIN, 28, '-', 0x2500},
      {kind::CFG_CORNER_DOWN_RIGHT, 29, '+', 0x250C},
      {kind::CFG_CORNER_UP_RIGHT, 30, '+', 0x2514},
      {kind::TREE_CHILD, 31, '+', 0x251C},
      {kind::TREE_LAST_CHILD, 32, '`', 0x2570},
      {kind::TREE_HORIZONTAL, 33, '-', 0x2500},
      {kind::TREE_VERTICAL, 34, '|', 0x2502},
  };
  // Stops the build when a kind is added without a row here. The rows are numbered 0 to 34, so 35
  // kinds are expected.
  static_assert(std::size(cells) == theme::num_cell_kinds);
  for (const auto &c : cells) {
    EXPECT_EQ(static_cast<int>(c.k), c.value);
    EXPECT_EQ(ascii.get_cppchar(c.k), c.ascii) << c.value;
    EXPECT_EQ(unicode.get_cppchar(c.k), c.unicode) << c.value;
    // There is no separate column for the emoji theme: it must agree with the Unicode one for each
    // kind.
    EXPECT_EQ(emoji.get_cppchar(c.k), c.unicode) << c.value;
  }
}

// Every set of directions, in box-table order.
TEST(Theme, LineJunctions) {
  // The position in the list is a sum of up 8, down 4, left 2 and right 1, so "ur" is entry 9 and
  // "udlr" entry 15. In ASCII only the two straight lines have characters of their own; a line
  // that ends at the point is "+", just like a corner or crossing.
  const struct {
    const char *dirs;
    cppchar_t ascii, box;
  } junctions[] = {
      {"", ' ', ' '},      {"r", '+', 0x2576},   {"l", '+', 0x2574},   {"lr", '-', 0x2500},
      {"d", '+', 0x2577},  {"dr", '+', 0x250C},  {"dl", '+', 0x2510},  {"dlr", '+', 0x252C},
      {"u", '+', 0x2575},  {"ur", '+', 0x2514},  {"ul", '+', 0x2518},  {"ulr", '+', 0x2534},
      {"ud", '|', 0x2502}, {"udr", '+', 0x251C}, {"udl", '+', 0x2524}, {"udlr", '+', 0x253C},
  };
  for (const auto &j : junctions) {
    EXPECT_EQ(text_art::get_box_drawing_char(dirs(j.dirs)), j.box) << j.dirs;
    // The casts give the list a single element type, which a braced list in a range-based for
    // needs; the three themes are of different classes.
    for (const theme *t : {static_cast<const theme *>(&ascii), static_cast<const theme *>(&unicode),
                           static_cast<const theme *>(&emoji)}) {
      const text_art::styled_unichar cell = t->line_art_cell(dirs(j.dirs));
      // The theme's own flag picks the column, so the emoji theme is checked against the box
      // character. The cell must also be plain: style 0, no emoji variant and nothing combined
      // with it.
      EXPECT_EQ(cell.get_code(), t->uses_unicode_p() ? j.box : j.ascii) << j.dirs;
      EXPECT_EQ(cell.get_style_id(), 0);
      EXPECT_FALSE(cell.emoji_variant_p());
      EXPECT_TRUE(cell.get_combining_chars().empty());
    }
  }
}

TEST(Theme, VerticalArrows) {
  // The rows run from start up to but not including next: {2, 5} paints rows 2, 3 and 4. The head
  // is on row 2 for an up arrow and on row 4 for a down arrow. A single row gets the head alone,
  // and an empty or reversed range paints nothing.
  const struct {
    const char *name;
    const theme &t;
    int start, next;
    bool down;
    const char *column; // rows 0 to 6 of column 7, "." where nothing was painted
  } cases[] = {
      {"up", ascii, 2, 5, false, "..^||.."},
      {"down", ascii, 2, 5, true, "..||v.."},
      {"one row up", ascii, 3, 4, false, "...^..."},
      {"one row down", ascii, 3, 4, true, "...v..."},
      {"empty", ascii, 3, 3, true, "......."},
      {"reversed", ascii, 4, 3, false, "......."},
      {"whole column", ascii, 0, 7, true, "||||||v"},
  };
  for (const auto &c : cases) {
    style_table table;
    canvas cv({8, 7}, table);
    // The dots make untouched cells visible, so a row too many or too few shows up in the column
    // string. Column 7 is the last one of the canvas.
    cv.fill_rect({{0, 0}, {8, 7}}, text_art::styled_unichar('.', false, 0));
    c.t.paint_vertical_arrow(cv, 7, {c.start, c.next}, 0, c.down);
    std::string column;
    for (int y = 0; y < 7; y++)
      column += static_cast<char>(cv.get_cell({7, y}).get_code());
    EXPECT_EQ(column, c.column) << c.name;
  }

  // The Unicode shaft, and the style given to every painted cell.
  style_table table;
  text_art::style bold;
  bold.m_bold = true;
  // The id belongs to this style table, so the canvas below is built on the same one.
  const text_art::style::id_t id = table.get_or_create_id(bold);
  canvas cv({1, 3}, table);
  unicode.paint_vertical_arrow(cv, 0, {0, 3}, id, false);
  const cppchar_t expected[] = {'^', 0x2502, 0x2502};
  for (int y = 0; y < 3; y++) {
    EXPECT_EQ(cv.get_cell({0, y}).get_code(), expected[y]);
    EXPECT_EQ(cv.get_cell({0, y}).get_style_id(), id);
  }
}

using ThemeDeathTest = testing::Test;

TEST(ThemeDeathTest, ContractFailures) {
  // The valid kinds end at 34, so 35 is the first value past them.
  EXPECT_CONTRACT_FAILURE(ascii.get_cppchar(static_cast<kind>(35)), "get_cppchar");
  EXPECT_CONTRACT_FAILURE(unicode.get_cppchar(static_cast<kind>(35)), "get_cppchar");
  style_table table;
  canvas cv({1, 3}, table);
  // The rows lie within the canvas and only the style id is out of range. It is refused when the
  // cell is made, which is why the message names styled_unichar and not the painting function.
  EXPECT_CONTRACT_FAILURE(ascii.paint_vertical_arrow(cv, 0, {0, 2}, 128, true), "styled_unichar");
}
