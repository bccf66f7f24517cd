// Self specs run before the driver knows its inputs' outputs and before
// its switches are complete: what the spec language offers there must
// neither reach for the tables that come later, nor act on an input that
// is not current yet, nor keep answers about switches that later words
// change.
#include "named-case.h"
#include "stand-ins.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using named_cases::PrintTo;

struct before_inputs_case {
  const char *name;
  const char *program;
  std::vector<std::string> args;
  const char *self_spec;
};

// The linker-input slots are made once the inputs are checked, after every
// self spec: before them there is nothing to change, so these give no words
// and change nothing, the same as a self spec that gives nothing at all.
const before_inputs_case before_inputs_cases[] = {
    {"RemoveOutfileLinking", WOX_ZXX_PROGRAM, {"a.o"}, "%:remove-outfile(a.o)"},
    {"ReplaceOutfileLinking", WOX_ZXX_PROGRAM, {"a.o"}, "%:replace-outfile(a.o b.o)"},
    {"RemoveOutfileCompiling", WOX_ZXX_PROGRAM, {"-c", "a.c"}, "%:remove-outfile(a.c)"},
    {"ReplaceOutfileZfortran", WOX_ZFORTRAN_PROGRAM, {"a.o"}, "%:replace-outfile(a.o b.o)"},
    {"BothWithOtherWords",
     WOX_ZXX_PROGRAM,
     {"a.o", "b.o"},
     "%:remove-outfile(b.o) %<nosuch %:replace-outfile(a.o c.o)"},
    {"ClearSlotEscape", WOX_ZXX_PROGRAM, {"a.o"}, "%V"},
};

class SelfSpecBeforeInputs : public testing::TestWithParam<before_inputs_case> {};

TEST_P(SelfSpecBeforeInputs, ChangesNoLinkerInput) {
  const before_inputs_case &c = GetParam();
  stand_in_env env(c.program);
  env.write("a.o", "");
  env.write("b.o", "");
  env.write("a.c", "int a;\n");
  std::vector<std::string> args{"-###", "-specs=" + env.path("s.specs")};
  args.insert(args.end(), c.args.begin(), c.args.end());
  env.write("s.specs", "*self_spec:\n%<nosuch\n\n");
  program_result plain = env.run(args);
  ASSERT_EQ(plain.exit_status, 0) << plain.standard_error;
  env.write("s.specs", std::string("*self_spec:\n") + c.self_spec + "\n\n");
  program_result r = env.run(args);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(mask_temporaries(r.standard_error, env), mask_temporaries(plain.standard_error, env));
  EXPECT_TRUE(env.base().temporary_directory_empty());
}

INSTANTIATE_TEST_SUITE_P(Run, SelfSpecBeforeInputs, testing::ValuesIn(before_inputs_cases),
                         [](const auto &info) { return std::string(info.param.name); });

struct output_word_case {
  const char *name;
  const char *self_spec;
  std::vector<std::string> args; // "$W" stands for the scratch directory
};

// A word marked as an output in a self spec belongs to no input: when the
// first input then fails, the file it names is not that input's to delete.
const output_word_case output_word_cases[] = {
    // Relative to W, where the driver runs: a self spec splits its words at
    // blanks, and W, under TMPDIR, may hold some.
    {"MarkedWord", "%w-DKEEP=keep.txt", {}},
    {"LastWordOfAGroup", "%W{include*}", {"-include", "$W/keep.txt"}},
};

class SelfSpecOutputWord : public testing::TestWithParam<output_word_case> {};

TEST_P(SelfSpecOutputWord, IsNotDeletedWhenTheFirstInputFails) {
  const output_word_case &c = GetParam();
  stand_in_env env;
  env.write("x.cc", "int x;\n");
  env.write("keep.txt", "mine\n");
  env.write("s.specs", expand_places(std::string("*self_spec:\n") + c.self_spec + "\n\n", env));
  std::vector<std::string> args{"-specs=" + env.path("s.specs"), "-c", "x.cc"};
  for (const std::string &arg : c.args)
    args.push_back(expand_places(arg, env));
  program_result r = env.run(args, {"STUB_FE1PLUS_EXIT=1"});
  EXPECT_EQ(r.exit_status, 1) << r.standard_error;
  EXPECT_EQ(env.tools(), (std::vector<std::string>{"fe1plus"}));
  EXPECT_TRUE(std::filesystem::exists(env.path("keep.txt")));
  EXPECT_TRUE(env.base().temporary_directory_empty());
}

INSTANTIATE_TEST_SUITE_P(Run, SelfSpecOutputWord, testing::ValuesIn(output_word_cases),
                         [](const auto &info) { return std::string(info.param.name); });

struct liveness_case {
  const char *name;
  std::vector<std::string> args;
  const char *tested; // a self spec that tests the switches
  const char *plain;  // the same words without the test
};

// A switch that a self spec tests before a later self-spec word cancels it
// is cancelled all the same for the specs that follow: the answer the test
// got is not kept past the words that came after it.
const liveness_case liveness_cases[] = {
    {"NegativeFormCancels", {"-fexceptions"}, "%{fexceptions:} -fno-exceptions", "-fno-exceptions"},
    {"LaterOptimisationLevelCancels", {"-O2"}, "%{O2:-DTESTED} -O0", "-DTESTED -O0"},
    {"PositiveFormCancels", {"-Wno-unused"}, "%{Wno-unused:} -Wunused", "-Wunused"},
};

class SelfSpecLiveness : public testing::TestWithParam<liveness_case> {};

TEST_P(SelfSpecLiveness, TestedSwitchStillCancelled) {
  const liveness_case &c = GetParam();
  stand_in_env env;
  env.write("x.zz", "");
  std::vector<std::string> args{"-###", "-specs=" + env.path("s.specs")};
  args.insert(args.end(), c.args.begin(), c.args.end());
  args.insert(args.end(), {"-c", "x.zz"});
  const std::string row = ".zz:\nko51 %{fexceptions:EXC} %{O2:O2} %{Wno-unused:NU}\n\n";
  env.write("s.specs", row + "*self_spec:\n" + c.plain + "\n\n");
  program_result plain = env.run(args);
  ASSERT_EQ(plain.exit_status, 0) << plain.standard_error;
  env.write("s.specs", row + "*self_spec:\n" + c.tested + "\n\n");
  program_result r = env.run(args);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.standard_error, plain.standard_error);
  EXPECT_EQ(plain.standard_error.find(" EXC"), std::string::npos);
  EXPECT_EQ(plain.standard_error.find(" O2"), std::string::npos);
  EXPECT_EQ(plain.standard_error.find(" NU"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Run, SelfSpecLiveness, testing::ValuesIn(liveness_cases),
                         [](const auto &info) { return std::string(info.param.name); });

struct missing_argument_case {
  const char *name;
  const char *program;
  const char *self_spec;
  const char *message; // after "PROGRAM: error: "
};

// A self spec that ends in an option whose argument it never gives (also
// when the option stands in a group, or before a spec function that gives
// nothing) is reported as on the command line, whatever the option: the
// ones the driver handles itself when a self spec gives them too.
const missing_argument_case missing_argument_cases[] = {
    {"Output", WOX_ZXX_PROGRAM, "-o", "missing filename after '-o'"},
    {"LongOutput", WOX_ZXX_PROGRAM, "--output", "missing filename after '--output'"},
    {"LongOutputJoined", WOX_ZXX_PROGRAM, "--output=", "missing filename after '--output='"},
    {"OutputInGroup", WOX_ZXX_PROGRAM, "%{c:-o}", "missing filename after '-o'"},
    {"OutputBeforeEmptyGroup", WOX_ZXX_PROGRAM, "-o%{c:}", "missing filename after '-o'"},
    {"OutputBeforeNoText",
     WOX_ZXX_PROGRAM,
     "-o %:if-exists(nothere.c)",
     "missing filename after '-o'"},
    {"OutputAfterSuppressed", WOX_ZXX_PROGRAM, "%<o -o", "missing filename after '-o'"},
    {"Zfortran", WOX_ZFORTRAN_PROGRAM, "-o", "missing filename after '-o'"},
    {"Dumpdir", WOX_ZXX_PROGRAM, "-dumpdir", "missing argument to '-dumpdir'"},
    {"Language", WOX_ZXX_PROGRAM, "-x", "missing argument to '-x'"},
};

class SelfSpecMissingArgument : public testing::TestWithParam<missing_argument_case> {};

TEST_P(SelfSpecMissingArgument, IsReportedAsOnTheCommandLine) {
  const missing_argument_case &c = GetParam();
  stand_in_env env(c.program);
  env.write("a.c", "int a;\n");
  env.write("s.specs", std::string("*self_spec:\n") + c.self_spec + "\n\n");
  program_result r = env.run({"-c", "a.c", "-specs=" + env.path("s.specs")});
  EXPECT_EQ(r.exit_status, 1);
  std::string program = c.program == std::string(WOX_ZXX_PROGRAM) ? "z++" : "zfortran";
  EXPECT_EQ(r.standard_error, program + ": error: " + c.message + "\n");
  EXPECT_TRUE(env.tools().empty());
  EXPECT_TRUE(env.base().temporary_directory_empty());
}

INSTANTIATE_TEST_SUITE_P(Run, SelfSpecMissingArgument, testing::ValuesIn(missing_argument_cases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
