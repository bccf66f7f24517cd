// The canvas: painting cells and text, and printing rows with style changes,
// wide characters, emoji presentation and combining characters.
#include "text-art/canvas.h"

#include "../pretty_print_test_support.h"
#include "portability/alloc-or-die.h"
#include "text-art-test-support.h"

#include <gtest/gtest.h>

#include <string>

using diagnostics::url_format;
using text_art::canvas;
using text_art::style;
using text_art::style_table;
using text_art::styled_string;
using text_art::styled_unichar;

namespace {

// Uses a fresh printer for each call, so nothing carries over from one print to the next. By
// default it asks for no colour, no links and no prefix.
std::string print(const canvas &c, bool show_color = false, url_format urls = url_format::none,
                  const char *prefix = nullptr) {
  test_printer pp(show_color, urls);
  c.print_to_printer(&pp, prefix);
  return pp.text();
}

// A canvas of the given size with each text painted at its position.
struct painted {
  struct text_at {
    int x, y;
    const char *text;
  };
  // Paints in the order given, so a later text overwrites an earlier one where they meet. Each
  // text must fit the canvas, as put_text past the edge is a contract failure.
  painted(text_art::grid_size size, std::initializer_list<text_at> texts) : c(size, table) {
    for (const text_at &t : texts)
      c.put_text({t.x, t.y}, styled_string(table, t.text));
  }
  // Must stay declared before c: members are initialized in declaration order, and c is built from
  // table. The texts add their styles here too, and cells refer to them by number.
  style_table table;
  canvas c;
};

} // namespace

// Plain and coloured output of canvases painted with styled text.
TEST(CanvasPrint, PaintedText) {
  // Undrawn blanks at the end of a row are left out. U+1F642 painted at column 2 covers columns 2
  // and 3, so "012345" keeps 01 and 45. Codes are written where the style changes, not for each
  // cell: red "ab" has one before it and one after. Some literals are cut after an escape because
  // the digits that follow would be read as part of it.
  const struct {
    const char *name;
    text_art::grid_size size;
    std::initializer_list<painted::text_at> texts;
    const char *plain, *colored;
  } cases[] = {
      {"nothing painted", {5, 5}, {}, "\n\n\n\n\n", "\n\n\n\n\n"},
      {"diagonal", {3, 3}, {{0, 0, "A"}, {1, 1, "B"}, {2, 2, "C"}}, "A\n B\n  C\n", "A\n B\n  C\n"},
      {"wide over narrow",
       {6, 1},
       {{0, 0, "012345"}, {2, 0, "\xF0\x9F\x99\x82"}},
       "01\xF0\x9F\x99\x82"
       "45\n",
       "01\xF0\x9F\x99\x82"
       "45\n"},
      {"wide character last",
       {3, 1},
       {{1, 0, "\xF0\x9F\x99\x82"}},
       " \xF0\x9F\x99\x82\n",
       " \xF0\x9F\x99\x82\n"},
      {"spaces between drawn cells", {6, 1}, {{0, 0, "a"}, {3, 0, "b"}}, "a  b\n", "a  b\n"},
      {"emoji",
       {1, 1},
       {{0, 0, "\xE2\x9A\xA0\xEF\xB8\x8F"}},
       "\xE2\x9A\xA0\xEF\xB8\x8F\n",
       "\xE2\x9A\xA0\xEF\xB8\x8F\n"},
      {"emoji then text",
       {5, 1},
       {{0, 0, "\xE2\x9A\xA0\xEF\xB8\x8Ftest"}},
       "\xE2\x9A\xA0\xEF\xB8\x8Ftest\n",
       "\xE2\x9A\xA0\xEF\xB8\x8Ftest\n"},
      {"one change per run", {3, 1}, {{0, 0, "\33[31mab"}}, "ab\n", "\33[31m\33[Kab\33[m\33[K\n"},
      {"bold then plain",
       {4, 1},
       {{0, 0, "\33[01mab\33[mc"}},
       "abc\n",
       "\33[00;01m\33[Kab\33[00m\33[Kc\n"},
      // A space in a style is drawn; the reset after it keeps it in colour.
      {"styled trailing space",
       {3, 1},
       {{0, 0, "\33[41m \33[m"}},
       "\n",
       "\33[41m\33[K \33[m\33[K\n"},
      // Combining characters follow their character, after U+FE0F.
      {"combining",
       {2, 1},
       {{0, 0, "\xD0\xA3\xCC\x86!"}},
       "\xD0\xA3\xCC\x86!\n",
       "\xD0\xA3\xCC\x86!\n"},
      {"combining after emoji",
       {1, 1},
       {{0, 0, "\xE2\x9A\xA0\xEF\xB8\x8F\xCC\x86"}},
       "\xE2\x9A\xA0\xEF\xB8\x8F\xCC\x86\n",
       "\xE2\x9A\xA0\xEF\xB8\x8F\xCC\x86\n"},
      {"zero width space",
       {2, 1},
       {{0, 0,
         "a\xE2\x80\x8B"
         "b"}},
       "a\xE2\x80\x8B"
       "b\n",
       "a\xE2\x80\x8B"
       "b\n"},
  };
  // Each canvas is printed twice, so printing must leave it unchanged. The second run also turns
  // links on, which adds nothing since no text has one.
  for (const auto &c : cases) {
    painted p(c.size, c.texts);
    EXPECT_EQ(print(p.c), c.plain) << c.name;
    EXPECT_EQ(print(p.c, true, url_format::bel), c.colored) << c.name;
  }
}

// The second cell of a wide character is never printed, whatever it holds,
// since the test reads the cell before it.
// Control characters count one column each when text is measured, so each
// prints as one blank: printed raw, a tab or carriage return would move
// the rest of its row on a terminal. They keep their cells and styles.
TEST(CanvasPrint, ControlCharactersPrintAsTheBlankTheyCountAs) {
  // Two of the texts are split into separate literals, since the 'b' after the hex escape would be
  // read as one more digit of it.
  const struct {
    const char *text;
    text_art::cppchar_t code;
  } cases[] = {
      {"a\tb|", '\t'},
      {"a\rb|", '\r'},
      {"a\nb|", '\n'},
      {"a\x7f"
       "b|",
       0x7F},
      {"a\xc2\x9b"
       "b|",
       0x9B},
  };
  for (const auto &c : cases) {
    painted p({5, 1}, {{0, 0, c.text}});
    EXPECT_EQ(print(p.c), "a b|\n") << c.code;
    EXPECT_EQ(p.c.get_cell({1, 0}).get_code(), c.code);
  }
  // A plain blank between texts has no codes, but the red tab keeps its colour around the blank it
  // prints as.
  painted styled({4, 1}, {{0, 0, "\33[31m\t\33[m|"}});
  EXPECT_EQ(print(styled.c, true), "\33[31m\33[K \33[m\33[K|\n");
}

TEST(CanvasPrint, StaleCellBehindWideCharacter) {
  painted p({4, 1}, {{0, 0, "0123"}, {0, 0, "\xF0\x9F\x99\x82"}});
  // Painting the wide character writes column 0 and leaves the old '1' in column 1, so the stored
  // cell says '1' while the printed row goes on with '2'.
  EXPECT_EQ(p.c.get_cell({1, 0}).get_code(), text_art::cppchar_t('1'));
  EXPECT_EQ(print(p.c), "\xF0\x9F\x99\x82"
                        "23\n");
}

TEST(CanvasPrint, Asterisks) {
  style_table table;
  canvas c({5, 3}, table);
  c.fill_with_asterisks();
  EXPECT_EQ(print(c), "*****\n*****\n*****\n");
}

TEST(CanvasPrint, Circle) {
  style_table table;
  style red, green;
  red.m_fg_color = style::color(style::named_color::RED, false);
  green.m_fg_color = style::color(style::named_color::GREEN, false);
  // Cells hold the number of a style in the table, so each colour is looked up once, ahead of the
  // loop.
  const style::id_t red_id = table.get_or_create_id(red);
  const style::id_t green_id = table.get_or_create_id(green);
  canvas c({10, 10}, table);
  for (int y = 0; y < 10; y++)
    for (int x = 0; x < 10; x++) {
      // On the middle row, y = 5, just the horizontal part counts: up to 4 columns away is
      // painted, x = 1 to 9, and up to 3 away is red. That gives the one green, seven red and one
      // green star of that row.
      const int d = (x - 5) * (x - 5) + (y - 5) * (y - 5);
      if (d <= 24)
        c.put_cell({x, y}, styled_unichar('*', false, d <= 9 ? red_id : green_id));
    }
  // The plain style is in the table from the start, so red and green make three.
  EXPECT_EQ(table.get_num_styles(), 3u);
  EXPECT_EQ(print(c), "\n   *****\n  *******\n *********\n *********\n *********\n"
                      " *********\n *********\n  *******\n   *****\n");
// Each macro is one change of style. Green goes straight to red with no reset between them, and
// OFF comes once, after the last star of a row.
#define G "\33[32m\33[K"
#define R "\33[31m\33[K"
#define OFF "\33[m\33[K"
  EXPECT_EQ(print(c, true, url_format::bel), "\n"
                                             "   " G "*****" OFF "\n"
                                             "  " G "***" R "*" G "***" OFF "\n"
                                             " " G "**" R "*****" G "**" OFF "\n"
                                             " " G "**" R "*****" G "**" OFF "\n"
                                             " " G "*" R "*******" G "*" OFF "\n"
                                             " " G "**" R "*****" G "**" OFF "\n"
                                             " " G "**" R "*****" G "**" OFF "\n"
                                             "  " G "***" R "*" G "***" OFF "\n"
                                             "   " G "*****" OFF "\n");
#undef G
#undef R
#undef OFF
}

class CanvasFormat : public printer_test {};

TEST_F(CanvasFormat, QuotedText) {
  style_table table;
  // %qs adds the quotes and makes the word bold; the quotes themselves stay plain.
  const styled_string s = styled_string::from_fmt(table, nullptr, "before %qs after", "foo");
  // The canvas is exactly as wide as the text, 18 columns here; with one fewer the last character
  // would fall outside and fail in put_cell.
  canvas c({s.calc_canvas_width(), 1}, table);
  c.put_text({0, 0}, s);
  EXPECT_EQ(print(c), "before `foo' after\n");
  EXPECT_EQ(print(c, true, url_format::bel), "before `\33[00;01m\33[Kfoo\33[00m\33[K' after\n");
}

TEST(CanvasPrint, Hyperlinks) {
  style_table table;
  canvas c({9, 3}, table);
  styled_string foo(table, "foo"), bar(table, "bar");
  // A link is part of a character's style. The blank in column 4 belongs to neither text, so the
  // first link is closed before it and the second is opened after it.
  foo.set_url(table, "http://example.com/foo");
  bar.set_url(table, "http://example.com/bar");
  c.put_text({1, 1}, foo);
  c.put_text({5, 1}, bar);
  EXPECT_EQ(print(c), "\n foo bar\n\n");
  EXPECT_EQ(print(c, true, url_format::st),
            "\n \33]8;;http://example.com/foo\33\\foo\33]8;;\33\\ "
            "\33]8;;http://example.com/bar\33\\bar\33]8;;\33\\\n\n");
  EXPECT_EQ(print(c, true, url_format::bel),
            "\n \33]8;;http://example.com/foo\afoo\33]8;;\a \33]8;;http://example.com/bar\abar"
            "\33]8;;\a\n\n");
  // Links do not depend on the colour flag.
  EXPECT_EQ(print(c, false, url_format::bel), print(c, true, url_format::bel));
}

TEST(CanvasPrint, PrefixBeforeEveryRow) {
  // The blank after 'b' is undrawn and left out, while the one that ends the prefix is kept even
  // on the empty middle row. An empty prefix gives the same rows as none.
  painted p({4, 3}, {{0, 0, "a"}, {2, 2, "b "}});
  EXPECT_EQ(print(p.c, false, url_format::none, "> "), "> a\n> \n>   b\n");
  EXPECT_EQ(print(p.c, false, url_format::none, ""), "a\n\n  b\n");
}

// Rows keep their leading spaces on a printer that wraps lines, and the
// printer's own prefix still starts each line.
TEST(CanvasPrint, IntoAWrappingPrinterWithAPrefix) {
  // Both rows begin with two blanks, the first because nothing is painted there and the second
  // because the text itself holds them.
  painted p({6, 2}, {{2, 0, "ab"}, {0, 1, "  c"}});
  test_printer pp(false);
  pp_set_line_cutoff(&pp, 4);
  p.c.print_to_printer(&pp, nullptr);
  EXPECT_EQ(pp.text(), "  ab\n  c\n");

  test_printer prefixed(false);
  pp_replace_prefix(&prefixed, strdup_or_die("P:"));
  prefixed.m_prefixing_rule = prefixing_rule::every_line;
  // The canvas is given no prefix of its own, so the "P:" on both rows comes from the printer.
  p.c.print_to_printer(&prefixed, nullptr);
  EXPECT_EQ(prefixed.text(), "P:  ab\nP:  c\n");
}

TEST(Canvas, CellsAndRects) {
  style_table table;
  canvas c({4, 3}, table);
  EXPECT_EQ(c.get_size().w, 4);
  EXPECT_EQ(c.get_size().h, 3);
  // An unpainted cell equals a default one, and a row of such cells reports -1 as its last drawn
  // column.
  EXPECT_EQ(c.get_cell({3, 2}), styled_unichar());
  EXPECT_EQ(c.last_drawn_x(0), -1);
  // A rectangle is a corner and a size, so this fills columns 1 and 2 of rows 1 and 2. The two
  // after it have no width or no height and paint nothing.
  c.fill_rect({{1, 1}, {2, 2}}, styled_unichar('x', false, 0));
  c.fill_rect({{0, 0}, {0, 3}}, styled_unichar('y', false, 0));
  c.fill_rect({{0, 0}, {4, 0}}, styled_unichar('y', false, 0));
  EXPECT_EQ(print(c), "\n xx\n xx\n");
  EXPECT_EQ(c.last_drawn_x(1), 2);

  styled_unichar marked(0x26A0, true, 0);
  marked.add_combining_char(0x306);
  c.put_cell({3, 0}, marked);
  EXPECT_EQ(c.get_cell({3, 0}), marked);
  // Replacing a cell must also drop its combining characters, or the old mark would stay on the
  // blank. The plain blank counts as undrawn, so the row is back at -1.
  c.put_cell({3, 0}, styled_unichar(' ', false, 0));
  EXPECT_EQ(c.get_cell({3, 0}).get_combining_chars().size(), 0u);
  EXPECT_EQ(c.last_drawn_x(0), -1);
  // A bold blank counts as drawn, unlike the plain one above.
  c.put_cell({0, 0}, styled_unichar(' ', false, table.get_or_create_id([] {
               style s;
               s.m_bold = true;
               return s;
             }())));
  EXPECT_EQ(c.last_drawn_x(0), 0);

  style_table empty_table;
  // With no columns there are still two rows, each printed as a bare line end.
  canvas empty({0, 2}, empty_table);
  EXPECT_EQ(empty.last_drawn_x(0), -1);
  EXPECT_EQ(print(empty), "\n\n");
}

TEST(Canvas, DumpWritesToStandardError) {
  painted p({3, 2}, {{0, 0, "ab"}, {1, 1, "c"}});
  // The dump ends with one line end more than the canvas has rows. Nothing here is styled, so
  // asking for colour gives the same text.
  testing::internal::CaptureStderr();
  p.c.dump(false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ab\n c\n\n");
  testing::internal::CaptureStderr();
  p.c.dump(true);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ab\n c\n\n");
}

using CanvasDeathTest = testing::Test;

TEST(CanvasDeathTest, PositionsOutsideTheCanvasAndEmptyCells) {
  style_table table;
  canvas c({3, 2}, table);
  // Columns run from 0 to 2 and rows from 0 to 1, so column 3 and row 2 are the first positions
  // outside.
  EXPECT_CONTRACT_FAILURE(c.put_cell({3, 0}, styled_unichar()), "put_cell");
  EXPECT_CONTRACT_FAILURE(c.put_cell({0, 2}, styled_unichar()), "put_cell");
  EXPECT_CONTRACT_FAILURE(c.get_cell({-1, 0}), "get_cell");
  // U+200B and U+0306 take no column of their own, so neither can fill a cell by itself.
  EXPECT_CONTRACT_FAILURE(c.put_cell({0, 0}, styled_unichar(0x200B, false, 0)), "put_cell");
  EXPECT_CONTRACT_FAILURE(c.put_cell({0, 0}, styled_unichar(0x306, false, 0)), "put_cell");
  // put_text places characters through put_cell, which is where the 'c' bound for column 3 is
  // caught.
  EXPECT_CONTRACT_FAILURE(c.put_text({1, 0}, styled_string(table, "abc")), "put_cell");
  // The wide character in column 2 moves the next one on by two, so 'a' would land in column 4.
  EXPECT_CONTRACT_FAILURE(c.put_text({2, 0}, styled_string(table, "\xF0\x9F\x99\x82"
                                                                  "a")),
                          "put_cell");
}
