// Paths printed as text swimlanes and as HTML, byte for byte.
#include "diagnostics/paths-output.h"

#include "../libpreproc/line_map_test_support.h"
#include "../replace-all.h"

#include "diagnostics/text-sink.h"
#include "selftest.h"
#include "source-printing-test-support.h"
#include "test-path.h"
#include "xml.h"

#include <gtest/gtest.h>

namespace {

// Events are given the address of these objects, so they sit at namespace scope and outlive the
// path of each fixture that points at them.
const test_function foo{"foo"}, bar{"bar"}, baz{"baz"};

// Ties a quoted source file, its diagnostic context and a path together for one test. A test first
// adjusts the context or printer and adds events, then calls text(), which builds a fresh summary
// from whatever is set at that moment; settings changed afterwards have no effect on the string
// already returned.
class path_fixture {
public:
  // The path is built from the manager, which works because manager is declared before path and
  // members are initialised in declaration order. The charset set in the body gives plain ASCII
  // bars; a test that wants another one overrides it before printing.
  explicit path_fixture(std::string_view source = "int x;\n") : f(source), path(manager) {
    f.ctx.set_text_art_charset(1);
  }

  // The summary printed on the context's text sink.
  std::string text(bool check_rich_locations = false, bool show_depths = true) {
    diagnostics::text_sink &sink = *f.ctx.get_sink(0).as_text_sink();
    text_printer *pp = sink.get_printer();
    const diagnostics::source_quoting_policy policy(f.ctx);
    // Colour and event links are read here from the printer and the context, so both must be set
    // before text() is called. Loose grouping is the default: with check_rich_locations false,
    // events at location 0 can share a range.
    const diagnostics::path_summary summary(policy, *pp, path, check_rich_locations,
                                            pp->m_show_color,
                                            f.ctx.m_source_printing.show_event_links);
    // Saved before printing, because drawing the swimlanes works through the same printer and
    // could leave its prefixing changed.
    const prefixing_rule rule = pp->m_prefixing_rule;
    diagnostics::print_path_summary_as_text(summary, sink, show_depths);
    // Swimlane bars must not leave every later line prefixed.
    EXPECT_EQ(pp->m_prefixing_rule, rule);
    // The text is copied into a string before the printer's output is discarded; in the other
    // order the result would be lost. Discarding also lets a second call start from an empty
    // buffer.
    std::string result = pp_formatted_text(pp);
    pp_discard_output(pp);
    return result;
  }

  // Declared first, so the ASCII quotes are in force before the context and path exist and until
  // after they are destroyed. The expected strings rely on them: %<foo%> must come out as `foo'.
  selftest::auto_ascii_quotes quotes;
  quoted_file f;
  test_location_manager manager;
  test_path path;
};

// Eight events, all at the unknown location 0, with depths 0 0 1 1 2 1 1 2. Neighbours of equal
// function and depth join, giving the ranges 1-2, 3-4, 5, 6-7 and 8 that calls_ascii spells out;
// changing an event here means changing that text too.
void add_calls_and_returns(test_path &path) {
  path.add(0, 0, &foo, "entering %<foo%>");
  path.add(0, 0, &foo, "calling %<bar%>");
  path.add(0, 1, &bar, "entering %<bar%>");
  path.add(0, 1, &bar, "calling %<baz%>");
  path.add(0, 2, &baz, "entering %<baz%>");
  path.add(0, 1, &bar, "returning to %<bar%>");
  path.add(0, 1, &bar, "calling %<baz%>");
  path.add(0, 2, &baz, "entering %<baz%>");
}

// An empty path has no ranges, so not even a heading or a newline is written.
TEST(PathText, NoEventsPrintNothing) {
  path_fixture p;
  EXPECT_EQ(p.text(), "");
}

// With a single function at a single depth there is no call to draw, so the events are listed
// straight under the heading with no lane.
TEST(PathText, OneFunctionHasNoBars) {
  path_fixture p;
  p.path.add(0, 0, &foo, "first %<free%>");
  p.path.add(0, 0, &foo, "double %<free%>");
  EXPECT_EQ(p.text(), "  `foo': events 1-2 (depth 0)\n (1): first `free'\n (2): double `free'\n");
  // With the rich-location check on, unknown locations never join.
  EXPECT_EQ(p.text(true), "  `foo': event 1 (depth 0)\n (1): first `free'\n"
                          "  `foo': event 2 (depth 0)\n (2): double `free'\n");
}

// Each call moves the bar seven columns right: bars stand at columns 4, 11 and 18, counted from 0.
// A heading starts two columns left of its bar, so the arrow from column 4 puts `bar' at column 9
// and its bar at 11. A return draws the arrow back from the deeper bar at 18 to the one at 11,
// then one more bar line before the heading.
const char calls_ascii[] = "  `foo': events 1-2 (depth 0)\n"
                           "    |\n"
                           "    | (1): entering `foo'\n"
                           "    | (2): calling `bar'\n"
                           "    |\n"
                           "    +--> `bar': events 3-4 (depth 1)\n"
                           "           |\n"
                           "           | (3): entering `bar'\n"
                           "           | (4): calling `baz'\n"
                           "           |\n"
                           "           +--> `baz': event 5 (depth 2)\n"
                           "                  |\n"
                           "                  | (5): entering `baz'\n"
                           "                  |\n"
                           "           <------+\n"
                           "           |\n"
                           "         `bar': events 6-7 (depth 1)\n"
                           "           |\n"
                           "           | (6): returning to `bar'\n"
                           "           | (7): calling `baz'\n"
                           "           |\n"
                           "           +--> `baz': event 8 (depth 2)\n"
                           "                  |\n"
                           "                  | (8): entering `baz'\n"
                           "                  |\n";

TEST(PathText, CallsAndReturnsAscii) {
  path_fixture p;
  add_calls_and_returns(p.path);
  EXPECT_EQ(p.text(), calls_ascii);
}

TEST(PathText, CallsAndReturnsUnicode) {
  path_fixture p;
  // Replaces the ASCII charset chosen by the fixture's constructor, so it has to come before
  // text().
  p.f.ctx.set_text_art_charset(2);
  add_calls_and_returns(p.path);
  // The expected text is derived from the ASCII version, so both charsets are held to the same
  // layout. None of the three patterns occurs inside another, and each replacement has as many
  // characters as its pattern, so columns stay aligned.
  const std::string expected = test_text::replace_all(
      calls_ascii, {{"|", "\u2502"},
                    {"+-->", "\u2514\u2500\u2500>"},
                    {"<------+", "<\u2500\u2500\u2500\u2500\u2500\u2500\u2518"}});
  EXPECT_EQ(p.text(), expected);
  // Guards the derivation itself: had the replacement changed nothing, expected would still hold
  // ASCII arrows and this search would fail.
  EXPECT_NE(expected.find("    \u2514\u2500\u2500> `bar': events 3-4 (depth 1)\n"),
            std::string::npos);
}

// Returns from depth 2 straight to depth 0, passing over the lane at depth 1. The arrow must reach
// the outermost bar in one stroke instead of stopping at the middle one.
TEST(PathText, ReturnsSkippingADepth) {
  path_fixture p;
  const test_function test{"test"}, make_boxed_int{"make_boxed_int"},
      wrapped_malloc{"wrapped_malloc"}, free_boxed_int{"free_boxed_int"},
      wrapped_free{"wrapped_free"};
  // Three rounds of two nested calls, with a return to depth 0 between rounds, so there are nine
  // ranges and two returns.
  const std::pair<const test_function *, int> ranges[] = {
      {&test, 0}, {&make_boxed_int, 1}, {&wrapped_malloc, 2},
      {&test, 0}, {&free_boxed_int, 1}, {&wrapped_free, 2},
      {&test, 0}, {&make_boxed_int, 1}, {&wrapped_malloc, 2}};
  for (const auto &[function, depth] : ranges) {
    p.path.add(0, depth, function, "a");
    p.path.add(0, depth, function, "b");
  }
  const std::string text = p.text();
  // Each of the nine ranges takes five lines: heading, bar, two events, bar. Each of the two
  // returns adds an arrow line and a bar line, so the total is 45 + 4 = 49 newlines.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9 * 5 + 2 * 2);
  // The arrow spans columns 4 to 18: the head at 4, thirteen dashes, and the corner under the bar
  // of depth 2.
  const std::string return_lines = "                  |\n    <-------------+\n    |\n  `test'";
  size_t first = text.find(return_lines);
  ASSERT_NE(first, std::string::npos);
  // Searching again from one past the first match shows that the second return is drawn the same
  // way as the first.
  EXPECT_NE(text.find(return_lines, first + 1), std::string::npos);
}

// The function is the same throughout, so depth alone must split the ranges and indent them. Seven
// events at depths 0 0 1 1 2 2 3 leave event 7 by itself in the last range.
TEST(PathText, RecursionIndents) {
  path_fixture p;
  const test_function factorial{"factorial"};
  for (int depth : {0, 0, 1, 1, 2, 2, 3})
    p.path.add(0, depth, &factorial, "recurse");
  const std::string text = p.text();
  // Finds the last call arrow, then steps back to the newline that begins its line; adding 1 drops
  // that newline. Only the innermost frame is compared, with its arrow at column 18 and its bar at
  // 25.
  const size_t last = text.rfind("\n  ", text.rfind("+-->")) + 1;
  EXPECT_EQ(text.substr(last), "                  +--> `factorial': event 7 (depth 3)\n"
                               "                         |\n"
                               "                         | (7): recurse\n"
                               "                         |\n");
}

// These wrap text in the terminal sequences for bold cyan and reset. The argument must be a string
// literal, since the pieces are joined by literal concatenation.
#define PATH_COLOR(text) "\33[01;36m\33[K" text "\33[m\33[K"
// The quote marks stay outside the bold sequence; only the quoted word is highlighted.
#define QUOTED(text) "`\33[01m\33[K" text "\33[m\33[K'"

TEST(PathText, Colours) {
  path_fixture p;
  // Has to be set before text(), which hands the printer's colour flag to the summary when it
  // builds it.
  p.f.ctx.get_sink(0).get_printer()->m_show_color = true;
  p.path.add(0, 0, &foo, "a");
  p.path.add(0, 1, &bar, "b");
  // Bars, the call arrow and the event numbers each get their own colour sequence, while
  // indentation, depths and event texts stay plain. The space between a bar and "(1)" is therefore
  // outside both sequences.
  EXPECT_EQ(
      p.text(),
      "  " QUOTED(
          "foo") ": event 1 (depth 0)\n"
                 "    " PATH_COLOR(
                     "|") "\n"
                          "    " PATH_COLOR("|") " " PATH_COLOR(
                              "(1)") ": a\n"
                                     "    " PATH_COLOR(
                                         "|") "\n"
                                              "    " PATH_COLOR("+--> ") QUOTED(
                                                  "bar") ": event 2 (depth 1)\n"
                                                         "           " PATH_COLOR(
                                                             "|") "\n"
                                                                  "           " PATH_COLOR("|") " " PATH_COLOR(
                                                                      "(2)") ": b\n"
                                                                             "          "
                                                                             " " PATH_COLOR(
                                                                                 "|") "\n");
}

// Events 1 and 3 share a thread and a function, yet event 2 on the other thread lies between them,
// so they stay in separate ranges. A thread heading is printed at each change of thread, with a
// blank line before it except at the top.
TEST(PathText, TwoThreads) {
  path_fixture p;
  const int a = p.path.thread("A"), b = p.path.thread("B");
  // Events are built by hand here because the shorter add() form takes no thread.
  p.path.add(std::make_unique<test_event>(0, 0, &foo, a, "one"));
  p.path.add(std::make_unique<test_event>(0, 0, &bar, b, "two"));
  p.path.add(std::make_unique<test_event>(0, 0, &foo, a, "three"));
  EXPECT_EQ(p.text(), "Thread: `A'\n  `foo': event 1 (depth 0)\n (1): one\n"
                      "\nThread: `B'\n  `bar': event 2 (depth 0)\n (2): two\n"
                      "\nThread: `A'\n  `foo': event 3 (depth 0)\n (3): three\n");
}

// A thread that starts deeper than it returns to has no column to return
// to: the lane starts again at the left.
TEST(PathText, ReturnBelowTheStart) {
  path_fixture p;
  p.path.add(0, 2, &bar, "x");
  p.path.add(0, 1, &foo, "y");
  // An event without a function still gets a lane, since the path as a whole crosses functions;
  // only the name is dropped from its heading. It has the depth of the event before it, so no
  // arrow is drawn either.
  p.path.add(0, 1, nullptr, "z");
  EXPECT_EQ(p.text(false, false), "  `bar': event 1\n    |\n    | (1): x\n    |\n"
                                  "  `foo': event 2\n    |\n    | (2): y\n    |\n"
                                  "  event 3\n    |\n    | (3): z\n    |\n");
}

// An unknown location cannot be quoted, so event 1 is listed as plain text while event 2 gets a
// source quote. Column 10 puts the caret after ten characters: one of margin and nine of source.
TEST(PathText, QuotedRangesAndUnknownLocations) {
  path_fixture p("int a;\nint b;\nint c = foo (b);\n");
  p.path.add(0, 0, nullptr, "from here...", true);
  p.path.add(p.f.at(3, 10), 0, nullptr, "...to here");
  EXPECT_EQ(p.text(true, false), "  event 1\n (1): from here...\n  event 2\nFILENAME:3:10:\n"
                                 " int c = foo (b);\n"
                                 "          ^\n"
                                 "          |\n"
                                 "          (2) ...to here\n");
}

// The reverse order: once a quote has been printed, the unknown location is announced as 0:0
// before its event. Only the text from the second heading onwards is compared, so the first quote
// is not pinned here.
TEST(PathText, UnknownSecondEventAfterAQuote) {
  path_fixture p("int a;\nint b;\nint c = foo (b);\n");
  p.path.add(p.f.at(3, 10), 0, nullptr, "from here...", true);
  p.path.add(0, 0, nullptr, "...to here");
  const std::string text = p.text(true, false);
  EXPECT_EQ(text.substr(text.find("  event 2")), "  event 2\nFILENAME:0:0:\n (2): ...to here\n");
}

// Event 4 has no location and so splits five events of one function into 1-3, 4 and 5. As function
// and depth never change, there are no bars. Within a quote the first location is marked with ^
// and the later ones with ~.
TEST(PathText, RangesOfOneFunctionAreNotJoinedByArrows) {
  path_fixture p("a\nb\nc\nd\ne\n");
  p.path.add(p.f.at(1, 1), 0, &foo, "one");
  p.path.add(p.f.at(2, 1), 0, &foo, "two");
  p.path.add(p.f.at(3, 1), 0, &foo, "three");
  p.path.add(0, 0, &foo, "four");
  p.path.add(p.f.at(5, 1), 0, &foo, "five");
  EXPECT_EQ(p.text(true, false), "  `foo': events 1-3\nFILENAME:1:1:\n"
                                 " a\n ^\n |\n (1) one\n b\n ~\n |\n (2) two\n c\n ~\n |\n"
                                 " (3) three\n"
                                 "  `foo': event 4\nFILENAME:0:0:\n (4): four\n"
                                 "  `foo': event 5\n e\n ^\n |\n (5) five\n");
}

// A range inside a macro expansion is followed by the notes that unwind
// it, and no later event joins it.
TEST(PathText, MacroRangeNotes) {
  path_fixture p("#define N y\nint x = N;\n");
  const fake_macro_node macro_n{"N"};
  // One macro token, expanded at 2:9 where N is used. The map has to exist before the token can be
  // added to it.
  const macro_line_map *map =
      linemap_start_macro_map(line_table, as_node(macro_n), p.f.at(2, 9), 1);
  // The token is spelled at 1:11, the y in the definition. The returned location stands for that y
  // as seen through the expansion.
  const location_t token = linemap_add_macro_token(map, 0, p.f.at(1, 11), p.f.at(1, 11));
  p.path.add(token, 0, nullptr, "here");
  // The same location again: without the macro these two events would be close enough to share a
  // range.
  p.path.add(token, 0, nullptr, "again");
  const std::string text = p.text(true, false);
  // The notes name the real path of the temporary file, unlike the location lines of quotes, which
  // show FILENAME.
  const std::string notes =
      std::string(p.f.path()) + ":2:9: note: in expansion of macro `N'\n int x = N;\n         ^\n";
  EXPECT_EQ(text.substr(0, 10), "  event 1\n") << text;
  const size_t second = text.find("  event 2\n");
  ASSERT_NE(second, std::string::npos) << text;
  // The notes must end exactly where the second heading begins, and the same notes must close the
  // whole text, so each range is followed by its own copy.
  EXPECT_EQ(text.substr(second - notes.size(), notes.size()), notes);
  EXPECT_EQ(text.substr(text.size() - notes.size()), notes);
}

// Events whose line cannot be read are listed with their locations.
TEST(PathText, UnreadableLinesListEvents) {
  path_fixture p("int x;\n");
  p.path.add(p.f.at(2, 3), 0, nullptr, "past the end");
  EXPECT_EQ(p.text(true, false),
            "  event 1\nFILENAME:2:3:\n" + std::string(p.f.path()) + ":2:3: (1): past the end\n");
}

// An HTML writer's hooks that record their calls.
class recording_hooks : public diagnostics::html_event_hooks {
public:
  // Ids are counted from 0, one less than the number printed for the event. A properly closed
  // event 0 leaves "<0>0" in the log.
  void begin_event(unsigned idx) override { log += "<" + std::to_string(idx); }
  void end_event(unsigned idx) override { log += ">" + std::to_string(idx); }
  std::string log;
};

std::string path_html(path_fixture &p, diagnostics::html_event_hooks *hooks = nullptr) {
  test_client_data_hooks client(p.manager);
  // The context only borrows this local object, so it is unset again below before the function
  // returns; otherwise the context would keep a dangling pointer.
  p.f.ctx.set_client_data_hooks(&client);
  // A throwaway parent: only its children are written out, so the root itself never shows in the
  // result.
  xml::element root("root", false);
  xml::printer xp(root);
  xml::element *before = xp.current_element();
  diagnostics::print_path_as_html(xp, p.path, p.f.ctx, hooks,
                                  diagnostics::source_quoting_policy(p.f.ctx));
  // The printer must be back at the element it started from. An element left open would swallow
  // whatever a caller prints next.
  EXPECT_EQ(xp.current_element(), before);
  p.f.ctx.set_client_data_hooks(nullptr);
  text_printer pp;
  for (const auto &child : root.children())
    child->write_as_xml(&pp, 0, true);
  return pp_formatted_text(&pp);
}

// Expected markup of an arrow between two ranges. It starts at the left margin even when its
// neighbours are indented, and ends with a blank line, so callers can splice it between ranges
// unchanged.
std::string svg(const char *kind, int width, const char *points) {
  return std::string("<div class=\"") + kind + "\">\n  <svg height=\"30\" width=\"" +
         std::to_string(width) +
         "\">\n    <defs>\n      <marker id=\"arrowhead\" markerWidth=\"10\" "
         "markerHeight=\"7\"\n              refX=\"0\" refY=\"3.5\" orient=\"auto\" "
         "stroke=\"#0088ce\" fill=\"#0088ce\">\n      <polygon points=\"0 0, 10 3.5, 0 "
         "7\"/>\n      </marker>\n    </defs>\n    <polyline points=\"" +
         points +
         "\"\n              style=\"fill:none;stroke: #0088ce\"\n"
         "              marker-end=\"url(#arrowhead)\"/>\n  </svg>\n</div>\n\n";
}

// A lane's x is 20 + 100 * depth and the width is 50 + 100 * the larger depth: from 2 to 0 the
// line runs from x 220 to 20 in a width of 250. Only a move to a greater depth counts as a call,
// so equal depths are marked as a return.
TEST(PathHtml, ArrowWidthsAndPoints) {
  struct arrow_case {
    int from, to;
    std::string markup;
  };
  const arrow_case cases[] = {
      {0, 0, svg("between-ranges-return", 50, "20,0 20,10 20,10 20,20")},
      {0, 1, svg("between-ranges-call", 150, "20,0 20,10 120,10 120,20")},
      {2, 0, svg("between-ranges-return", 250, "220,0 220,10 20,10 20,20")},
  };
  for (const arrow_case &test : cases) {
    xml::element root("root", false);
    xml::printer xp(root);
    diagnostics::print_between_ranges_svg(xp, test.from, test.to);
    text_printer pp;
    for (const auto &child : root.children())
      child->write_as_xml(&pp, 0, true);
    EXPECT_EQ(pp_formatted_text(&pp), test.markup) << test.from << " " << test.to;
  }
}

TEST(PathHtml, NoEvents) {
  path_fixture p;
  EXPECT_EQ(path_html(p), "<div class=\"event-ranges\"/>\n");
}

// Two events at unknown locations fall into separate ranges, and the hooks must still be called
// around each one, in path order. The texts also check escaping: the closing quote becomes &apos;
// and the ampersand &amp;.
TEST(PathHtml, EventsWithoutSourceAndHooks) {
  path_fixture p;
  p.path.add(0, 0, nullptr, "first %<free%>");
  p.path.add(0, 0, nullptr, "double & free");
  recording_hooks hooks;
  const std::string html = path_html(p, &hooks);
  EXPECT_EQ(hooks.log, "<0>0<1>1");
  // Builds the table expected for a range of one event; the id is the printed number, counted from
  // 1.
  auto range = [](int id, const char *text) {
    return std::string("  <table class=\"event-range-with-margin\">\n"
                       "    <tr>\n"
                       "      <td class=\"event-range\">\n"
                       "        <div class=\"events-hdr\"><span class=\"event-ids\">event ") +
           std::to_string(id) +
           "</span></div>\n"
           "        <p>\n"
           "          <span class=\"event-id\">\n"
           "             (" +
           std::to_string(id) +
           "): \n"
           "          </span>\n"
           "          <span class=\"event-text\">\n"
           "            " +
           text +
           "\n"
           "          </span>\n"
           "        </p>\n"
           "      </td>\n"
           "    </tr>\n"
           "  </table>\n";
  };
  // No function: one root frame without markup for both ranges.
  EXPECT_EQ(html, "<div class=\"event-ranges\">\n" + range(1, "first `free&apos;") +
                      svg("between-ranges-return", 50, "20,0 20,10 20,10 20,20") +
                      range(2, "double &amp; free") + "</div>\n");
}

// Depths 0, 1, 2, 0. The last event goes back to the frame of foo that is still open, so three
// frames are created for four ranges.
TEST(PathHtml, FramesNestAndClose) {
  path_fixture p;
  p.f.ctx.m_show_path_depths = true;
  p.path.add(0, 0, &foo, "a");
  p.path.add(0, 1, &bar, "b");
  p.path.add(0, 2, &baz, "c");
  p.path.add(0, 0, &foo, "d");
  const std::string html = path_html(p);
  // The widths tell the arrows apart: 150 is the call from depth 0 to 1, 250 with the return class
  // is the jump from depth 2 back to 0.
  const size_t call = html.find("between-ranges-call\">\n  <svg height=\"30\" width=\"150\"");
  const size_t ret = html.find("between-ranges-return\">\n  <svg height=\"30\" width=\"250\"");
  ASSERT_NE(call, std::string::npos);
  ASSERT_NE(ret, std::string::npos);
  EXPECT_LT(call, ret);
  size_t frames = 0;
  // Stepping one past each match keeps find from returning the same position forever.
  for (size_t pos = 0; (pos = html.find("stack-frame-with-margin", pos)) != std::string::npos;
       pos++)
    frames++;
  EXPECT_EQ(frames, 3u);
  // The margin of a nested frame is 100 pixels, the same step the arrows use for one depth.
  EXPECT_NE(html.find("<td class=\"interprocmargin\" style=\"padding-left: 100px\"/>"),
            std::string::npos);
  EXPECT_NE(html.find("<span class=\"funcname\">foo</span>: <span class=\"event-ids\">event "
                      "1</span> <span class=\"depth\">(depth 0)</span>"),
            std::string::npos)
      << html;
}

// Returning below the first frame closes every frame and opens a new root
// before the arrow.
TEST(PathHtml, ReturnBelowTheStart) {
  path_fixture p;
  p.path.add(0, 2, &bar, "x");
  p.path.add(0, 1, &foo, "y");
  const std::string html = path_html(p);
  const size_t bar_closed = html.find("</table>\n  <table class=\"stack-frame-with-margin\">");
  const size_t foo_name = html.find("<span>foo</span>");
  // The depths are 2 and 1, but the arrow runs from x 120 to 20, which are lanes 1 and 0.
  const size_t arrow = html.find(svg("between-ranges-return", 150, "120,0 120,10 20,10 20,20"));
  ASSERT_NE(bar_closed, std::string::npos) << html;
  ASSERT_NE(arrow, std::string::npos) << html;
  // The two comparisons fix the order: bar's frame closes, foo's frame opens with its name, and
  // only then comes the arrow.
  EXPECT_LT(bar_closed, foo_name);
  EXPECT_LT(foo_name, arrow);
}

// Quoted labels reach the hooks as event ids, whatever order the quote
// prints them in.
TEST(PathHtml, QuotedEventsPassTheirIds) {
  path_fixture p("int a;\nint b = foo (a);\n");
  p.path.add(p.f.at(1, 5), 0, nullptr, "x");
  p.path.add(p.f.at(2, 9), 1, &foo, "y");
  p.path.add(p.f.at(2, 5), 1, &foo, "z");
  recording_hooks hooks;
  path_html(p, &hooks);
  std::string log = hooks.log;
  EXPECT_NE(log.find("<0>0"), std::string::npos) << log;
  EXPECT_NE(log.find("<1>1"), std::string::npos) << log;
  EXPECT_NE(log.find("<2>2"), std::string::npos) << log;
  // Three entries of four characters each; with the three searches above this shows that each
  // event is opened and closed exactly once.
  EXPECT_EQ(log.size(), 12u) << log;
}

} // namespace
