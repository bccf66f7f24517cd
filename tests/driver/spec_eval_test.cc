// The spec interpreter on prepared switch arrays: the words a spec text
// gives.
#include "../live-heap-bytes.h"
#include "driver-test-support.h"
#include "named-case.h"

#include "opts.h"
#include "wox-compare-debug.h"
#include "wox-print.h"
#include "wox-spec.h"
#include "wox-specs.h"
#include "wox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using named_cases::PrintTo;

// One row of the table below: EvaluateSpec builds the switch array from `switches`, evaluates
// `spec` and compares the outcome with `words` and `value`. Every inner list of `switches` needs
// at least its option text, since the test reads element 0 without a check.
struct eval_case {
  const char *name;
  // The option keeps its leading dash. {"-o", "dir.x/x.o"} is one switch with one separate
  // argument, while {"-std=c++17"} is a switch with none.
  std::vector<std::vector<std::string>> switches; // option text, then its arguments
  const char *input;                              // current input, or null
  const char *spec;
  std::vector<std::string> words;
  // Rows that succeed leave this out and get 0. The %e rows give -1, and their `words` still list
  // what was finished before the failure.
  int value = 0; // what the evaluation returns
};

// Several rows work as pairs, so change them together. With -o dir.x/x.o, %.d replaces the suffix
// of %* and gives dir.x/x.d; without -o, the %{!o:...} branch takes the base name of dir/a.cc and
// gives a.d. Likewise -O2 followed by -O is still copied twice by %{O*}, yet no longer satisfies
// %{O2:...}.
const eval_case cases[] = {
    {"SoftMatch", {{"-mabi=lp64"}}, nullptr, "%{mabi=*:-mabi=%*}", {"-mabi=lp64"}},
    {"SoftMatchAbsent", {{"-O2"}}, nullptr, "%{mabi=*:-mabi=%*}", {}},
    {"OrderedSetKeepsCommandLineOrder",
     {{"-trigraphs"}, {"-std=c++17"}, {"-Wall"}, {"-ansi"}, {"-std=gnu++20"}},
     nullptr,
     "%{std*&ansi&trigraphs}",
     {"-trigraphs", "-std=c++17", "-ansi", "-std=gnu++20"}},
    {"AlternativeTakesTheFirstBody", {{"-pie"}}, nullptr, "%{shared|pie:S;:N}", {"S"}},
    {"OtherwiseBody", {{"-g"}}, nullptr, "%{shared|pie:S;:N}", {"N"}},
    {"SuffixSubstitution",
     {{"-MD"}, {"-o", "dir.x/x.o"}},
     "a.cc",
     "%{MD:-MD %{!o:%b.d}%{o*:%.d%*}}",
     {"-MD", "dir.x/x.d"}},
    {"BaseNameWithoutOutput",
     {{"-MD"}},
     "dir/a.cc",
     "%{MD:-MD %{!o:%b.d}%{o*:%.d%*}}",
     {"-MD", "a.d"}},
    {"OneLetterPrefixCopiesBoth", {{"-O2"}, {"-O"}}, nullptr, "%{O*}", {"-O2", "-O"}},
    {"WholeNameIsCancelledByLaterO", {{"-O2"}, {"-O"}}, nullptr, "%{O2:yes}", {}},
    {"NegatedTest", {{"-c"}}, nullptr, "%{!S:-o x}", {"-o", "x"}},
    {"SuffixTest", {}, "a.cc", "%{.cc:cxx;.c:c}", {"cxx"}},
    {"SuppressedSwitchIsNotCopied", {{"-Wall"}, {"-Wextra"}}, nullptr, "%<Wall %{W*}", {"-Wextra"}},
    {"StarBodiesRunPerSwitch",
     {{"-fa=1"}, {"-fb"}, {"-fa=2"}},
     nullptr,
     "%{fa=*:[%*]}",
     {"[1]", "[2]"}},
    {"TwoBodiesOnOneStarredTest",
     {{"-mcpu=x"}},
     nullptr,
     "%{mcpu=*:-m%*} %{mcpu=*:-n%*y}",
     {"-mx", "-nxy"}},
    {"DefineTestOnSeparateArgument", {{"-D", "FOO"}}, nullptr, "%{DFOO:yes}", {"yes"}},
    {"BackslashAndPercent", {}, nullptr, "a\\ b%%c", {"a b%c"}},
    {"EmptyWord", {}, nullptr, "x %\" y", {"x", "", "y"}},
    {"Join", {}, nullptr, "%:join(a b%%)", {"ab%"}},
    {"FunctionResultEndsTheWord", {}, nullptr, "-x%:if-exists-else(/no/such y) z", {"-xy", "z"}},
    {"GreaterThan", {}, nullptr, "%{%:gt(3 1):T}%{%:gt(1 3):F}%{%:gt(1):G}", {"T"}},
    {"VersionCompare",
     {{"-mversion=10.1"}},
     nullptr,
     "%:version-compare(>= 2.3 mversion= new)",
     {"new"}},
    {"PassThroughLibs",
     {},
     nullptr,
     "%:pass-through-libs(-lm -l z libq.a x.o)",
     {"-plugin-opt=-pass-through=-lm", "-plugin-opt=-pass-through=-lz",
      "-plugin-opt=-pass-through=libq.a"}},
    {"ErrorEscapeEndsTheSpec", {}, nullptr, "a %eno b", {"a"}, -1},
    // A group's body is read as a text of its own: what ends the body early
    // ends only the body, unless it is a failure, which ends every text.
    {"ErrorInANestedBodyEndsEveryText",
     {{"-c"}},
     nullptr,
     "a %{c:%{c:b %eno x} y} z",
     {"a", "b"},
     -1},
    {"SeenLinkerOptionEndsOnlyItsBody",
     {{"-c"}},
     nullptr,
     "%x{-q}%{c:a %x{-q} b} c %{c:d}",
     {"a", "c", "d"}},
    {"ChoiceAroundNestedGroups", {{"-c"}}, nullptr, "%{!c:A;c:%{c:B;:C} D;:E} F", {"B", "D", "F"}},
    {"StarBodyHoldingAGroupRunsPerSwitch",
     {{"-fa=1"}, {"-fb"}, {"-fa=2"}},
     nullptr,
     "%{fa=*:[%*%{fb:+}%{fc:-}]} e",
     {"[1+]", "[2+]", "e"}},
    {"GroupsInsideGroupsOfEveryKind",
     {{"-c"}},
     nullptr,
     "%{c:%W{c:%@{c:w}}} %{c:%{!c:n;:%{c:y}}}",
     {"w", "y"}},
    {"FunctionArgumentsHoldGroups", {{"-c"}}, nullptr, "%:join(a%{c:b} c%{!c:d})", {"abc"}},
    {"NestedFunctionCalls", {}, nullptr, "%:join(%:join(a b) (c) %:join(d))", {"ab(c)d"}},
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one the driver fixture already has.
class EvaluateSpec : public driver_state_test, public testing::WithParamInterface<eval_case> {};

// The order matters: all switches are appended, the arrays are terminated, the input is chosen,
// and only then is the spec evaluated. The return value and the words left in spec_argument_vector
// are checked separately, so a failing spec must also have stopped at the right word.
TEST_P(EvaluateSpec, GivesTheWords) {
  const eval_case &c = GetParam();
  for (const std::vector<std::string> &sw : c.switches) {
    std::vector<const char *> arguments;
    // Element 0 is the option itself, so the arguments start at 1.
    for (size_t i = 1; i < sw.size(); i++)
      arguments.push_back(sw[i].c_str());
    // The closing null is not part of the count passed on: for {"-D", "FOO"} the array is "FOO",
    // null and the count is 1; for a lone option it is just null, with count 0.
    arguments.push_back(nullptr);
    append_switch(sw[0].c_str(), sw.size() - 1, arguments.data(), false, true);
  }
  terminate_switches_and_inputs();
  if (c.input)
    set_current_input(c.input);
  int value = evaluate_spec(c.spec, nullptr);
  EXPECT_EQ(value, c.value);
  // Copying into strings makes the comparison one of text; the vector's own elements are C
  // strings, which would compare by address.
  std::vector<std::string> words(spec_argument_vector.begin(), spec_argument_vector.end());
  EXPECT_EQ(words, c.words);
}

// The row's name becomes part of the test's name, so it has to be unique in the table and made of
// letters and digits only.
INSTANTIATE_TEST_SUITE_P(Spec, EvaluateSpec, testing::ValuesIn(cases),
                         [](const auto &info) { return std::string(info.param.name); });

class NestedGroups : public driver_state_test {};

// The open groups are kept off the machine stack: far deeper nesting than
// the stack could hold evaluates, in every kind of group and through
// "%*" bodies.
TEST_F(NestedGroups, TakeNoMachineStack) {
  // Both switches are needed for every level to be entered: -c satisfies three of the four group
  // kinds, and -fa=1 matches the starred one and supplies "1" for its %*.
  append_switch("-c", 0, nullptr, true, true);
  append_switch("-fa=1", 0, nullptr, true, true);
  terminate_switches_and_inputs();
  constexpr size_t levels = 100000;
  // The kinds take turns, so each encloses the next. Only the fourth writes something of its own,
  // and no text holds a blank, so all output runs together into one word.
  const char *opens[] = {"%{c:", "%W{c:", "%@{c:", "%{fa=*:%*"};
  std::string text;
  for (size_t i = 0; i < levels; i++)
    text += opens[i % 4];
  // One brace closes each level. The Y after them shows that reading goes on in the outermost text
  // once all groups are closed.
  text += "X" + std::string(levels, '}') + " Y";
  ASSERT_EQ(evaluate_spec(text.c_str(), nullptr), 0);
  std::vector<std::string> words(spec_argument_vector.begin(), spec_argument_vector.end());
  // 100000 levels over four kinds make 25000 starred groups, so the first word is 25000 times "1"
  // followed by X. Keep `levels` a multiple of 4, or the division no longer gives the right count.
  EXPECT_EQ(words, (std::vector<std::string>{std::string(levels / 4, '1') + "X", "Y"}));
}

class NamedSpecs : public driver_state_test {};

// The visitor's parameters have no place for a context, so it collects the names here. The list
// outlives a single walk and must be cleared before the next.
std::vector<std::string> visited_names;
void visit_name(const char *name, const char *, bool) {
  visited_names.push_back(name);
}

// Thousands of names through the index: each keeps its own text across the
// index's growth, redefinitions and renames, absent names stay absent, and
// the list keeps its order (newest first, the built-in rows after).
TEST_F(NamedSpecs, ThousandsKeepTheirTextsAndOrder) {
  // Installed before the test's own names, so that the newest-first list has these rows at its
  // end.
  install_builtin_specs();
  constexpr int count = 3000;
  for (int i = 0; i < count; i++)
    define_named_spec(("s" + std::to_string(i)).c_str(), ("t" + std::to_string(i)).c_str(), true);
  // A text starting with "+" is appended to the old one: s14 becomes "t14 more", while s15 stays
  // "t15". 5 is no multiple of 7, so s5 still reads "t5" when it is renamed.
  for (int i = 0; i < count; i += 7)
    define_named_spec(("s" + std::to_string(i)).c_str(), "+ more", true);
  rename_named_spec("s5", "renamed", "f.specs", true);
  for (int i = 0; i < count; i++) {
    std::string name = "s" + std::to_string(i);
    const char *text = lookup_named_spec(name.data(), name.size());
    ASSERT_NE(text, nullptr) << name;
    // The rename moves the text, not the entry: s5 is still found, with an empty text, and
    // "renamed" holds "t5".
    std::string expected = i == 5 ? "" : "t" + std::to_string(i) + (i % 7 ? "" : " more");
    EXPECT_EQ(text, expected) << name;
  }
  EXPECT_STREQ(lookup_named_spec("renamed", 7), "t5");
  // Near misses: one past the last number, a mere prefix, a text instead of a name, a name with
  // one letter too many, and the empty name.
  for (const char *absent : {"s3000", "s", "t1", "renamed2", ""})
    EXPECT_EQ(lookup_named_spec(absent, std::strlen(absent)), nullptr) << absent;
  // The length bounds the name: "s12" looked up as its first two letters.
  EXPECT_STREQ(lookup_named_spec("s12", 2), "t1");

  visited_names.clear();
  for_each_named_spec(visit_name);
  // Guards the indexing below. "renamed" and s2999 down to s0 fill places 0 to 3000, so a larger
  // size also means that built-in rows follow.
  ASSERT_GT(visited_names.size(), size_t(count) + 1);
  EXPECT_EQ(visited_names[0], "renamed");
  EXPECT_EQ(visited_names[1], "s" + std::to_string(count - 1));
  EXPECT_EQ(visited_names[size_t(count)], "s0");
}

class TemporaryNames : public driver_state_test {};

TEST_F(TemporaryNames, SharedUniqueAndLastUnique) {
  terminate_switches_and_inputs();
  set_current_input("t.cc");
  // Words 0 and 1 share one name, as %g repeats it for the same suffix. Words 2 and 3 differ, as
  // each %u makes a new one, and word 4 repeats word 3 because %U takes the latest %u, not the
  // first.
  ASSERT_EQ(evaluate_spec("%g.s %g.s %u.s %u.s %U.s %g.q", nullptr), 0);
  std::vector<std::string> w(spec_argument_vector.begin(), spec_argument_vector.end());
  ASSERT_EQ(w.size(), 6u);
  EXPECT_EQ(w[0], w[1]);
  EXPECT_NE(w[2], w[3]);
  EXPECT_NE(w[0], w[2]);
  EXPECT_EQ(w[4], w[3]);
  EXPECT_EQ(w[0].substr(w[0].size() - 2), ".s");
  EXPECT_EQ(w[5].substr(w[5].size() - 2), ".q");
}

// A driver run again keeps none of the suffixes an earlier run's %.SUFFIX
// substituted.
TEST_F(TemporaryNames, ResetKeepsNoSuffixSubstitution) {
  // Each run uses a suffix of its own, so one left from an earlier run would show in the words as
  // well as in the heap. Run 7 evaluates "%.s7 %{o*}", which turns a.o into a.s7.
  auto run = [](int number) {
    const char *output[] = {"a.o", nullptr};
    append_switch("-o", 1, output, true, true);
    terminate_switches_and_inputs();
    std::string suffix = ".s" + std::to_string(number);
    std::string spec = "%" + suffix + " %{o*}";
    EXPECT_EQ(evaluate_spec(spec.c_str(), nullptr), 0);
    std::vector<std::string> words(spec_argument_vector.begin(), spec_argument_vector.end());
    EXPECT_EQ(words, (std::vector<std::string>{"-o", "a" + suffix}));
    reset_driver_state();
  };
  // A kept suffix takes some 60 bytes: 200 of them would pass the bound
  // many times over.
  EXPECT_LT(heap_growth_over_runs(run, 10, 200), 1024u);
}

// The first %x records -q and its spec goes on to "a". The second finds -q already recorded and
// ends its spec after "b", still returning 0. %X then gives -q once, not twice.
TEST_F(TemporaryNames, RecordedLinkerOptionEndsTheSecondSpec) {
  terminate_switches_and_inputs();
  ASSERT_EQ(evaluate_spec("%x{-q} a", nullptr), 0);
  EXPECT_EQ(spec_argument_vector.size(), 1u);
  ASSERT_EQ(evaluate_spec("b %x{-q} c", nullptr), 0);
  ASSERT_EQ(spec_argument_vector.size(), 1u);
  EXPECT_STREQ(spec_argument_vector[0], "b");
  ASSERT_EQ(evaluate_spec("%X", nullptr), 0);
  ASSERT_EQ(spec_argument_vector.size(), 1u);
  EXPECT_STREQ(spec_argument_vector[0], "-q");
}

} // namespace

namespace {

class CompareDebugSwitches : public driver_state_test {
protected:
  // Reads the switch array in use at the moment, so the same call shows either set, depending on
  // the swaps made before it. Names come without their dash, each followed by a blank.
  std::string live_names() const {
    std::string text;
    for (int i = 0; i < n_switches; i++)
      if (!(switches[i].live_flags & SWITCH_SUPPRESSED))
        text += std::string(switches[i].name) + " ";
    return text;
  }
};

// Preparing builds the second set but leaves the first in use; each swap then exchanges the two.
// In the second set the original o and MD are gone, the o after S is an added one, and gtoggle
// comes from compare_debug_opt. The second swap must bring back the first list unchanged.
TEST_F(CompareDebugSwitches, SecondCompilationDropsOutputsAndDumps) {
  const char *output[] = {"x.o", nullptr};
  append_switch("-fcompare-debug", 0, nullptr, true, true);
  append_switch("-o", 1, output, true, true);
  append_switch("-MD", 0, nullptr, true, true);
  append_switch("-O2", 0, nullptr, true, true);
  terminate_switches_and_inputs();
  compare_debug = 1;
  compare_debug_opt = "-gtoggle";
  prepare_compare_debug_switches();
  EXPECT_EQ(compare_debug, 1);
  EXPECT_EQ(live_names(), "fcompare-debug o MD O2 ");
  swap_compare_debug_switches();
  EXPECT_EQ(live_names(), "fcompare-debug O2 w S o fcompare-debug-second gtoggle ");
  swap_compare_debug_switches();
  EXPECT_EQ(live_names(), "fcompare-debug o MD O2 ");
}

// A driver run again frees both switch sets, whichever is in use when the
// reset comes, and each exactly once.
TEST_F(CompareDebugSwitches, ResetFreesBothSets) {
  const char *output[] = {"x.o", nullptr};
  auto run = [&](int number) {
    append_switch("-fcompare-debug", 0, nullptr, true, true);
    append_switch("-o", 1, output, true, true);
    terminate_switches_and_inputs();
    compare_debug = 1;
    compare_debug_opt = "-gtoggle";
    prepare_compare_debug_switches();
    // Odd runs reach the reset with the second set in use, even runs with the first, so both
    // situations are measured.
    if (number % 2)
      swap_compare_debug_switches();
    reset_driver_state();
  };
  // A set left behind takes over a hundred bytes: 200 of them would pass
  // the bound many times over.
  EXPECT_LT(heap_growth_over_runs(run, 10, 200), 1024u);
}

} // namespace
