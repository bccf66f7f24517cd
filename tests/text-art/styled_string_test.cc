// Styled strings: parsing coloured and linked UTF-8 text, formatting, and
// the per-character data.
#include "text-art/styled-string.h"

#include "../pretty_print_test_support.h"
#include "text-art-test-support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using text_art::cppchar_t;
using text_art::style;
using text_art::style_table;
using text_art::styled_string;
using text_art::styled_unichar;
using named = style::named_color;

namespace {

// What one character of a styled string should hold.
struct expected_char {
  cppchar_t code;
  // Ids refer to the table the string was parsed with; 0 is the plain style.
  int style_id = 0;
  // Set when variation selector 16 followed the character. The selector leaves this flag and no
  // entry in `combining`.
  bool emoji = false;
  // The characters that joined this one, in text order. The default lets a row name just the code.
  std::vector<cppchar_t> combining = {};
};

// Makes one expected character per byte, so it suits ASCII text only; other characters are written
// out as code points in the rows.
std::vector<expected_char> plain_chars(const char *ascii, int style_id = 0) {
  std::vector<expected_char> result;
  for (const char *p = ascii; *p; p++)
    result.push_back({cppchar_t(*p), style_id});
  return result;
}

// Joins runs of different styles into one expected list, as in plain_chars("a") + plain_chars("b",
// 1). The left side is taken by value and extended.
std::vector<expected_char> operator+(std::vector<expected_char> a,
                                     const std::vector<expected_char> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Compares a string character by character. The size is asserted first so that the loop can't
// index past the end of the string. A failed assertion returns from this helper only, and the
// calling test goes on.
void expect_chars(const styled_string &s, const std::vector<expected_char> &expected,
                  const std::string &context) {
  ASSERT_EQ(s.size(), expected.size()) << context;
  for (size_t i = 0; i < expected.size(); i++) {
    EXPECT_EQ(s[i].get_code(), expected[i].code) << context << " at " << i;
    EXPECT_EQ(s[i].get_style_id(), expected[i].style_id) << context << " at " << i;
    EXPECT_EQ(s[i].emoji_variant_p(), expected[i].emoji) << context << " at " << i;
    EXPECT_EQ(s[i].get_combining_chars(), expected[i].combining) << context << " at " << i;
  }
}

style fg(style::color c) {
  style s;
  s.m_fg_color = c;
  return s;
}

style bg(style::color c) {
  style s;
  s.m_bg_color = c;
  return s;
}

// Stores the code points directly instead of calling set_url, so the expected style does not
// depend on the decoding under test.
style with_url(style s, const std::vector<cppchar_t> &url) {
  s.m_url = url;
  return s;
}

// Turns each byte into one code point, which is right for ASCII only.
std::vector<cppchar_t> code_points(const char *ascii) {
  return std::vector<cppchar_t>(ascii, ascii + std::char_traits<char>::length(ascii));
}

style attributes(bool bold, bool underscore = false, bool blink = false) {
  style s;
  s.m_bold = bold;
  s.m_underscore = underscore;
  s.m_blink = blink;
  return s;
}

// A text, the characters it parses into, and the styles the table then
// holds from id 1 on.
struct parse_case {
  const char *text;
  std::vector<expected_char> chars;
  // Listed in the order the parser first meets them. The plain style, id 0, is left out, so entry
  // 0 here is id 1 in the table.
  std::vector<style> styles;
};

// Parses with a new table, so ids start from 1 in each case. Both sides of the result are checked:
// the characters, and the styles that parsing left in the table, including those no character
// uses.
void expect_parse(const parse_case &c) {
  style_table table;
  const styled_string s(table, c.text);
  expect_chars(s, c.chars, c.text);
  // The count includes the plain style. Checking it first catches extra styles and keeps get_style
  // below within the table, as an id out of range is a contract failure there.
  ASSERT_EQ(table.get_num_styles(), c.styles.size() + 1) << c.text;
  for (size_t i = 0; i < c.styles.size(); i++)
    EXPECT_EQ(table.get_style(style::id_t(i + 1)), c.styles[i]) << c.text << " style " << i + 1;
}

} // namespace

// Text without escape sequences: one character per decoded code point.
TEST(StyledString, PlainText) {
  const struct {
    const char *text;
    std::vector<expected_char> chars;
    // Width in canvas columns, not characters. In the Japanese row "before " takes 7, the four
    // wide characters 8 and " after" 6, which makes 21. A tab or another control character counts
    // as one column.
    int width;
  } cases[] = {
      {"hello world!", plain_chars("hello world!"), 12},
      {"", {}, 0},
      {"\xCF\x80", {{0x3C0}}, 1},
      {"\xF0\x9F\x99\x82", {{0x1F642}}, 2},
      {"\xE2\x9A\xA0\xEF\xB8\x8F", {{0x26A0, 0, true}}, 1},
      {"before \xE6\x96\x87\xE5\xAD\x97\xE5\x8C\x96\xE3\x81\x91 after",
       plain_chars("before ") + std::vector<expected_char>{{0x6587}, {0x5B57}, {0x5316}, {0x3051}} +
           plain_chars(" after"),
       21},
      {"\xD0\xA3\xCC\x86", {{0x423, 0, false, {0x306}}}, 1},
      // Undecodable bytes and values beyond Unicode vanish.
      {"a\xFF"
       "b\xC3",
       plain_chars("ab"), 2},
      {"a\xF8\x88\x80\x80\x80"
       "b",
       plain_chars("ab"), 2},
      {"a\t\x01", {{'a'}, {'\t'}, {1}}, 3},
  };
  for (const auto &c : cases) {
    style_table table;
    const styled_string s(table, c.text);
    expect_chars(s, c.chars, c.text);
    EXPECT_EQ(s.calc_canvas_width(), c.width) << c.text;
    // Text without escapes must add no style, so the table still holds just the plain one.
    EXPECT_EQ(table.get_num_styles(), 1u) << c.text;
  }
}

TEST(StyledString, WidthOfSingleCharacters) {
  style_table table;
  EXPECT_FALSE(styled_string(table, "\xCF\x80")[0].double_width_p());
  EXPECT_TRUE(styled_string(table, "\xF0\x9F\x99\x82")[0].double_width_p());
  // The warning sign stays one column wide even with its emoji variation selector, unlike the
  // smiling face above.
  EXPECT_FALSE(styled_string(table, "\xE2\x9A\xA0\xEF\xB8\x8F")[0].double_width_p());
  // A string can also be made from a single code point. That needs no table, as its character has
  // the plain style 0; the second argument used below sets the emoji flag.
  const styled_string smile(0x1F642);
  expect_chars(smile, {{0x1F642}}, "one code point");
  EXPECT_TRUE(smile[0].double_width_p());
  EXPECT_EQ(smile.calc_canvas_width(), 2);
  expect_chars(styled_string(0x26A0, true), {{0x26A0, 0, true}}, "emoji code point");
}

// Variation selectors, combining characters and characters of no width
// belong to the character before them; with none before them they vanish.
TEST(StyledString, CharactersThatJoinThePreviousOne) {
  // The rows show that order is kept: "a" followed by U+0306, U+200B and U+0301 holds all three in
  // that order. A combining character after a variation selector still joins the sign before both.
  const struct {
    const char *text;
    std::vector<expected_char> chars;
    // Joined characters add no columns, so "a", a zero-width space and "b" take two.
    int width;
  } cases[] = {
      {"\xEF\xB8\x8F"
       "a",
       plain_chars("a"), 1},
      {"a\xE2\x80\x8B"
       "b",
       {{'a', 0, false, {0x200B}}, {'b'}},
       2},
      {"\xE2\x80\x8B"
       "ab",
       plain_chars("ab"), 2},
      {"\xCC\x86"
       "a",
       plain_chars("a"), 1},
      {"a\xCC\x86\xE2\x80\x8B\xCC\x81", {{'a', 0, false, {0x306, 0x200B, 0x301}}}, 1},
      {"\xE2\x9A\xA0\xEF\xB8\x8F\xCC\x86", {{0x26A0, 0, true, {0x306}}}, 1},
  };
  for (const auto &c : cases) {
    style_table table;
    const styled_string s(table, c.text);
    expect_chars(s, c.chars, c.text);
    EXPECT_EQ(s.calc_canvas_width(), c.width) << c.text;
  }
}

TEST(StyledString, SgrSequences) {
  const style bold = attributes(true);
  const style red = fg({named::RED, false});
  // Parameters are applied from left to right, and each changes the current style. In 1;;4 the
  // empty one is skipped, not taken as a reset, so the result is bold and underscored. An extended
  // colour with too few numbers changes nothing, and after an unknown form such as 38;7 the parser
  // goes on with the next parameter. Palette index 300 keeps its low byte, 300 - 256 = 44. In 31;0
  // red is interned although the character ends up plain.
  const parse_case cases[] = {
      {"`\33[01m\33[Kfoo\33[m\33[K'",
       plain_chars("`") + plain_chars("foo", 1) + plain_chars("'"),
       {bold}},
      {"\33[04m\33[KA", plain_chars("A", 1), {attributes(false, true)}},
      {"\33[05m\33[KA", plain_chars("A", 1), {attributes(false, false, true)}},
      {"0\33[31m\33[KR\33[m\33[K2\33[32m\33[KG\33[m\33[K4",
       {{'0'}, {'R', 1}, {'2'}, {'G', 2}, {'4'}},
       {red, fg({named::GREEN, false})}},
      {"\33[38;5;232m\33[KF", plain_chars("F", 1), {fg(style::color(232))}},
      {"\33[48;5;231m\33[KB", plain_chars("B", 1), {bg(style::color(231))}},
      {"\33[38;2;243;250;242m\33[KF", plain_chars("F", 1), {fg({243, 250, 242})}},
      {"\33[48;2;253;247;231m\33[KB", plain_chars("B", 1), {bg({253, 247, 231})}},
      // Every intermediate state of one sequence is interned.
      {"\33[01;31mA",
       plain_chars("A", 2),
       {bold,
        [] {
          // The state after both parameters: bold from 01 is kept when 31 adds the red. It is the
          // second new style, so "A" has id 2 and plain bold has id 1.
          style s = attributes(true);
          s.m_fg_color = {named::RED, false};
          return s;
        }()}},
      {"\33[1;;4mA", plain_chars("A", 2), {bold, attributes(true, true)}},
      {"\33[1;38;5mA", plain_chars("A", 1), {bold}},
      {"\33[1;38;7;4mA", plain_chars("A", 2), {bold, attributes(true, true)}},
      {"\33[38;2;1;2mA", plain_chars("A"), {}},
      {"\33[38mA", plain_chars("A"), {}},
      {"\33[39;49;22;7mA", plain_chars("A"), {}},
      // Colour components keep their low byte; numbers too large to be
      // codes are ignored.
      {"\33[38;5;300mA", plain_chars("A", 1), {fg(style::color(44))}},
      {"\33[99999999999999999999;1mA", plain_chars("A", 1), {bold}},
      // A parameter text without digits does nothing; without any
      // parameters it resets.
      {"\33[31mA\33[;mB\33[mC", {{'A', 1}, {'B', 1}, {'C'}}, {red}},
      {"\33[31;0mA", plain_chars("A"), {red}},
      // Other final bytes drop the sequence.
      {"\33[2KA\33[1JB", plain_chars("AB"), {}},
      // An unaccepted character in a sequence is text, and the sequence
      // goes on.
      {"\33[1\x01mA", {{1}, {'A', 1}}, {bold}},
      {"\33[1 1mA", {{'1'}, {'A', 1}}, {bold}},
      {"\33[1 qA", plain_chars("A"), {}},
      // After ESC, anything but "[" or "]" is text and the state stays.
      {"\33x[31mA", {{'x'}, {'A', 1}}, {red}},
      {"\33\33[31mA", {{0x1B}, {'A', 1}}, {red}},
      // An unfinished sequence is dropped with the parser.
      {"A\33[31", plain_chars("A"), {}},
      {"A\33", plain_chars("A"), {}},
  };
  for (const parse_case &c : cases)
    expect_parse(c);
}

// Each named colour after the last: every state is new, so character i
// gets id i.
TEST(StyledString, EveryNamedColorIsANewStyle) {
  // The first "F" is plain and has id 0, which lines up ids with positions for the rest.
  std::string text = "F";
  // The 16 foreground codes, normal and then bright, give ids 1 to 16. There is no reset between
  // them; each colour replaces the one before.
  for (int base : {30, 90})
    for (int i = 0; i < 8; i++)
      text += "\33[" + std::to_string(base + i) + "m\33[KF";
  // The foreground stays at bright white from the last step above while the 16 backgrounds change,
  // which gives ids 17 to 32.
  for (int base : {40, 100})
    for (int i = 0; i < 8; i++)
      text += "\33[" + std::to_string(base + i) + "m\33[KB";
  style_table table;
  const styled_string s(table, text.c_str());
  // One plain character and 32 coloured ones. The erase sequences after the colours leave no
  // characters behind.
  ASSERT_EQ(s.size(), 33u);
  for (size_t i = 0; i < s.size(); i++)
    EXPECT_EQ(s[i].get_style_id(), i);
  EXPECT_EQ(table.get_style(16).m_fg_color, style::color(named::WHITE, true));
  EXPECT_EQ(table.get_style(17).m_bg_color, style::color(named::BLACK, false));
  // The last style has both colours, which shows that a background code leaves the foreground
  // alone.
  EXPECT_EQ(table.get_style(32).m_fg_color, style::color(named::WHITE, true));
  EXPECT_EQ(table.get_style(32).m_bg_color, style::color(named::WHITE, true));
}

TEST(StyledString, Hyperlinks) {
  const std::vector<cppchar_t> url = code_points("http://example.com");
  const style bold = attributes(true);
  // A link is part of the current style, so opening one interns a style just as an SGR code does.
  // In the row with a reset the link alone is id 1, bold with the link is id 2, and "Y" is back at
  // 0. BEL or ESC backslash ends a command. The command "8;" with one semicolon is not a link and
  // is dropped.
  const parse_case cases[] = {
      {"\33]8;;http://example.com\33\\This is a link\33]8;;\33\\",
       plain_chars("This is a link", 1),
       {with_url(style(), url)}},
      {"\33]8;;http://example.com\aThis is a link\33]8;;\a",
       plain_chars("This is a link", 1),
       {with_url(style(), url)}},
      // An SGR reset also ends the link.
      {"\33]8;;http://example.com\a\33[01mX\33[mY",
       {{'X', 2}, {'Y'}},
       {with_url(style(), url), with_url(bold, url)}},
      // A backslash after anything but ESC is part of the command; ESC
      // alone too.
      {"\33]8;;a\\b\33c\33\\X",
       plain_chars("X", 1),
       {with_url(style(), {'a', '\\', 'b', 0x1B, 'c'})}},
      {"\33]8;;\xC3\xA9\aX", plain_chars("X", 1), {with_url(style(), {0xE9})}},
      // Other commands are dropped.
      {"\33]0;title\aX\33]8;\aY", plain_chars("XY"), {}},
      {"\33]8;;u\aX\33]8;;\aY", {{'X', 1}, {'Y'}}, {with_url(style(), {'u'})}},
  };
  for (const parse_case &c : cases)
    expect_parse(c);
}

// Before the call the table holds plain and bold, ids 0 and 1. Adding the URL makes a linked
// version of each, so "a" moves from 0 to 2 and "b" from 1 to 3. The old styles stay in the table,
// which gives four in all, and the combining character of "b" is kept.
TEST(StyledString, SetUrlKeepsEachCharactersStyle) {
  style_table table;
  styled_string s(table, "a\33[01mb\xCC\x86");
  s.set_url(table, "http://x/\xC3\xA9");
  const std::vector<cppchar_t> url = {'h', 't', 't', 'p', ':', '/', '/', 'x', '/', 0xE9};
  expect_chars(s, {{'a', 2}, {'b', 3, false, {0x306}}}, "linked");
  ASSERT_EQ(table.get_num_styles(), 4u);
  EXPECT_EQ(table.get_style(2), with_url(style(), url));
  EXPECT_EQ(table.get_style(3), with_url(attributes(true), url));
}

TEST(StyledString, AppendCopiesTheCharacters) {
  style_table table;
  styled_string s(table, "ab");
  // Style ids are copied as they are, so both strings have to come from the same table for "c" to
  // stay bold.
  s.append(styled_string(table, "\33[01mc"));
  // Appending an empty string is allowed and changes nothing.
  s.append(styled_string());
  expect_chars(s, {{'a'}, {'b'}, {'c', 1}}, "appended");
}

class StyledStringFormat : public printer_test {};

TEST_F(StyledStringFormat, FormatsThenParses) {
  style_table table;
  // The format is expanded first, so "%%" becomes one percent sign, and the resulting text is then
  // parsed like any other.
  expect_chars(styled_string::from_fmt(table, nullptr, "%%i: %i", 42), plain_chars("%i: 42"),
               "number");
  EXPECT_EQ(styled_string::from_fmt(table, nullptr, "%%i: %i", 42).calc_canvas_width(), 6);
  EXPECT_EQ(table.get_num_styles(), 1u);

  // Fixes the quotation marks, so the expected characters below can be U+2018 and U+2019.
  quote_texts unicode_quotes("\xE2\x80\x98", "\xE2\x80\x99");
  const styled_string quoted = styled_string::from_fmt(table, nullptr, "%qs", "msg");
  // The colour codes that %qs puts around its argument are parsed into a style: "msg" is bold with
  // id 1, while the marks outside it stay plain.
  expect_chars(quoted,
               std::vector<expected_char>{{0x2018}} + plain_chars("msg", 1) +
                   std::vector<expected_char>{{0x2019}},
               "quoted");
  ASSERT_EQ(table.get_num_styles(), 2u);
  EXPECT_EQ(table.get_style(1), attributes(true));
}

TEST_F(StyledStringFormat, StyleOfAColorName) {
  style bold_red = attributes(true);
  bold_red.m_fg_color = {named::RED, false};
  // The name is turned into the style its colour codes stand for: bold red for "error", bold for
  // "quote". An unknown name gives the plain style and is not an error.
  EXPECT_EQ(text_art::get_style_from_color_cap_name("error"), bold_red);
  EXPECT_EQ(text_art::get_style_from_color_cap_name("quote"), attributes(true));
  EXPECT_EQ(text_art::get_style_from_color_cap_name("no-such-colour"), style());
}

TEST(StyledUnichar, PacksItsFields) {
  // Uses the largest Unicode code point and the largest style id together with the flag, so fields
  // that overlapped would spoil each other's values.
  styled_unichar c(0x10FFFF, true, 127);
  EXPECT_EQ(c.get_code(), 0x10FFFFu);
  EXPECT_TRUE(c.emoji_variant_p());
  EXPECT_EQ(c.get_style_id(), 127);
  // Changing the id must replace the old one in full, 127 by 5, and leave the code and the flag as
  // they were.
  c.set_style_id(5);
  EXPECT_EQ(c.get_code(), 0x10FFFFu);
  EXPECT_TRUE(c.emoji_variant_p());
  EXPECT_EQ(c.get_style_id(), 5);
  styled_unichar d('x', false, 0);
  // Setting the flag later must not disturb the code or the id either.
  d.set_emoji_variant();
  EXPECT_TRUE(d.emoji_variant_p());
  EXPECT_EQ(d.get_code(), cppchar_t('x'));
  EXPECT_EQ(d.get_style_id(), 0);
}

using StyledUnicharDeathTest = testing::Test;

TEST(StyledUnicharDeathTest, ContractFailures) {
  // 127 is the last id that fits, so 128 is the first to be refused.
  EXPECT_CONTRACT_FAILURE(styled_unichar('a', false, 128), "styled_unichar");
  // This is 2 to the power of 24, well above the last Unicode code point, which the test before
  // this one stores without trouble.
  EXPECT_CONTRACT_FAILURE(styled_unichar(0x1000000, false, 0), "styled_unichar");
  // A zero-width space may be stored as a character, but asking whether it is double width breaks
  // the contract. The parser avoids such characters by joining them to the one before or dropping
  // them.
  EXPECT_CONTRACT_FAILURE(styled_unichar(0x200B, false, 0).double_width_p(), "double_width_p");
}
