// Styles, their SGR and OSC 8 transitions, and the style table.
#include "text-art/style.h"

#include "text-art-test-support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using text_art::style;
using text_art::style_table;
using named = style::named_color;
using diagnostics::url_format;

namespace {

// Builds a style from the three attributes alone; colours stay default and there is no URL.
style attributes(bool bold, bool underscore, bool blink) {
  style s;
  s.m_bold = bold;
  s.m_underscore = underscore;
  s.m_blink = blink;
  return s;
}

// An empty pair of braces as the first argument leaves the foreground at its default, so
// colors({}, c) sets the background alone.
style colors(style::color fg, style::color bg = style::color()) {
  style s;
  s.m_fg_color = fg;
  s.m_bg_color = bg;
  return s;
}

// Works on its own copy of the style, so linked("u", bold) adds a link to bold without changing
// the shared constant.
style linked(const char *url, style s = style()) {
  s.set_url(url);
  return s;
}

// Returns exactly the bytes written for one change of style. A new printer for each call keeps
// earlier output out of the result. Links are off unless a test asks for them, so SGR can be
// checked by itself.
std::string transition(const style &from, const style &to, bool show_color = true,
                       url_format urls = url_format::none) {
  test_printer pp(show_color, urls);
  style::print_changes(&pp, from, to);
  return pp.text();
}

const style plain;
const style bold = attributes(true, false, false);

} // namespace

// Two ways to change style show in the expected texts. If an attribute turns on or off, the
// sequence starts with 00 and states the whole new style again: bold to bold underscore gives
// 00;01;04, though bold stays. If only colours change, the new colour code is enough, as in green
// to red, 31. Going back to default colours has no code of its own and prints an empty SGR, which
// resets. Each sequence is followed by an erase to the end of the line.
TEST(StyleTransition, AttributesAndColors) {
  const style red(colors(style::color(named::RED, false)));
  const style green(colors(style::color(named::GREEN, false)));
  // Combines an attribute with both colours, to fix the order in one sequence: reset, attribute,
  // foreground, background.
  style bold_red_on_green = colors(style::color(named::RED, false), {named::GREEN, false});
  bold_red_on_green.m_bold = true;
  const struct {
    const char *name;
    style from, to;
    const char *expected;
  } cases[] = {
      {"plain to plain", plain, plain, ""},
      {"to bold", plain, bold, "\33[00;01m\33[K"},
      {"from bold", bold, plain, "\33[00m\33[K"},
      {"to underscore", plain, attributes(false, true, false), "\33[00;04m\33[K"},
      {"from underscore", attributes(false, true, false), plain, "\33[00m\33[K"},
      {"to blink", plain, attributes(false, false, true), "\33[00;05m\33[K"},
      {"from blink", attributes(false, false, true), plain, "\33[00m\33[K"},
      {"all three", plain, attributes(true, true, true), "\33[00;01;04;05m\33[K"},
      {"bright default fg", plain, colors({named::DEFAULT, true}), "\33[m\33[K"},
      {"bright default bg", plain, colors({}, {named::DEFAULT, true}), "\33[m\33[K"},
      {"24-bit fg", plain, colors({243, 250, 242}), "\33[38;2;243;250;242m\33[K"},
      {"24-bit bg", plain, colors({}, {253, 247, 231}), "\33[48;2;253;247;231m\33[K"},
      {"bold red on green", plain, bold_red_on_green, "\33[00;01;31;42m\33[K"},
      {"bold red on green to red", bold_red_on_green, red, "\33[00;31m\33[K"},
      {"green to red", green, red, "\33[31m\33[K"},
      {"green to plain", green, plain, "\33[m\33[K"},
      {"bold to bold underscore", bold, attributes(true, true, false), "\33[00;01;04m\33[K"},
      {"index and rgb", plain, colors(style::color(0), {1, 2, 3}), "\33[38;5;0;48;2;1;2;3m\33[K"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(transition(c.from, c.to), c.expected) << c.name;
}

// Checks the code function and the printed sequence against the same tables. Background codes are
// 10 above the foreground ones, and bright ones 60 above the normal ones: red is 31, 91 when
// bright, 41 as background and 101 as bright background.
TEST(StyleTransition, NamedColorsInAllFourUses) {
  // The order must match the four tables below, which are read with the same index.
  const named colours[] = {named::BLACK, named::RED,     named::GREEN, named::YELLOW,
                           named::BLUE,  named::MAGENTA, named::CYAN,  named::WHITE};
  const int fg[] = {30, 31, 32, 33, 34, 35, 36, 37};
  const int bright_fg[] = {90, 91, 92, 93, 94, 95, 96, 97};
  const int bg[] = {40, 41, 42, 43, 44, 45, 46, 47};
  const int bright_bg[] = {100, 101, 102, 103, 104, 105, 106, 107};
  // The full text for a change that needs one code: the SGR sequence and then the erase sequence.
  auto sgr = [](int code) { return "\33[" + std::to_string(code) + "m\33[K"; };
  for (int i = 0; i < 8; i++) {
    // The second argument chooses foreground or background, the third the bright variant.
    EXPECT_EQ(text_art::named_color_sgr_code(colours[i], true, false), fg[i]);
    EXPECT_EQ(text_art::named_color_sgr_code(colours[i], true, true), bright_fg[i]);
    EXPECT_EQ(text_art::named_color_sgr_code(colours[i], false, false), bg[i]);
    EXPECT_EQ(text_art::named_color_sgr_code(colours[i], false, true), bright_bg[i]);
    EXPECT_EQ(transition(plain, colors({colours[i], false})), sgr(fg[i])) << i;
    EXPECT_EQ(transition(plain, colors({colours[i], true})), sgr(bright_fg[i])) << i;
    EXPECT_EQ(transition(plain, colors({}, {colours[i], false})), sgr(bg[i])) << i;
    EXPECT_EQ(transition(plain, colors({}, {colours[i], true})), sgr(bright_bg[i])) << i;
  }
}

// The indexes are the first and last of each part of the usual 256-colour palette: 0 to 15 for the
// basic colours, 16 to 231 for the colour cube and 232 to 255 for the greys. All are printed in
// the indexed form, so 0 gives 38;5;0 and not the named code 30.
TEST(StyleTransition, PaletteIndexes) {
  const struct {
    int index;
    const char *fg, *bg;
  } cases[] = {
      {0, "\33[38;5;0m\33[K", "\33[48;5;0m\33[K"},
      {15, "\33[38;5;15m\33[K", "\33[48;5;15m\33[K"},
      {16, "\33[38;5;16m\33[K", "\33[48;5;16m\33[K"},
      {231, "\33[38;5;231m\33[K", "\33[48;5;231m\33[K"},
      {232, "\33[38;5;232m\33[K", "\33[48;5;232m\33[K"},
      {255, "\33[38;5;255m\33[K", "\33[48;5;255m\33[K"},
  };
  for (const auto &c : cases) {
    const style::color color(static_cast<std::uint8_t>(c.index));
    EXPECT_EQ(transition(plain, colors(color)), c.fg) << c.index;
    EXPECT_EQ(transition(plain, colors({}, color)), c.bg) << c.index;
  }
}

// A link opens with OSC 8 and its URL and closes with OSC 8 and an empty one; the format decides
// whether ESC backslash or BEL ends the command. Moving from one link to another closes the first
// before it opens the second.
TEST(StyleTransition, Hyperlinks) {
  const style link = linked("http://example.com");
  const style other = linked("http://other.org");
  const struct {
    const char *name;
    style from, to;
    // Turning colour off drops the SGR sequences but not the links, which depend on the URL format
    // alone. When both are printed, SGR comes first.
    bool show_color;
    url_format urls;
    const char *expected;
  } cases[] = {
      {"enter, ST", plain, link, true, url_format::st, "\33]8;;http://example.com\33\\"},
      {"leave, ST", link, plain, true, url_format::st, "\33]8;;\33\\"},
      {"enter, BEL", plain, link, true, url_format::bel, "\33]8;;http://example.com\a"},
      {"leave, BEL", link, plain, true, url_format::bel, "\33]8;;\a"},
      {"enter, none", plain, link, true, url_format::none, ""},
      {"leave, none", link, plain, true, url_format::none, ""},
      {"one link to another", link, other, true, url_format::st,
       "\33]8;;\33\\\33]8;;http://other.org\33\\"},
      {"same link", link, link, true, url_format::st, ""},
      {"colour off still links", plain, linked("u", bold), false, url_format::st, "\33]8;;u\33\\"},
      {"colour off, no SGR", bold, plain, false, url_format::bel, ""},
      {"bold and linked", plain, linked("u", bold), true, url_format::bel,
       "\33[00;01m\33[K\33]8;;u\a"},
      {"bold link to plain", linked("u", bold), plain, true, url_format::bel,
       "\33[00m\33[K\33]8;;\a"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(transition(c.from, c.to, c.show_color, c.urls), c.expected) << c.name;
}

// The URL is UTF-8 text: each character is one element and goes out as the
// same bytes; bytes that do not decode are dropped.
TEST(StyleUrl, DecodesUtf8) {
  // In the last row 0xFF can't occur in UTF-8 and the final 0xC3 lacks its second byte, so only
  // "a" and "b" remain. That literal is split because "b" is a hex digit and would otherwise be
  // read as part of the escape before it.
  const struct {
    const char *url;
    std::vector<text_art::cppchar_t> code_points;
    const char *printed;
  } cases[] = {
      {"a/\xC3\xA9", {'a', '/', 0xE9}, "\33]8;;a/\xC3\xA9\33\\"},
      {"\xF0\x9F\x99\x82", {0x1F642}, "\33]8;;\xF0\x9F\x99\x82\33\\"},
      {"a\xFF"
       "b\xC3",
       {'a', 'b'},
       "\33]8;;ab\33\\"},
  };
  for (const auto &c : cases) {
    style s;
    s.set_url(c.url);
    EXPECT_EQ(s.m_url, c.code_points) << c.url;
    // Colour is off, so the output holds the link command alone.
    EXPECT_EQ(transition(plain, s, false, url_format::st), c.printed) << c.url;
  }
  // Setting an empty URL removes the link; it neither keeps the old one nor adds to it.
  style s = linked("x");
  s.set_url("");
  EXPECT_TRUE(s.m_url.empty());
}

// Comparison covers the kind of colour as well as its value, so a palette index differs from a
// named colour. The bright flag counts too, even for the default colour.
TEST(StyleColor, Equality) {
  EXPECT_EQ(style::color(), style::color(named::DEFAULT, false));
  EXPECT_NE(style::color(), style::color(named::DEFAULT, true));
  EXPECT_NE(style::color(named::RED, false), style::color(named::RED, true));
  EXPECT_NE(style::color(1), style::color(named::BLACK, false));
  EXPECT_EQ(style::color(232), style::color(232));
  EXPECT_NE(style::color(232), style::color(233));
  EXPECT_EQ(style::color(1, 2, 3), style::color(1, 2, 3));
  EXPECT_NE(style::color(1, 2, 3), style::color(1, 2, 4));
  // URLs take part in comparing styles, and a URL that is only the beginning of another one is
  // different from it.
  EXPECT_NE(linked("a"), linked("b"));
  EXPECT_NE(linked("a"), linked("ab"));
}

TEST(StyleTable, InternsEachStyleOnce) {
  style_table table;
  // A new table already holds the plain style as id 0, so id 0 can be used before anything is
  // added.
  EXPECT_EQ(table.get_num_styles(), 1u);
  EXPECT_EQ(table.get_or_create_id(plain), 0);
  EXPECT_EQ(table.get_num_styles(), 1u);
  // Ids are given out in the order in which styles are first asked for. Asking again returns the
  // old id and leaves the count alone.
  EXPECT_EQ(table.get_or_create_id(bold), 1);
  EXPECT_EQ(table.get_or_create_id(bold), 1);
  EXPECT_EQ(table.get_num_styles(), 2u);
  const style magenta_on_blue = colors({named::MAGENTA, false}, {named::BLUE, false});
  EXPECT_EQ(table.get_or_create_id(magenta_on_blue), 2);
  EXPECT_EQ(table.get_or_create_id(magenta_on_blue), 2);
  EXPECT_EQ(table.get_num_styles(), 3u);
  EXPECT_EQ(table.get_style(2), magenta_on_blue);
}

// With plain as id 0, the 126 palette colours take ids 1 to 126 and the table is full at 127
// styles. A further new style gets id 0, so its text is drawn plain instead of failing.
TEST(StyleTable, FullTableFallsBackToPlain) {
  style_table table;
  for (int i = 0; i < 126; i++)
    EXPECT_EQ(table.get_or_create_id(colors(style::color(std::uint8_t(i)))), i + 1);
  EXPECT_EQ(table.get_num_styles(), 127u);
  EXPECT_EQ(table.get_or_create_id(colors(style::color(200))), 0);
  EXPECT_EQ(table.get_num_styles(), 127u);
  // A full table still finds what it holds: palette colour 125 was the last one added, as id 126.
  EXPECT_EQ(table.get_or_create_id(colors(style::color(125))), 126);
}

// The table looks up both ids and prints the change between their styles. Equal ids print nothing,
// so the expected text has three changes for four calls. Bold to red starts with a reset because
// bold has to go off.
TEST(StyleTable, PrintsChangesBetweenIds) {
  style_table table;
  const style::id_t b = table.get_or_create_id(bold);
  const style::id_t red = table.get_or_create_id(colors({named::RED, false}));
  test_printer pp(true);
  table.print_any_style_changes(&pp, b, b);
  table.print_any_style_changes(&pp, 0, b);
  table.print_any_style_changes(&pp, b, red);
  table.print_any_style_changes(&pp, red, 0);
  EXPECT_EQ(pp.text(), "\33[00;01m\33[K\33[00;31m\33[K\33[m\33[K");
}

using StyleDeathTest = testing::Test;

TEST(StyleDeathTest, ContractFailures) {
  style_table table;
  // The printer is required even when both ids are equal and there would be nothing to print.
  EXPECT_CONTRACT_FAILURE(table.print_any_style_changes(nullptr, 0, 0), "print_any_style_changes");
  // Only id 0 exists in a new table, so 1 is the first id out of range.
  EXPECT_CONTRACT_FAILURE(table.get_style(1), "get_style");
  test_printer pp(true);
  bool separator = false;
  EXPECT_CONTRACT_FAILURE(
      style::color(static_cast<named>(9), false).print_sgr(&pp, true, separator), "print_sgr");
}
