// Multilib texts read by hand-written cases: which options count as used,
// the selected subdirectories and the -print-multi-lib table.
#include "../live-heap-bytes.h"
#include "driver-test-support.h"
#include "named-case.h"
#include "wox-multilib.h"
#include "wox-prefix.h"
#include "wox-specs.h"

#include <string>
#include <vector>

namespace {

using namespace builtin_specs;

// The seven texts that describe multilibs, preset so that a case names only those it changes. A
// select entry is DIR[:OSDIR[:MULTIARCH]], a blank, the options it needs, and ";", where "!" marks
// an option that must not be in use. Options are written without their dash. Designated
// initializers must keep the order of the members.
struct multilib_texts {
  const char *select = ". ;";
  const char *matches = "";
  const char *exclusions = "";
  const char *reuse = "";
  const char *options = "";
  const char *defaults = "mabi=lp64";
  const char *extra = "";
};

class MultilibTest : public driver_state_test {
protected:
  // The base class sets up first. The built-in texts are then restored and the earlier selection
  // dropped, so each test starts from the same state.
  void SetUp() override {
    driver_state_test::SetUp();
    build_multilib_option_strings();
    forget();
  }
  // Undoes use() in the reverse order of SetUp, with the base class last. The options and extra
  // texts are set back to empty by hand after the rebuild, so no case's text stays behind for
  // other tests.
  void TearDown() override {
    build_multilib_option_strings();
    set_static_spec(spec_multilib_options, "", false);
    set_static_spec(spec_multilib_extra, "", false);
    forget();
    driver_state_test::TearDown();
  }
  // Drops the selected directories and the list of matched options, which otherwise lives on from
  // the first query.
  static void forget() { reset_multilib_state(); }
  // Sets all seven texts, so none is left over from an earlier call. The switches are different:
  // they are appended, so a second call in the same test adds to those already given. They carry
  // their dash, unlike the options in the texts.
  static void use(const multilib_texts &texts, const std::vector<const char *> &given) {
    set_static_spec(spec_multilib, texts.select, false);
    set_static_spec(spec_multilib_matches, texts.matches, false);
    set_static_spec(spec_multilib_exclusions, texts.exclusions, false);
    set_static_spec(spec_multilib_reuse, texts.reuse, false);
    set_static_spec(spec_multilib_options, texts.options, false);
    set_static_spec(spec_multilib_defaults, texts.defaults, false);
    set_static_spec(spec_multilib_extra, texts.extra, false);
    for (const char *text : given)
      append_switch(text, 0, nullptr, false, true);
  }
  // Catches what the table printer writes to standard output. Only one capture can be open at a
  // time, so calls must not be nested.
  static std::string printed() {
    testing::internal::CaptureStdout();
    print_multilib_info();
    return testing::internal::GetCapturedStdout();
  }
};

// Lets a table row state "no directory" as text. EXPECT_STREQ tells a null pointer from any
// string, so without this a null result could not match "(null)".
const char *or_null(const char *text) {
  return text ? text : "(null)";
}

using named_cases::PrintTo;

struct selection_case {
  const char *name;
  multilib_texts texts;
  std::vector<const char *> switches;
  const char *subdir, *os_subdir, *multiarch;
};

// The fixture already has a base that is not parameterised, so the parameter comes in through
// WithParamInterface rather than TestWithParam.
class MultilibSelection : public MultilibTest,
                          public testing::WithParamInterface<selection_case> {};

// A matches entry "EB mbe" makes the switch -EB count as mbe. In the fix-up row, "32 m32 mfoo" is
// selected without an OS directory; the later entry for 32 needs mbar, which is not given, yet its
// ../lib32 is used. Selecting "." leaves the subdirectory null unless the entry names an OS
// directory. The slash in options joins alternatives: giving mabi=ilp32 cancels the default
// mabi=lp64. An exclusion whose options are all in use stops the selection altogether.
const selection_case selection_cases[] = {
    {"BuiltInTextsSelectNothing", {}, {"-mbig-endian"}, "(null)", "(null)", "(null)"},
    {"WithoutMatchesAnOptionIsNeverUsed",
     {.select = ". !mbig-endian;be mbig-endian;"},
     {"-mbig-endian"},
     "(null)",
     "(null)",
     "(null)"},
    {"MatchedOptionSelectsItsDirectory",
     {.select = ". !mbig-endian;be mbig-endian;", .matches = "mbig-endian mbig-endian"},
     {"-mbig-endian"},
     "be",
     "be",
     "(null)"},
    {"MatchReplacesTheSwitchName",
     {.select = ". !mbe;be mbe;", .matches = "EB mbe;mbig-endian mbe"},
     {"-EB"},
     "be",
     "be",
     "(null)"},
    {"OsDirectoryAndMultiarch",
     {.select = ". !m32;32:../lib32:i386-gnu m32;", .matches = "m32 m32"},
     {"-m32"},
     "32",
     "../lib32",
     "i386-gnu"},
    {"FixUpTakesTheOsPartOfALaterEntry",
     {.select = ". !m32;32 m32 mfoo;32:../lib32 m32 mbar;", .matches = "m32 m32;mfoo mfoo"},
     {"-m32", "-mfoo"},
     "32",
     "../lib32",
     "(null)"},
    {"DefaultHoldsWithoutBeingGiven",
     {.select = "ilp32 mabi=ilp32;. mabi=lp64;", .options = "mabi=lp64/mabi=ilp32"},
     {},
     "(null)",
     "(null)",
     "(null)"},
    {"GivenAlternativeOverridesTheDefault",
     {.select = "ilp32 mabi=ilp32;. mabi=lp64;",
      .matches = "mabi=ilp32 mabi=ilp32",
      .options = "mabi=lp64/mabi=ilp32"},
     {"-mabi=ilp32"},
     "ilp32",
     "ilp32",
     "(null)"},
    {"ExclusionStopsTheSelection",
     {.select = ". !mbe;be mbe;", .matches = "mbe mbe", .exclusions = "mfoo;mbe;"},
     {"-mbe"},
     "(null)",
     "(null)",
     "(null)"},
    {"ReuseEntriesFollowTheSelectText",
     {.select = ". !mfoo;", .matches = "mfoo mfoo", .reuse = "foo mfoo;"},
     {"-mfoo"},
     "foo",
     "foo",
     "(null)"},
    {"DotWithOsDirectory", {.select = ".:../lib64 ;"}, {}, ".", "../lib64", "(null)"},
    {"DotOsDirectoryIsClearedWithoutASubdirectory",
     {.select = ". ;x: ;"},
     {},
     "(null)",
     "(null)",
     "(null)"},
    {"NewlinesBetweenEntries",
     {.select = ". !mbe;\nbe mbe;\n", .matches = "mbe mbe"},
     {"-mbe"},
     "be",
     "be",
     "(null)"},
};

TEST_P(MultilibSelection, SetsTheSubdirectories) {
  const selection_case &c = GetParam();
  // Texts and switches must both be in place before the selection, which reads them.
  use(c.texts, c.switches);
  select_multilib_directories();
  EXPECT_STREQ(or_null(multilib_subdir), c.subdir);
  EXPECT_STREQ(or_null(multilib_os_subdir), c.os_subdir);
  EXPECT_STREQ(or_null(multiarch_subdir), c.multiarch);
}

INSTANTIATE_TEST_SUITE_P(Texts, MultilibSelection, testing::ValuesIn(selection_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// Being used and being a default are separate questions. The switch is given, but the matches text
// is empty, so it does not count as used; the defaults text alone answers the second query.
TEST_F(MultilibTest, BuiltInTextsUseNoOptionButKnowTheDefault) {
  use({}, {"-mabi=lp64"});
  select_multilib_directories();
  EXPECT_FALSE(multilib_option_used("mabi=lp64", 9));
  EXPECT_TRUE(multilib_default_option("mabi=lp64", 9));
  // The length is part of the query: the first 8 characters are only a prefix of the default, and
  // a prefix must not match.
  EXPECT_FALSE(multilib_default_option("mabi=lp6", 8));
  EXPECT_STREQ(static_spec_text(spec_multilib_defaults), "mabi=lp64");
}

TEST_F(MultilibTest, MatchedListIsBuiltOnTheFirstQuery) {
  use({.matches = "mfoo mfoo"}, {"-mfoo"});
  EXPECT_TRUE(multilib_option_used("mfoo", 4));
  // Suppressing the switch now changes nothing, because the list was built by the query above.
  // Only after forget() is it built again, and the suppressed switch is then left out.
  switches[0].live_flags |= SWITCH_SUPPRESSED;
  EXPECT_TRUE(multilib_option_used("mfoo", 4));
  forget();
  EXPECT_FALSE(multilib_option_used("mfoo", 4));
}

// A driver run again in the process selects afresh, and keeps nothing of
// the selections before it.
TEST_F(MultilibTest, ResetForgetsTheSelectionAndItsCopies) {
  // This entry fills all three results, so each pass has a directory, an OS directory and a
  // multiarch name to release.
  const multilib_texts texts{.select = ". !m32;32:../lib32:i386-gnu m32;", .matches = "m32 m32"};
  auto run = [&] {
    use(texts, {"-m32"});
    select_multilib_directories();
    EXPECT_STREQ(or_null(multiarch_subdir), "i386-gnu");
    // The full reset has to clear the three pointers as well as release their text; a pointer left
    // set would be taken for a selection by the next run.
    reset_driver_state();
    EXPECT_EQ(multilib_subdir, nullptr);
    EXPECT_EQ(multilib_os_subdir, nullptr);
    EXPECT_EQ(multiarch_subdir, nullptr);
  };
  // Each selection copies some 20 bytes: 200 of them kept would pass the
  // bound several times over.
  EXPECT_LT(heap_growth_over_runs([&run](int) { run(); }, 10, 200), 1024u);
}

// The expected text is the whole table, a line per directory: its name, ";", then "@" before each
// option it needs.
struct print_case {
  const char *name;
  multilib_texts texts;
  const char *expected;
};

class MultilibPrint : public MultilibTest, public testing::WithParamInterface<print_case> {};

// Negated options are not printed, so ". !m32" gives ".;". Extra words are added to every line,
// and two blanks between them make no empty word. With the exclusion "m32 mfpu", 32fpu is dropped
// because it needs both, while 32 stays. An entry that needs only defaults is skipped, but one
// that also negates a default is kept.
const print_case print_cases[] = {
    {"BuiltIn", {}, ".;\n"},
    {"ArgumentsAfterAt", {.select = ". !m32;32 m32;"}, ".;\n32;@m32\n"},
    {"ExtraWordsOnEveryLine",
     {.select = ". !m32;32 m32;", .extra = "mfoo  mbar"},
     ".;@mfoo@mbar\n32;@m32@mfoo@mbar\n"},
    {"ExcludedCombination",
     {.select = "32 m32;32fpu m32 mfpu;", .exclusions = "m32 mfpu;"},
     "32;@m32\n"},
    {"DuplicatePath", {.select = ". ;. !m32;"}, ".;\n"},
    {"OsOnlyEntriesAreSkipped", {.select = ".:../lib64 ;"}, ""},
    {"EntryNeedingOnlyDefaultsIsSkipped", {.select = ". ;lp64 mabi=lp64;"}, ".;\n"},
    {"NegatedDefaultKeepsTheEntry", {.select = "x mabi=lp64 !mabi=lp64;"}, "x;@mabi=lp64\n"},
    {"OsDirectoryNotPrinted", {.select = "32:../lib32 m32;"}, "32;@m32\n"},
};

TEST_P(MultilibPrint, PrintsTheTable) {
  const print_case &c = GetParam();
  // No switches are given: the table lists what could be selected, not what is.
  use(c.texts, {});
  select_multilib_directories();
  EXPECT_EQ(printed(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, MultilibPrint, testing::ValuesIn(print_cases),
                         [](const auto &info) { return std::string(info.param.name); });

using MultilibDeathTest = MultilibTest;

// EXPECT_EXIT runs its statement in a child process, so the exit and any state changed on the way
// do not reach the next check. The message is matched as a regular expression against standard
// error.
TEST_F(MultilibDeathTest, MalformedTextsAreFatal) {
  // The last entry lacks its closing ";".
  use({.select = ". ;be mbe"}, {"-mbe"});
  EXPECT_EXIT(select_multilib_directories(), testing::ExitedWithCode(1),
              "fatal error: multilib select '. ;be mbe' '' is invalid");
  use({.exclusions = "mbe"}, {});
  EXPECT_EXIT(select_multilib_directories(), testing::ExitedWithCode(1),
              "fatal error: multilib exclusions 'mbe' is invalid");
  // The same bad text goes through the printer this time, which parses exclusions itself and words
  // its message differently: "exclusion", not "exclusions".
  use({.exclusions = "mbe"}, {});
  EXPECT_EXIT(print_multilib_info(), testing::ExitedWithCode(1),
              "fatal error: multilib exclusion 'mbe' is invalid");
  use({.select = "nopath"}, {});
  EXPECT_EXIT(print_multilib_info(), testing::ExitedWithCode(1),
              "fatal error: multilib select 'nopath' is invalid");
  use({.matches = "nospace"}, {"-nospace"});
  EXPECT_EXIT(multilib_option_used("x", 1), testing::ExitedWithCode(1),
              "fatal error: multilib spec 'nospace' is invalid");
  forget();
  // A matches entry is exactly two words, the switch and the option it counts as, so a third word
  // is an error.
  use({.matches = "a b c;"}, {"-a"});
  EXPECT_EXIT(multilib_option_used("x", 1), testing::ExitedWithCode(1),
              "fatal error: multilib spec 'a b c;' is invalid");
}

} // namespace
