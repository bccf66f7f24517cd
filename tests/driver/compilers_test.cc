// Compiler lookups through "wox-probe compiler".
#include "../probe/probe-run.h"
#include "named-case.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using named_cases::PrintTo;

// Runs the probe's "compiler" command on a file name, sometimes followed by a language, and
// compares the exit status and both output streams exactly. Each table row supplies the words
// after "compiler" and the expected results, so a new lookup needs just a new row.
struct lookup_case {
  const char *name;
  std::vector<std::string> args;
  int status;
  const char *out;
  const char *err;
};

// Shared by the two "-" rows that give a header language. This error is fatal, so those rows
// expect empty standard output, unlike UnknownLanguage, which still prints "none".
const char no_pch[] = "wox-probe: fatal error: cannot use '-' as input filename for a "
                      "precompiled header\ncompilation terminated.\n";

// The expected text pins both the row number and its suffix, so inserting a row in the compiler
// table shifts the numbers here. A given language wins over the suffix: "a.c" with "c++" yields
// row 75, the same as plain "a.cc".
const lookup_case cases[] = {
    // Later rows hide the not-installed rows of the same suffix.
    {"CxxSourceReachesItsLanguage", {"a.cc"}, 0, "row 75 @c++\n", ""},
    {"ObjectiveCxxNotInstalled", {"x.mm"}, 0, "row 3 .mm\n", ""},
    {"AdaNotInstalled", {"x.ads"}, 0, "row 14 .ads\n", ""},
    {"ObjectiveC", {"x.m"}, 0, "row 102 @objective-c\n", ""},
    {"Header", {"foo.h"}, 0, "row 43 @c-header\n", ""},
    {"Preprocessed", {"x.i"}, 0, "row 45 @cpp-output\n", ""},
    {"PreprocessedCxx", {"a.ii"}, 0, "row 77 @c++-cpp-output\n", ""},
    {"FortranWithPreprocessing", {"foo.F"}, 0, "row 83 @f77-cpp-input\n", ""},
    {"FortranFii", {"foo.fii"}, 0, "row 99 @f95\n", ""},
    {"WholeNameIsSuffix", {".c"}, 0, "none\n", ""},
    {"LanguageRowSuffixMatches", {"file.@c"}, 0, "row 40 @c\n", ""},
    {"StandardInput", {"-"}, 0, "row 41 -\n", ""},
    {"ObjectFile", {"a.o"}, 0, "none\n", ""},
    {"LinkerWord", {"a.c", "*"}, 0, "none\n", ""},
    {"LanguageGiven", {"x.h", "c-header"}, 0, "row 43 @c-header\n", ""},
    {"LanguageOverridesSuffix", {"a.c", "c++"}, 0, "row 75 @c++\n", ""},
    {"UnknownLanguage",
     {"a.c", "foo"},
     1,
     "none\n",
     "wox-probe: error: language foo not recognized\n"},
    {"HeaderFromStandardInput", {"-", "c-header"}, 1, "", no_pch},
    {"CxxHeaderFromStandardInput", {"-", "c++-header"}, 1, "", no_pch},
};

class CompilerLookupTest : public testing::TestWithParam<lookup_case> {};

TEST_P(CompilerLookupTest, Row) {
  const lookup_case &c = GetParam();
  scratch_directory dir;
  std::vector<std::string> words = {"compiler"};
  // For LanguageGiven the words become "compiler", "x.h", "c-header".
  words.insert(words.end(), c.args.begin(), c.args.end());
  probe_run::run_result r = probe_run::run_probe(dir, words);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(Lookups, CompilerLookupTest, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<lookup_case> &info) {
                           // GoogleTest needs these names to be unique and made of letters, digits
                           // or underscores.
                           return std::string(info.param.name);
                         });

} // namespace
