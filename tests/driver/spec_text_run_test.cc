// Hostile spec texts end to end: groups cut off by the end of their text,
// nesting deeper than any real spec, and -wrapper texts with runs of
// commas.
#include "named-case.h"
#include "stand-ins.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using named_cases::PrintTo;

// A specs file whose .t1 row is ROW, and an input for it.
void write_row(const stand_in_env &env, const std::string &row, const std::string &extra = "") {
  // The blank line closes the .t1 section. EXTRA goes in front as it is, so it has to end its own
  // sections with a blank line too, or the .t1 heading would be read as part of its text.
  env.write("u.specs", extra + ".t1:\n" + row + "\n\n");
  env.write("x.t1", "");
}

// NAME becomes the end of the test's name, so it must be unique and hold only letters, digits and
// underscores. MESSAGE is just the part between "fatal error: " and the end of that line.
struct cut_off_case {
  const char *name;
  const char *row;
  const char *message;
};

class GroupAtEndOfText : public testing::TestWithParam<cut_off_case> {};

TEST_P(GroupAtEndOfText, IsAFatalErrorAtTheEnd) {
  stand_in_env env;
  write_row(env, GetParam().row);
  program_result r = env.run({"-specs=u.specs", "-c", "x.t1"});
  EXPECT_EQ(r.exit_status, 1);
  // The whole of standard error is compared, so a second message after the fatal one fails the
  // test as well.
  EXPECT_EQ(r.standard_error,
            std::string("z++: fatal error: ") + GetParam().message + "\ncompilation terminated.\n");
  EXPECT_TRUE(env.records().empty());
}

// The message depends on where the text ends. Within a condition, the group is quoted from its
// start and the terminating null is shown as the four characters \x00: "%{c:x;d" gives 'c:x;d'.
// Within a body, only the body is quoted, and the outermost one is reported: "%{c:%{d" names the
// body '%{d', not the condition 'd'.
INSTANTIATE_TEST_SUITE_P(
    Texts, GroupAtEndOfText,
    testing::Values(
        cut_off_case{"AfterName", "tool %{c", "braced spec 'c' is invalid at '\\x00'"},
        cut_off_case{"AfterStar", "tool %{c*", "braced spec 'c*' is invalid at '\\x00'"},
        cut_off_case{"AfterNegation", "tool %{!", "braced spec '!' is invalid at '\\x00'"},
        cut_off_case{"AfterSuffixDot", "tool %{.", "braced spec '.' is invalid at '\\x00'"},
        cut_off_case{"AfterAlternative", "tool %{c|d", "braced spec 'c|d' is invalid at '\\x00'"},
        cut_off_case{"AfterConjunction", "tool %{c&", "braced spec 'c&' is invalid at '\\x00'"},
        cut_off_case{"InBody", "tool %{c:x", "braced spec body 'x' is invalid"},
        cut_off_case{"AfterSemicolon", "tool %{c:x;d", "braced spec 'c:x;d' is invalid at '\\x00'"},
        cut_off_case{"AfterNestedGroup", "tool %{c:%{d:x}", "braced spec body '%{d:x}' is invalid"},
        cut_off_case{"InNestedGroup", "tool %{c:%{d", "braced spec body '%{d' is invalid"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SpecText, LongTextBeforeAnOpenGroupIsNoCrash) {
  stand_in_env env;
  // The message must quote the group alone, however much text stands before it.
  write_row(env, "tool " + std::string(300000, 'x') + " %{c");
  program_result r = env.run({"-specs=u.specs", "-c", "x.t1"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.standard_error,
            "z++: fatal error: braced spec 'c' is invalid at '\\x00'\ncompilation terminated.\n");
}

// Builds the text level by level without recursion: nested("%{c:", 2, "X") is "%{c:%{c:X}}". An
// empty CLOSE would leave the groups open.
std::string nested(const std::string &open, int levels, const std::string &inside,
                   const std::string &close = "}") {
  std::string text;
  for (int i = 0; i < levels; i++)
    text += open;
  text += inside;
  for (int i = 0; i < levels; i++)
    text += close;
  return text;
}

TEST(SpecText, ThousandsOfNestedGroupsEvaluate) {
  stand_in_env env;
  // With -c given, the first chain holds at all 4,000 levels and yields X, while the second fails
  // at its outermost group and yields nothing. The line searched for ends right after X, so a
  // stray Y would not match.
  write_row(env, "tool " + nested("%{c:", 4000, "X") + nested("%{!c:", 4000, "Y"));
  program_result r = env.run({"-###", "-specs=u.specs", "-c", "x.t1"});
  EXPECT_EQ(r.exit_status, 0) << r.standard_error.substr(0, 400);
  EXPECT_NE(r.standard_error.find("\n tool X\n"), std::string::npos);
}

// Each nested call evaluates its arguments on the machine stack: a text
// nesting more calls than the stack holds is an error, found without
// reading the text again at every level.
TEST(SpecText, CallsNestedBeyondTheStackAreAnError) {
  stand_in_env env;
  // 300 levels must still work, both for bare calls and for calls that alternate with groups;
  // there each level closes with ")}", the call before its group.
  write_row(env, "tool " + nested("%:join(", 300, "x", ")") + " " +
                     nested("%{c:%:join(", 300, "y", ")}"));
  program_result r = env.run({"-###", "-specs=u.specs", "-c", "x.t1"});
  EXPECT_EQ(r.exit_status, 0) << r.standard_error.substr(0, 400);
  EXPECT_NE(r.standard_error.find("\n tool x y\n"), std::string::npos) << r.standard_error;

  // This replaces the u.specs of the first run. The calls are properly closed, so depth is the
  // only thing wrong with the text.
  write_row(env, "tool " + nested("%:join(", 200000, "x", ")"));
  r = env.run({"-###", "-specs=u.specs", "-c", "x.t1"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.standard_error.find("z++: fatal error: spec function calls are nested too deeply\n"
                                  "compilation terminated.\n"),
            std::string::npos)
      << r.standard_error.substr(0, 400);
}

// A spec that is never evaluated is still read for the switches it names;
// that reading must not need stack for every level.
TEST(SpecText, DeepGroupInAnUnusedSpecIsHarmless) {
  stand_in_env env;
  std::string deep;
  // None of these groups is closed, so evaluating the spec would be fatal; exit status 0 shows
  // that it was only scanned. The text is 3,000,000 characters long.
  for (int i = 0; i < 600000; i++)
    deep += "%{!c:";
  write_row(env, "tool X", "*unused:\n" + deep + "\n\n");
  program_result r = env.run({"-###", "-specs=u.specs", "-c", "x.t1"});
  EXPECT_EQ(r.exit_status, 0) << r.standard_error.substr(0, 400);
  EXPECT_NE(r.standard_error.find("\n tool X\n"), std::string::npos);
}

// ECHO is how the wrapper's words appear in the -### output, with the leading space and with an
// empty word shown as "".
struct wrapper_case {
  const char *name;
  const char *wrapper;
  const char *echo;
};

class WrapperWords : public testing::TestWithParam<wrapper_case> {};

TEST_P(WrapperWords, RunsOfCommasSeparateLikeOne) {
  stand_in_env env;
  program_result r = env.run({"-###", "-wrapper", GetParam().wrapper, "-c", "a.cc"});
  EXPECT_EQ(r.exit_status, 0);
  // The wrapper's words are pinned between the line's start and the compiler's path, so a missing
  // or additional word on either side breaks the match.
  std::string expected = expand_places(std::string("\n") + GetParam().echo + " $S/fe1plus ", env);
  EXPECT_NE(r.standard_error.find(expected), std::string::npos) << r.standard_error;
}

// Commas at the end leave exactly one empty word, whether there is one or two of them; commas at
// the start or between words leave none.
INSTANTIATE_TEST_SUITE_P(
    Texts, WrapperWords,
    testing::Values(wrapper_case{"TwoTrailingCommas", "echo,a,,", " echo a \"\""},
                    wrapper_case{"OneTrailingComma", "echo,a,", " echo a \"\""},
                    wrapper_case{"LeadingCommas", ",,echo,a", " echo a"},
                    wrapper_case{"RunBetweenWords", "echo,,,a", " echo a"},
                    wrapper_case{"SeveralRuns", "echo,,a,,,b", " echo a b"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
