// The text-art subcommands of wox-probe, run as a separate program and
// compared on their whole output.
#include "../probe/probe-run.h"

#include "pretty-print.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using probe_run::run_probe;
using probe_run::run_result;

namespace {

// One run of the program: words are its arguments, beginning with the subcommand, and out is all
// it must write to standard output.
struct probe_case {
  std::vector<std::string> words;
  std::string out;
};

// Holds each run to status 0, the exact output and nothing on standard error. The arguments are
// joined into call so that a failure shows which run it was, and the status check adds the error
// text, which tells why a call was refused.
void expect_outputs(const std::vector<probe_case> &cases, const scratch_directory &dir) {
  for (const probe_case &c : cases) {
    std::string call;
    for (const std::string &w : c.words)
      call += w + " ";
    const run_result r = run_probe(dir, c.words);
    EXPECT_EQ(r.status, 0) << call << r.err;
    EXPECT_EQ(r.out, c.out) << call;
    EXPECT_EQ(r.err, "") << call;
  }
}

// Encodes c with the printer's own code point routine; the text is copied into the result before
// the printer is destroyed.
std::string utf8(uint32_t c) {
  text_printer pp;
  pp_add_code_point(&pp, c);
  return pp_formatted_text(&pp);
}

// Pads to four digits but lets longer values grow, so ' ' gives U+0020 and 0x1F642 gives U+1F642.
// Sixteen bytes hold the longest result, "U+" with eight digits and the terminator.
std::string hex(uint32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", unsigned(c));
  return text;
}

} // namespace

TEST(ArtProbe, Sgr) {
  scratch_directory dir;
  // The output is the code that turns the first style into the second. Turning bold on or off
  // starts with the reset 00, after which remaining colours must be given again: bold red on green
  // to plain red is 00;31, while green to red is just 31. Without --color, or between equal
  // styles, no colour code is written. Links go by --url-format alone: going from one link to
  // another closes the old one first, and an address runs to the end of the word, so "b,c" keeps
  // its comma.
  expect_outputs(
      {
          {{"art-sgr", "--color", "plain", "bold"}, "\33[00;01m\33[K\n"},
          {{"art-sgr", "--color", "bold,underscore,blink", "plain"}, "\33[00m\33[K\n"},
          {{"art-sgr", "--color", "bold,fg=red,bg=green", "fg=red"}, "\33[00;31m\33[K\n"},
          {{"art-sgr", "--color", "plain", "bold,fg=red,bg=green"}, "\33[00;01;31;42m\33[K\n"},
          {{"art-sgr", "--color", "fg=green", "fg=red"}, "\33[31m\33[K\n"},
          {{"art-sgr", "--color", "plain", "fg=bright-default"}, "\33[m\33[K\n"},
          {{"art-sgr", "--color", "plain", "fg=bright-white,bg=bright-black"},
           "\33[97;100m\33[K\n"},
          {{"art-sgr", "--color", "plain", "fg=232,bg=253/247/231"},
           "\33[38;5;232;48;2;253;247;231m\33[K\n"},
          {{"art-sgr", "plain", "bold"}, "\n"},
          {{"art-sgr", "--color", "plain", "plain"}, "\n"},
          {{"art-sgr", "--url-format=st", "plain", "url=http://x/\\xc3\\xa9"},
           "\33]8;;http://x/\xC3\xA9\33\\\n"},
          {{"art-sgr", "--url-format=bel", "url=a", "url=b,c"}, "\33]8;;\a\33]8;;b,c\a\n"},
          {{"art-sgr", "--url-format=none", "plain", "url=a"}, "\n"},
          {{"art-sgr", "--color", "--url-format=bel", "plain", "bold,url=u"},
           "\33[00;01m\33[K\33]8;;u\a\n"},
      },
      dir);
  // Each call is refused with status 2: a missing second style, an unknown colour name, 256 where
  // 255 is the largest 8-bit colour, a word that is no attribute, and an unknown link format.
  for (const std::vector<std::string> &words : std::vector<std::vector<std::string>>{
           {"art-sgr", "plain"},
           {"art-sgr", "plain", "fg=purple"},
           {"art-sgr", "plain", "fg=256"},
           {"art-sgr", "plain", "bright-1"},
           {"art-sgr", "--url-format=osc", "plain", "plain"},
       })
    EXPECT_EQ(run_probe(dir, words).status, 2) << words.back();
}

TEST(ArtProbe, Styled) {
  scratch_directory dir;
  // s= is a character's number in the list of styles printed last. Each attribute in a sequence
  // adds its own style if it is new, so 01;31 makes style 1 (bold) and style 2 (bold red), and 'A'
  // uses just the second; four characters thus come to nine styles. A sequence after the last
  // character still adds one. U+26A0, U+0423 and U+1F642 are 1 + 1 + 2 = 4 columns wide, as
  // combining marks take none. A zero width space joins the character before it and is dropped at
  // the start, where there is none.
  expect_outputs(
      {
          {{"art-styled", "`\\e[01m\\e[Kfoo\\e[m\\e[K'"},
           "U+0060 s=0\nU+0066 s=1\nU+006F s=1\nU+006F s=1\nU+0027 s=0\nwidth=5 styles=2\n"
           "style 0: plain\nstyle 1: bold\n"},
          {{"art-styled", "\\e[01;31mA\\e]8;;u\\aB\\e[38;5;7;48;2;1;2;3mC\\e[5;4;97mD"},
           "U+0041 s=2\nU+0042 s=3\nU+0043 s=5\nU+0044 s=8\nwidth=4 styles=9\n"
           "style 0: plain\nstyle 1: bold\nstyle 2: bold,fg=red\nstyle 3: bold,fg=red,url=u\n"
           "style 4: bold,fg=7,url=u\nstyle 5: bold,fg=7,bg=1/2/3,url=u\n"
           "style 6: bold,blink,fg=7,bg=1/2/3,url=u\n"
           "style 7: bold,underscore,blink,fg=7,bg=1/2/3,url=u\n"
           "style 8: bold,underscore,blink,fg=bright-white,bg=1/2/3,url=u\n"},
          {{"art-styled", "\\xe2\\x9a\\xa0\\xef\\xb8\\x8f\\xd0\\xa3\\xcc\\x86\\xf0\\x9f\\x99\\x82"},
           "U+26A0 s=0 emoji\nU+0423 s=0 +U+0306\nU+1F642 s=0\nwidth=4 styles=1\n"
           "style 0: plain\n"},
          {{"art-styled", "\\xe2\\x80\\x8ba\\xe2\\x80\\x8b\\xff\\tb"},
           "U+0061 s=0 +U+200B\nU+0009 s=0\nU+0062 s=0\nwidth=3 styles=1\nstyle 0: plain\n"},
          {{"art-styled", "\\ex[31mA\\e[100m"},
           "U+0078 s=0\nU+0041 s=1\nwidth=2 styles=3\nstyle 0: plain\nstyle 1: fg=red\n"
           "style 2: fg=red,bg=bright-black\n"},
          {{"art-styled", ""}, "width=0 styles=1\nstyle 0: plain\n"},
      },
      dir);
  // An empty string is a valid argument, as the last case shows, but leaving the argument out is
  // an error.
  EXPECT_EQ(run_probe(dir, {"art-styled"}).status, 2);
}

TEST(ArtProbe, Canvas) {
  scratch_directory dir;
  // The program decodes the backslash escapes. The first link ends with escape and backslash and
  // the second with a bell, and both are read whatever form --url-format picks for the output.
  const std::string links = dir.write("links", "text 1 1 \\e]8;;http://a\\e\\\\foo\n"
                                               "text 5 1 \\e]8;;http://b\\abar\n");
  // The letters name the sides that a line leaves by, so "dr" is a top left corner, and "-" has no
  // sides and prints as a blank. The first eight entries draw a 3 by 3 box, and each arrow covers
  // three rows from row 0. The wide U+1F642 in column 6 covers column 7 as well. The empty line is
  // skipped.
  const std::string lines = dir.write("lines", "lines 0 0 dr\nlines 1 0 lr\nlines 2 0 dl\n"
                                               "lines 0 1 ud\nlines 2 1 ud\n"
                                               "lines 0 2 ur\nlines 1 2 lr\nlines 2 2 ul\n"
                                               "\n"
                                               "arrow up 4 0 3\narrow down 5 0 3\n"
                                               "cell 6 0 U+26A0 emoji\ncell 6 1 U+1F642\n"
                                               "lines 7 2 -\n");
  // The fill covers columns 1 to 3 of row 1 and takes just the first character of its text, 'x'.
  // The text on row 2 keeps its own blanks, so " a  " overwrites all four asterisks, and the
  // trailing blanks are left out when the row prints.
  const std::string painted = dir.write("painted", "asterisks\nfill 1 1 3 1 \\e[32mxy\n"
                                                   "text 0 2  a  \n");
  const std::string circle = [&] {
    std::string script;
    for (int y = 0; y < 10; y++)
      for (int x = 0; x < 10; x++) {
        // The squared distance from (5, 5): up to 9 is red, up to 24 is green, and more stays
        // unpainted. On row 1 the vertical part is 16, so the horizontal part may be at most 8,
        // which gives columns 3 to 7; on row 0 it is 25 already and the row stays empty.
        const int d = (x - 5) * (x - 5) + (y - 5) * (y - 5);
        if (d <= 24)
          script += "text " + std::to_string(x) + " " + std::to_string(y) +
                    (d <= 9 ? " \\e[31m*\n" : " \\e[32m*\n");
      }
    return dir.write("circle", script);
  }();
  // Options change the codes or the line characters around a script's cells, not where the cells
  // stand. Links are written even without --color once a link format is set. The prefix, with its
  // escape decoded to a tab, also starts rows that are otherwise empty. A canvas of no columns
  // still prints a line end for each of its two rows.
  expect_outputs(
      {
          {{"art-canvas", "9", "3", links}, "\n foo bar\n\n"},
          {{"art-canvas", "--color", "--url-format=st", "9", "3", links},
           "\n \33]8;;http://a\33\\foo\33]8;;\33\\ \33]8;;http://b\33\\bar\33]8;;\33\\\n\n"},
          {{"art-canvas", "--url-format=bel", "9", "3", links},
           "\n \33]8;;http://a\afoo\33]8;;\a \33]8;;http://b\abar\33]8;;\a\n\n"},
          {{"art-canvas", "--prefix=>\\t", "9", "3", links}, ">\t\n>\t foo bar\n>\t\n"},
          {{"art-canvas", "8", "3", lines},
           "+-+ ^|\xE2\x9A\xA0\xEF\xB8\x8F\n| | ||\xF0\x9F\x99\x82\n+-+ |v\n"},
          {{"art-canvas", "--theme=unicode", "8", "3", lines},
           "┌─┐ ^│\xE2\x9A\xA0\xEF\xB8\x8F\n"
           "│ │ ││\xF0\x9F\x99\x82\n"
           "└─┘ │v\n"},
          {{"art-canvas", "4", "3", painted}, "****\n*xxx\n a\n"},
          {{"art-canvas", "--color", "4", "3", painted}, "****\n*\33[32m\33[Kxxx\33[m\33[K\n a\n"},
          {{"art-canvas", "--color", "10", "10", circle},
           "\n   \33[32m\33[K*****\33[m\33[K\n"
           "  \33[32m\33[K***\33[31m\33[K*\33[32m\33[K***\33[m\33[K\n"
           " \33[32m\33[K**\33[31m\33[K*****\33[32m\33[K**\33[m\33[K\n"
           " \33[32m\33[K**\33[31m\33[K*****\33[32m\33[K**\33[m\33[K\n"
           " \33[32m\33[K*\33[31m\33[K*******\33[32m\33[K*\33[m\33[K\n"
           " \33[32m\33[K**\33[31m\33[K*****\33[32m\33[K**\33[m\33[K\n"
           " \33[32m\33[K**\33[31m\33[K*****\33[32m\33[K**\33[m\33[K\n"
           "  \33[32m\33[K***\33[31m\33[K*\33[32m\33[K***\33[m\33[K\n"
           "   \33[32m\33[K*****\33[m\33[K\n"},
          {{"art-canvas", "0", "2", dir.write("empty", "")}, "\n\n"},
      },
      dir);

  const std::string bad = dir.write("bad", "asterisks\nlines 0 0 x\n");
  const run_result r = run_probe(dir, {"art-canvas", "2", "2", bad});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "wox-probe: " + bad + ":2: bad line\n");
  for (const std::vector<std::string> &words : std::vector<std::vector<std::string>>{
           {"art-canvas", "2", "2"},
           {"art-canvas", "--theme=round", "2", "2", bad},
           {"art-canvas", "-1", "2", bad},
           {"art-canvas", "2", "2", dir / "missing"},
       })
    EXPECT_EQ(run_probe(dir, words).status, 2) << words[1];
}

// The whole listing of each theme, from the characters of its cell kinds
// and of the sixteen junctions.
TEST(ArtProbe, Theme) {
  // One character for each of the 35 cell kinds. The loop below indexes this string and the next
  // array with the same number, so both must keep that length and order.
  const std::string ascii_cells = "|~|++||-|++++^|v|+->|<-+-+|+-+++`-|";
  const uint32_t unicode_cells[] = {0x251C, 0x2500, 0x253C, 0x252C, 0x2534, 0x2502, 0x2524,
                                    0x2500, 0x2502, 0x256D, 0x256E, 0x2570, 0x256F, '^',
                                    0x2502, 'v',    0x2502, 0x2514, 0x2500, '>',    0x2502,
                                    '<',    0x2500, 0x2518, 0x2500, 0x2510, 0x2502, 0x2518,
                                    0x2500, 0x250C, 0x2514, 0x251C, 0x2570, 0x2500, 0x2502};
  // The index is a sum of sides, right 1, left 2, down 4 and up 8, so "udr" stands at 8 + 4 + 1 =
  // 13. The two junction lists below follow the same order: index 3, "lr", is '-' in one and
  // U+2500 in the other.
  const char *junction_names[] = {"-", "r",  "l",  "lr",  "d",  "dr",  "dl",  "dlr",
                                  "u", "ur", "ul", "ulr", "ud", "udr", "udl", "udlr"};
  const std::string ascii_junctions = " ++-++++++++|+++";
  const uint32_t box_junctions[] = {' ',    0x2576, 0x2574, 0x2500, 0x2577, 0x250C, 0x2510, 0x252C,
                                    0x2575, 0x2514, 0x2518, 0x2534, 0x2502, 0x251C, 0x2524, 0x253C};
  auto listing = [&](bool unicode, bool emoji) {
    std::string out =
        "unicode=" + std::to_string(unicode) + " emoji=" + std::to_string(emoji) + "\n";
    for (int i = 0; i < 35; i++) {
      const uint32_t c = unicode ? unicode_cells[i] : uint32_t(ascii_cells[i]);
      out += "cell " + std::to_string(i) + " " + hex(c) + " " + utf8(c) + "\n";
    }
    for (int i = 0; i < 16; i++) {
      const uint32_t c = unicode ? box_junctions[i] : uint32_t(ascii_junctions[i]);
      out += std::string("lines ") + junction_names[i] + " " + hex(c) + " " + utf8(c) + "\n";
    }
    return out;
  };
  scratch_directory dir;
  // The emoji theme uses the same characters as the unicode one here, so its listing differs just
  // in the heading line.
  const std::string ascii = listing(false, false), unicode = listing(true, false),
                    emoji = listing(true, true);
  expect_outputs({{{"art-theme", "ascii"}, ascii},
                  {{"art-theme", "unicode"}, unicode},
                  {{"art-theme", "emoji"}, emoji}},
                 dir);
  EXPECT_EQ(run_probe(dir, {"art-theme", "round"}).status, 2);
  EXPECT_EQ(run_probe(dir, {"art-theme"}).status, 2);
}

TEST(ArtProbe, Table) {
  scratch_directory dir;
  // A cell with no text and one with just a trailing blank both come out empty. Each column has an
  // X or an O somewhere and is one wide, so an empty cell prints as a single blank.
  const std::string tic_tac_toe = dir.write("tic-tac-toe", "cell 0 0 X\ncell 1 0\ncell 2 0 \n"
                                                           "cell 0 1 O\ncell 1 1 O\ncell 2 1\n"
                                                           "cell 0 2 X\ncell 1 2\ncell 2 2 O\n");
  // A span over a covered cell is dropped; "row" grows a 0-row table.
  // "green" widens the last column by its excess of 1; then "kept" shares
  // its excess of 3 as 1 per column plus the remainder on the last.
  const std::string grown = dir.write("grown", "row\nspan 0 0 3 1 right top \\e[32mgreen\n"
                                               "row\nmaybe 1 0 2 2 dropped\nmaybe 0 1 2 1 kept\n"
                                               "cell 2 1 \\xf0\\x9f\\x99\\x82\n");
  // Escape codes take no columns, so the coloured run has the same layout as the plain one. A
  // table without rows prints a lone line end.
  expect_outputs(
      {
          {{"art-table", "3", "3", tic_tac_toe},
           "+-+-+-+\n|X| | |\n+-+-+-+\n|O|O| |\n+-+-+-+\n|X| |O|\n+-+-+-+\n"},
          {{"art-table", "--theme=unicode", "3", "3", tic_tac_toe},
           "┌─┬─┬─┐\n│X│ │ │\n├─┼─┼─┤\n│O│O│ │\n├─┼─┼─┤\n│X│ │O│\n└─┴─┴─┘\n"},
          {{"art-table", "3", "0", grown},
           "+--------+\n|   green|\n+----+---+\n|kept|\xF0\x9F\x99\x82 |\n+----+---+\n"},
          {{"art-table", "--theme=emoji", "--color", "3", "0", grown},
           "┌────────┐\n│   \33[32m\33[Kgreen\33[m\33[K│\n├────┬───┤\n│kept│\xF0\x9F\x99\x82 │\n"
           "└────┴───┘\n"},
          {{"art-table", "2", "0", dir.write("none", "")}, "\n"},
      },
      dir);

  const std::string bad = dir.write("bad", "cell 0 0 a\nspan 0 0 1 1 middle top b\n");
  const run_result r = run_probe(dir, {"art-table", "2", "2", bad});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "wox-probe: " + bad + ":2: bad line\n");
  for (const std::vector<std::string> &words : std::vector<std::vector<std::string>>{
           {"art-table", "2", "2"},
           {"art-table", "--theme=round", "2", "2", tic_tac_toe},
           {"art-table", "2", "-1", tic_tac_toe},
           {"art-table", "2", "2", dir / "missing"},
       })
    EXPECT_EQ(run_probe(dir, words).status, 2) << words[1];
  // Covering a cell twice breaks the table's contract.
  EXPECT_EQ(
      run_probe(dir, {"art-table", "1", "1", dir.write("twice", "cell 0 0\ncell 0 0\n")}).status,
      4);
}

TEST(ArtProbe, Tree) {
  scratch_directory dir;
  // Two blanks of indentation make one level, and the empty line between the leaves is skipped
  // without ending their parent's list. The bold code before "Child 1" is read as a style, so it
  // leaves no trace in the output.
  const std::string tree = dir.write("tree", "Root\n  Child 0\n    Leaf 0\n\n    Leaf 1\n"
                                             "  \\e[01mChild 1\n    Leaf 2\n      Leaf 3\n"
                                             "  Child 2\n");
  // A child with a later sibling keeps a line running down past its own subtree, while the last
  // child leaves blanks: "Leaf 3" has a bar for "Child 1" and then blanks for "Leaf 2". An empty
  // script is accepted and prints nothing.
  expect_outputs(
      {
          {{"art-tree", tree},
           "Root\n+- Child 0\n|  +- Leaf 0\n|  `- Leaf 1\n+- Child 1\n|  `- Leaf 2\n"
           "|     `- Leaf 3\n`- Child 2\n"},
          {{"art-tree", "--theme=unicode", tree},
           "Root\n├─ Child 0\n│  ├─ Leaf 0\n│  ╰─ Leaf 1\n├─ Child 1\n│  ╰─ Leaf 2\n"
           "│     ╰─ Leaf 3\n╰─ Child 2\n"},
          {{"art-tree", dir.write("empty", "")}, ""},
      },
      dir);
  // The line at which each script must be refused: an indented root, a second root, and a child
  // two levels deeper than the line before it.
  const struct {
    const char *script;
    int line;
  } bad_trees[] = {{"  Root\n", 1}, {"Root\nSecond root\n", 2}, {"Root\n    Grandchild\n", 2}};
  for (const auto &bad : bad_trees) {
    const std::string script = dir.write("bad", bad.script);
    const run_result r = run_probe(dir, {"art-tree", script});
    EXPECT_EQ(r.status, 2) << bad.script;
    EXPECT_EQ(r.err, "wox-probe: " + script + ":" + std::to_string(bad.line) + ": bad line\n");
  }
  // Unlike the canvas, table and ruler commands, art-tree refuses --color.
  EXPECT_EQ(run_probe(dir, {"art-tree", "--color", tree}).status, 2);
  EXPECT_EQ(run_probe(dir, {"art-tree"}).status, 2);
}

TEST(ArtProbe, Ruler) {
  scratch_directory dir;
  // Given out of order; the box is the tallest label though it is not the
  // farthest.
  const std::string boxes = dir.write("boxes", "6 9 text 01 c\n0 4 box - ab\n");
  const std::string styled = dir.write("styled", "0 5 text 01;33 foo\n10 15 text 01;34 bar\n");
  // A label hangs from the middle column, (first + next - 1) / 2 with the fraction dropped: 1 for
  // "0 4", 7 for "6 9" and 12 for "10 15". A range that is empty or runs backwards draws no ruler,
  // but its connector is placed by the same sum, so "12 10" gives (12 + 9) / 2 = 10 and "3 1"
  // gives 1. An empty label still takes a row.
  expect_outputs(
      {
          {{"art-ruler", "--color", "above", boxes},
           "+--+\n|ab|\n++-+   c\n |     \33[00;01m\33[K|\33[00m\33[K\n"
           "|+~|  \33[00;01m\33[K|+|\33[00m\33[K\n"},
          {{"art-ruler", "--theme=unicode", "below", boxes},
           "├┬─┤  ├┬┤\n │     │\n╭┴─╮   c\n│ab│\n╰──╯\n"},
          {{"art-ruler", "--color", "below", styled},
           "\33[00;01;33m\33[K|~+~|\33[00m\33[K     \33[00;01;34m\33[K|~+~|\33[00m\33[K\n"
           "  \33[00;01;33m\33[K|\33[00m\33[K         \33[00;01;34m\33[K|\33[00m\33[K\n"
           " foo       bar\n"},
          {{"art-ruler", "--theme=emoji", "below", dir.write("empty text", "0 3 text -\n")},
           "├┬┤\n │\n\n"},
          {{"art-ruler", "above", dir.write("none", "")}, ""},
          {{"art-ruler", "below", dir.write("empty past", "12 10 text - \n")}, "\n          |\n\n"},
          {{"art-ruler", "above", dir.write("empty empty", "0 0 text - \n")}, "\n|\n\n"},
          {{"art-ruler", "below", dir.write("empty before", "3 1 text - \n")}, "\n |\n\n"},
      },
      dir);
  // "line" is not a kind of label, and the report must place it on the second line.
  const std::string bad = dir.write("bad", "0 5 text - a\n0 5 line - b\n");
  const run_result r = run_probe(dir, {"art-ruler", "below", bad});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "wox-probe: " + bad + ":2: bad line\n");
  for (const std::vector<std::string> &words : std::vector<std::vector<std::string>>{
           {"art-ruler", "below"},
           {"art-ruler", "sideways", boxes},
           {"art-ruler", "--theme=round", "below", boxes},
           {"art-ruler", "below", dir.write("no style", "0 5 text\n")},
           // Negative columns are outside a ruler's contract.
           {"art-ruler", "below", dir.write("negative start", "-1 5 text - x\n")},
           {"art-ruler", "above", dir.write("negative next", "0 -5 text - x\n")},
       })
    EXPECT_EQ(run_probe(dir, words).status, 2) << words[1];
}

// A tab in a table cell or a ruler label counts one column and prints as
// one blank, so the rest of its row stays where the layout put it.
TEST(ArtProbe, TabsInCellsAndLabelsKeepTheirRowsAligned) {
  // "a", tab, "b" is 3 columns wide in the table, and in the ruler it fills columns 0 to 2, so "d"
  // still stands in column 5 under its connector.
  scratch_directory dir;
  expect_outputs(
      {
          {{"art-table", "2", "1", dir.write("table", "cell 0 0 a\\tb\ncell 1 0 c\n")},
           "+---+-+\n|a b|c|\n+---+-+\n"},
          {{"art-ruler", "below", dir.write("ruler", "0 3 text - a\\tb\n4 7 text - d\n")},
           "|+| |+|\n |   |\na b  d\n"},
      },
      dir);
}

// A ruler whose texts reach past the largest column fits no canvas: it
// ends with the report of sizes that no memory can hold, before allocating
// anything, also where two such texts overlap.
TEST(ArtProbe, RulerPastTheLargestColumnRunsOutOfMemory) {
  scratch_directory dir;
  const std::string x12(12, 'x'), x20(20, 'x'), x25(25, 'x');
  // 2147483647 is the largest 32-bit int. In the last script the middle of the range is
  // 2147483642, and 25 columns around it reach 2147483654; the second label, at 2147483646, falls
  // inside that stretch.
  for (const std::string &script : {
           "2147483647 2147483647 text - " + x12 + "\n",
           "2147483640 2147483647 text - " + x20 + "\n",
           "2147483640 2147483645 text - " + x25 + "\n2147483646 2147483647 text - y\n",
       }) {
    const run_result r = run_probe(dir, {"art-ruler", "below", dir.write("ruler", script)});
    EXPECT_EQ(r.status, 1) << script << r.err;
    // The number is the largest 64-bit unsigned value. Status 1 sets this end apart from the 2 of
    // a refused call.
    EXPECT_EQ(r.err, "\nwox-probe: out of memory allocating 18446744073709551615 bytes\n")
        << script;
    EXPECT_EQ(r.out, "") << script;
  }
}

// Sizes no memory can hold end with the out-of-memory report that names
// the program, never with an uncaught exception.
TEST(ArtProbe, HugeSizesRunOutOfMemoryCleanly) {
  scratch_directory dir;
  const std::string empty = dir.write("empty", "");
  const std::string huge_label = dir.write("huge label", "0 2147483647 text - x\n");
  // 100000 by 100000 is ten billion cells, too many for a 32-bit count although each side is
  // small. With no columns there are no cells at all, yet two billion rows must still fail. The
  // ruler's single label asks for 2147483647 columns.
  const std::vector<std::vector<std::string>> calls = {
      {"art-table", "2000000000", "2000000000", empty},
      {"art-table", "100000", "100000", empty},
      {"art-table", "0", "2000000000", empty},
      {"art-canvas", "2000000000", "2000000000", empty},
      {"art-canvas", "100000", "100000", empty},
      {"art-canvas", "0", "2000000000", empty},
      {"art-ruler", "below", huge_label},
  };
  // With 1 GiB as the bound, these sizes fail even on a machine with plenty of memory. The object
  // lives to the end of the test, so it spans all the runs in the loop.
  const probe_run::address_space_limit bounded(rlim_t(1) << 30);
  // Without the bound the calls might really be given the memory, so none is run.
  if (!bounded.active())
    GTEST_SKIP() << "no bound on address space here (the address sanitizer needs more)";
  for (const std::vector<std::string> &words : calls) {
    const run_result r = run_probe(dir, words);
    // Takes three words, so each entry in calls must have at least that many.
    const std::string call = words[0] + " " + words[1] + " " + words[2];
    EXPECT_EQ(r.status, 1) << call << r.err;
    // Just the text around the byte count is checked, since the count itself differs between the
    // calls.
    EXPECT_TRUE(r.err.starts_with("\nwox-probe: out of memory allocating ")) << call << r.err;
    EXPECT_TRUE(r.err.ends_with(" bytes\n")) << call << r.err;
  }
}
