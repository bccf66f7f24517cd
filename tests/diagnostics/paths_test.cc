// Execution paths: event meanings, the interprocedural test, and the
// grouping of events into event ranges over a real line table.
#include "diagnostics/paths-output.h"

#include "selftest.h"
#include "source-printing-test-support.h"
#include "test-path.h"

#include <gtest/gtest.h>

namespace {

using diagnostics::event_meaning;
using verb = event_meaning::verb;

// Paths refer to these by address, so they are shared by the tests and outlive each path.
const test_function foo{"foo"}, bar{"bar"}, baz{"baz"};

// Unknown values yield a null pointer, not an empty string, so a caller can leave the part out.
// The trailing underscore of an enumerator is not part of its text; false_ needs one because false
// is a keyword.
TEST(EventMeaning, Texts) {
  EXPECT_EQ(diagnostics::maybe_get_verb_str(verb::unknown), nullptr);
  EXPECT_STREQ(diagnostics::maybe_get_verb_str(verb::longjmp_), "longjmp");
  EXPECT_STREQ(diagnostics::maybe_get_verb_str(verb::danger), "danger");
  EXPECT_STREQ(diagnostics::maybe_get_noun_str(event_meaning::noun::resource), "resource");
  EXPECT_EQ(diagnostics::maybe_get_noun_str(event_meaning::noun::unknown), nullptr);
  EXPECT_STREQ(diagnostics::maybe_get_property_str(event_meaning::property::false_), "false");
}

TEST(EventMeaning, Dump) {
  selftest::auto_ascii_quotes quotes;
  struct dump_case {
    event_meaning meaning;
    const char *text;
  };
  // Unknown parts are skipped along with their separators, so a meaning with nothing known still
  // prints its braces.
  const dump_case cases[] = {
      {{verb::call, event_meaning::noun::function, event_meaning::property::unknown},
       "{verb: `call', noun: `function'}"},
      {{verb::unknown, event_meaning::noun::unknown, event_meaning::property::false_},
       "{property: `false'}"},
      {{}, "{}"},
  };
  for (const dump_case &test : cases) {
    text_printer pp;
    test.meaning.dump(pp);
    EXPECT_STREQ(pp_formatted_text(&pp), test.text);
  }
}

TEST(EventDescription, ElementAndText) {
  selftest::auto_ascii_quotes quotes;
  test_location_manager manager;
  test_path path(manager);
  path.add(0, 0, &foo, "double %<free%>");
  text_printer pp;
  diagnostics::event_description_element element(path.event_at(0));
  // Ids are stored from 0 and printed from 1, so 17 comes out as (18).
  const diagnostics::event_id id{17};
  // Both directives take pointers: %@ prints the event id and %e has the element write the event's
  // description into the same output.
  pp_printf(&pp, "%@ %e", &id, &element);
  EXPECT_STREQ(pp_formatted_text(&pp), "(18) double `free'");

  // Even with a colouring printer the description text comes back without escape sequences, since
  // it is meant as plain text.
  text_printer colored;
  colored.m_show_color = true;
  EXPECT_STREQ(path.event_at(0).get_description_text(colored).get(), "double `free'");
}

// Leading events without a function are skipped, depth included; the first event with a function
// is the reference, and a later change of function or depth makes the path interprocedural. With
// depths 3 and 5 skipped, foo at 0 is followed by foo at 0, so the answer is false. In the
// recursive case the function stays the same but depth 1 differs from 0, so it is true.
TEST(ExecutionPath, Interprocedural) {
  test_location_manager manager;
  const test_function factorial{"factorial"};
  struct interprocedural_case {
    const char *name;
    std::vector<std::pair<const test_function *, int>> events;
    bool expected;
  };
  const interprocedural_case cases[] = {
      {"no events", {}, false},
      {"one function", {{&foo, 0}, {&foo, 0}}, false},
      {"calls", {{&foo, 0}, {&bar, 1}, {&baz, 2}, {&foo, 0}}, true},
      {"recursion", {{&factorial, 0}, {&factorial, 1}, {&factorial, 2}}, true},
      {"leading events without function",
       {{nullptr, 3}, {nullptr, 5}, {&foo, 0}, {&foo, 0}},
       false},
      {"function only last", {{nullptr, 0}, {nullptr, 1}, {&foo, 2}}, false},
  };
  for (const interprocedural_case &test : cases) {
    // A new path for each case keeps events from carrying over; the location manager can be
    // shared.
    test_path path(manager);
    for (const auto &[function, depth] : test.events)
      path.add(0, depth, function, "e");
    EXPECT_EQ(path.interprocedural_p(), test.expected) << test.name;
  }
}

// A hundred lines of 40 letters each.
std::string grouping_source() {
  std::string text;
  for (int line = 1; line <= 100; line++)
    text += std::string(40, char('a' + line % 26)) + "\n";
  return text;
}

struct grouped_event {
  int line, column;
  bool links;
};

// The ranges of a one-function path over EVENTS as "1-3,4,5".
std::string ranges_of(quoted_file &f, const std::vector<grouped_event> &events,
                      bool show_event_links = true, bool check_rich_locations = true) {
  test_location_manager manager;
  test_path path(manager);
  for (const grouped_event &event : events)
    path.add(event.line ? f.at(event.line, event.column) : 0, 0, &foo, "e", event.links);
  text_printer pp;
  const diagnostics::source_quoting_policy policy(f.ctx);
  // The false after the rich-location check is the colour flag, which plays no part in grouping.
  const diagnostics::path_summary summary(policy, pp, path, check_rich_locations, false,
                                          show_event_links);
  std::string text;
  for (const auto &range : summary.get_ranges()) {
    if (!text.empty())
      text += ",";
    // Both indices count from 0 and the end index is inclusive, so each is printed plus 1, and a
    // range with equal ends shows one number.
    text += std::to_string(range->m_start_idx + 1);
    if (range->m_end_idx != range->m_start_idx)
      text += "-" + std::to_string(range->m_end_idx + 1);
  }
  return text;
}

TEST(PathSummary, EdgesEnterLeftmostFromEarlierLines) {
  quoted_file f(grouping_source());
  struct grouping_case {
    std::vector<grouped_event> events;
    const char *ranges;
  };
  const grouping_case cases[] = {
      {{}, ""},
      {{{3, 1, false}, {3, 10, false}}, "1-2"},
      {{{3, 1, true}, {3, 10, false}}, "1,2"},
      {{{3, 10, true}, {3, 1, false}}, "1,2"},
      {{{3, 1, true}, {4, 10, false}}, "1-2"},
      {{{3, 10, true}, {4, 1, false}}, "1-2"},
      {{{3, 1, true}, {5, 1, false}}, "1-2"},
      {{{3, 1, true}, {97, 1, false}}, "1-2"},
      {{{97, 1, true}, {3, 1, false}}, "1,2"},
      {{{0, 0, true}, {3, 10, false}}, "1,2"},
      {{{3, 10, true}, {0, 0, false}}, "1,2"},
      {{{4, 31, false}, {4, 31, true}, {5, 12, false}, {5, 9, true}, {4, 31, false}}, "1-3,4,5"},
      {{{3, 19, false}, {3, 19, true}, {3, 22, false}, {3, 22, true}, {3, 19, false}}, "1-2,3-4,5"},
      {{{1, 1, true}, {4, 1, false}, {4, 5, true}, {5, 1, false}, {5, 5, false}}, "1-5"},
      {{{6, 25, false}, {8, 14, true}, {9, 15, false}, {8, 14, true}, {9, 15, false}}, "1-3,4-5"},
  };
  for (const grouping_case &test : cases) {
    // Spells the events out for the failure message, with > after an event that links to the next.
    std::string name;
    for (const grouped_event &event : test.events)
      name += std::to_string(event.line) + ":" + std::to_string(event.column) +
              (event.links ? "> " : " ");
    EXPECT_EQ(ranges_of(f, test.events), test.ranges) << name;
  }
}

// Without edges only thread, function, depth and nearness matter; without
// the rich-location check, unknown locations join too.
TEST(PathSummary, LinksOffAndCheckOff) {
  quoted_file f(grouping_source());
  const std::vector<grouped_event> crossing = {{97, 1, true}, {3, 1, false}, {3, 10, true}};
  EXPECT_EQ(ranges_of(f, crossing, false), "1-3");
  EXPECT_EQ(ranges_of(f, {{0, 0, false}, {0, 0, false}}, false), "1,2");
  EXPECT_EQ(ranges_of(f, {{0, 0, false}, {0, 0, false}}, false, false), "1-2");
}

TEST(PathSummary, ThreadsFunctionsAndDepthsSplitRanges) {
  quoted_file f(grouping_source());
  test_location_manager manager;
  test_path path(manager);
  const int other = path.thread("other");
  path.add(f.at(3, 1), 0, &foo, "a");
  path.add(f.at(3, 5), 0, &foo, "b");
  path.add(f.at(3, 9), 1, &foo, "c");
  path.add(f.at(3, 13), 1, &bar, "d");
  path.add(std::make_unique<test_event>(f.at(3, 17), 1, &bar, other, "e"));
  text_printer pp;
  const diagnostics::source_quoting_policy policy(f.ctx);
  const diagnostics::path_summary summary(policy, pp, path, true, false, false);
  // Asserted rather than expected, because the lines below index into the ranges.
  ASSERT_EQ(summary.get_num_ranges(), 4u);
  EXPECT_EQ(summary.get_ranges()[0]->m_end_idx, 1u);
  ASSERT_EQ(summary.get_threads().size(), 2u);
  // Threads come in the order of their first events.
  EXPECT_STREQ(summary.get_threads()[0]->get_name(), "main");
  EXPECT_EQ(summary.get_threads()[0]->get_ranges().size(), 3u);
  EXPECT_STREQ(summary.get_threads()[1]->get_name(), "other");
  EXPECT_EQ(summary.get_threads()[1]->get_ranges().size(), 1u);
  // The range's quote holds one location per event.
  EXPECT_EQ(summary.get_ranges()[0]->m_richloc.get_num_locations(), 2u);
}

// The second event is on a lower line, so the edge does not split the range and both labels can be
// read from one quote. No ASCII quotes are set up here, hence the plain apostrophes around the
// word.
TEST(PathSummary, LabelsAndEdgeEffects) {
  quoted_file f(grouping_source());
  test_location_manager manager;
  test_path path(manager);
  path.add(f.at(3, 1), 0, &foo, "from %<here%>", true);
  // Marked as danger, which adds a warning sign to the label, but only under the emoji charset.
  path.add(std::make_unique<test_event>(f.at(4, 1), 0, &foo, 0, "bang", false, verb::danger));
  text_printer pp;
  for (bool emoji : {false, true}) {
    // Set before the policy and summary are built, as the labels follow the charset in force; both
    // are therefore rebuilt on each pass.
    f.ctx.set_text_art_charset(emoji ? 3 : 1);
    const diagnostics::source_quoting_policy policy(f.ctx);
    const diagnostics::path_summary summary(policy, pp, path, true, false, true);
    ASSERT_EQ(summary.get_num_ranges(), 1u);
    const diagnostics::event_range &range = *summary.get_ranges()[0];
    EXPECT_STREQ(range.m_label.text_for_range(0).get(), "(1) from 'here'");
    EXPECT_STREQ(range.m_label.text_for_range(1).get(),
                 emoji ? "(2) \u26a0\ufe0f  bang" : "(2) bang");
    // One effects object answers for both labels. The single edge leaves event 0 and enters event
    // 1, so the first has nothing coming in and the last nothing going out.
    const label_edge_effects *effects = range.m_label.effects_for_range(0);
    EXPECT_FALSE(effects->has_incoming_edge_p(0));
    EXPECT_TRUE(effects->has_outgoing_edge_p(0));
    EXPECT_TRUE(effects->has_incoming_edge_p(1));
    EXPECT_FALSE(effects->has_outgoing_edge_p(1));
  }
}

} // namespace
