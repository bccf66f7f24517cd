// -fcompare-debug's two compilations and -freport-bug's crash reproduction,
// run end to end through the stand-ins.
#include "named-case.h"
#include "signal-run.h"
#include "stand-ins.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using named_cases::PrintTo;

namespace fs = std::filesystem;

// The argument of RECORD that starts with PREFIX, without it; "(none)" when
// there is none.
std::string argument_after(const stub_record &record, const std::string &prefix) {
  // The first match wins, so a repeated switch goes unnoticed here. A switch with nothing after
  // its prefix gives "", which stays distinct from "(none)".
  for (const std::string &arg : record.args)
    if (arg.rfind(prefix, 0) == 0)
      return arg.substr(prefix.size());
  return "(none)";
}

bool has_arg(const stub_record &record, const std::string &word) {
  return std::find(record.args.begin(), record.args.end(), word) != record.args.end();
}

// The size test comes first because the subtraction is unsigned and would wrap for a text shorter
// than END.
bool ends_with(const std::string &text, const std::string &end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(CompareDebugRun, BothCompilationsShareTheSeedAndDumpApart) {
  stand_in_env env;
  env.write("x.cc", "int x;\n");
  program_result r = env.run({"-fcompare-debug", "-c", "x.cc"});
  ASSERT_EQ(r.exit_status, 0) << r.standard_error;
  EXPECT_EQ(r.standard_error, "");
  // The assembler runs once, between the two compilations, so the compiler's records are 0 and 2.
  EXPECT_EQ(env.tools(), (std::vector<std::string>{"fe1plus", "as", "fe1plus"}));
  std::vector<stub_record> records = env.records();
  const stub_record &first = records[0];
  const stub_record &second = records[2];
  std::string seed = argument_after(first, "-frandom-seed=");
  // A drawn seed is recognised by its "0x" start; its value changes nothing here as long as both
  // compilations get the same one.
  ASSERT_EQ(seed.rfind("0x", 0), 0u) << seed;
  EXPECT_EQ(argument_after(second, "-frandom-seed="), seed);
  std::string first_dump = argument_after(first, "-fdump-final-insns=");
  std::string second_dump = argument_after(second, "-fdump-final-insns=");
  // A name ending in ".zk.zkd" also ends in ".zkd", so the first dump needs the negative check to
  // be told from the second.
  EXPECT_TRUE(ends_with(first_dump, ".zkd") && !ends_with(first_dump, ".zk.zkd")) << first_dump;
  EXPECT_TRUE(ends_with(second_dump, ".zk.zkd")) << second_dump;
  EXPECT_FALSE(has_arg(first, "-fcompare-debug-second"));
  for (const char *word : {"-w", "-fcompare-debug-second"})
    EXPECT_TRUE(has_arg(second, word)) << word;
  EXPECT_TRUE(fs::exists(env.path("x.o")));
  EXPECT_TRUE(env.base().temporary_directory_empty());
}

TEST(CompareDebugRun, AGivenSeedReplacesTheDrawnOne) {
  stand_in_env env;
  env.write("x.cc", "int x;\n");
  program_result r = env.run({"-fcompare-debug", "-frandom-seed=7", "-c", "x.cc"});
  ASSERT_EQ(r.exit_status, 0) << r.standard_error;
  for (const stub_record &record : env.records())
    if (record.tool == "fe1plus") {
      EXPECT_EQ(argument_after(record, "-frandom-seed="), "7");
      // argument_after stops at the first match, so a drawn seed passed after the given one would
      // show up only in this count.
      EXPECT_EQ(
          std::count_if(record.args.begin(), record.args.end(),
                        [](const std::string &a) { return a.rfind("-frandom-seed=", 0) == 0; }),
          1);
    }
}

struct differ_case {
  const char *name;
  const char *control; // STUB_DUMP_DIFFER
  const char *message;
};

const differ_case differ_cases[] = {
    {"SameLengthOtherBytes", "same", "z++: error: x.cc: '-fcompare-debug' failure\n"},
    {"OtherLength", "length", "z++: error: x.cc: '-fcompare-debug' failure (length)\n"},
};

class CompareDebugDiffer : public testing::TestWithParam<differ_case> {};

// A failed comparison counts as a failed compilation: the object file must be gone as well as the
// dumps, although both compilations themselves succeeded.
TEST_P(CompareDebugDiffer, FailsTheInputAndLeavesNothing) {
  stand_in_env env;
  env.write("x.cc", "int x;\n");
  program_result r = env.run({"-fcompare-debug", "-c", "x.cc"},
                             {std::string("STUB_DUMP_DIFFER=") + GetParam().control});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.standard_error, GetParam().message);
  EXPECT_FALSE(fs::exists(env.path("x.o")));
  EXPECT_TRUE(env.base().temporary_directory_empty());
}

INSTANTIATE_TEST_SUITE_P(Dumps, CompareDebugDiffer, testing::ValuesIn(differ_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ReportBugRun, ReproducibleCrashLeavesAReport) {
  stand_in_env env;
  env.write("x.cc", "int x;\n");
  const std::string message = "0x1f2e internal compiler error: in stub";
  // With -pass-exit-codes the compiler's status 4 becomes the driver's own; the runs below without
  // it end with 1.
  program_result r = env.run({"-freport-bug", "-pass-exit-codes", "-c", "x.cc"},
                             {"STUB_FE1PLUS_EXIT=4", "STUB_FE1PLUS_STDERR=" + message});
  EXPECT_EQ(r.exit_status, 4);
  std::vector<std::string> left = files_in(env.path("tmp"));
  // Stops the test before left[0] is read from an empty list.
  ASSERT_EQ(left.size(), 1u);
  const std::string &report = left[0];
  EXPECT_TRUE(ends_with(report, ".out")) << report;
  // The compiler crashes four times, yet its message is expected once: output of the repeated runs
  // must not reach the user.
  EXPECT_EQ(r.standard_error, message + "\nPreprocessed source stored into " + report +
                                  " file, please attach this to your bugreport.\n");
  std::string text = read_file(report);
  std::string details = "// Target: aarch64-portbld-freebsd14.4\n";
  EXPECT_EQ(text.rfind(details, 0), 0u) << text;
  // The report holds the crash message and then the command, both as "//" comments, so that the
  // preprocessed source after them can still be compiled.
  std::string command_start =
      "// " + message + "\n\n// " + std::string(WOX_STAND_INS_DIR) + "fe1plus -quiet ";
  EXPECT_NE(text.find(command_start), std::string::npos) << text;
  EXPECT_TRUE(ends_with(text, " -o - -frandom-seed=0 -fdump-noaddr\n\n# stub preprocessed x.cc\n"))
      << text;
  // The original run and three attempts crash; the fourth run preprocesses.
  std::vector<stub_record> records = env.records();
  // Guards the indexing below, which reads up to records[4].
  ASSERT_EQ(records.size(), 5u);
  EXPECT_TRUE(has_arg(records[4], "-E"));
  for (int i = 1; i < 4; i++)
    EXPECT_FALSE(has_arg(records[i], "-E"));
}

TEST(ReportBugRun, CrashThatDoesNotRepeatIsNotReported) {
  stand_in_env env;
  env.write("x.cc", "int x;\n");
  program_result r =
      env.run({"-freport-bug", "-c", "x.cc"}, {"STUB_FE1PLUS_ICE_ONCE=" + env.path("ice-seen")});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.standard_error,
            "The bug is not reproducible, so it is likely a hardware or OS problem.\n");
  // One crash and one clean repeat: the first attempt that does not crash ends the reproduction,
  // and the assembler is not started.
  EXPECT_EQ(env.tools(), (std::vector<std::string>{"fe1plus", "fe1plus"}));
  EXPECT_TRUE(env.base().temporary_directory_empty());
}

TEST(ReportBugRun, WithoutTheOptionNothingIsRepeated) {
  stand_in_env env;
  env.write("x.cc", "int x;\n");
  program_result r = env.run({"-c", "x.cc"}, {"STUB_FE1PLUS_EXIT=4"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(env.tools(), (std::vector<std::string>{"fe1plus"}));
}

// The specs file makes ko51 the compiler for ".zz". It exits with 4, the status that gets fe1plus
// repeated, but it runs once, so the program's name decides.
TEST(ReportBugRun, OnlyProgramsNamedFe1AreRepeated) {
  stand_in_env env;
  env.write("f.specs", ".zz:\nko51 -quiet %i -o %w%b.zo\n");
  env.write("x.zz", "");
  program_result r = env.run({"-specs=" + env.path("f.specs"), "-freport-bug", "-c", "x.zz"},
                             {"STUB_KO51_EXIT=4"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(env.tools(), (std::vector<std::string>{"ko51"}));
}

// The name is a std::string because it is joined at run time; a pointer into the joined text would
// dangle.
struct repro_signal_case {
  std::string name;
  int signal_number;
  int hang_at; // fe1plus run: 1 crashes first, 2 to 4 repeat it, 5 preprocesses
};

// Every fatal signal at every fe1plus run of a reproduction.
std::vector<repro_signal_case> repro_signal_cases() {
  // Four signals at five runs give 20 cases. Runs count from 1 and phases from 0, so SIGINT at run
  // 3 is named "IntDuringSecondRepeat".
  std::vector<repro_signal_case> cases;
  const std::pair<const char *, int> signals[] = {
      {"Int", SIGINT}, {"Term", SIGTERM}, {"Hup", SIGHUP}, {"Pipe", SIGPIPE}};
  const char *const phases[] = {"FirstCrash", "FirstRepeat", "SecondRepeat", "ThirdRepeat",
                                "Preprocessing"};
  for (const auto &[name, number] : signals)
    for (int run = 1; run <= 5; run++)
      cases.push_back({std::string(name) + "During" + phases[run - 1], number, run});
  return cases;
}

class ReportBugSignal : public testing::TestWithParam<repro_signal_case> {};

// A fatal signal to the driver and its child while crash reproduction runs
// leaves nothing in TMPDIR: the reproduction's output files are on the
// driver's list from the moment they exist.
TEST_P(ReportBugSignal, LeavesNoTemporaryFile) {
  const repro_signal_case &c = GetParam();
  stand_in_env env;
  env.write("x.cc", "int x;\n");
  // The counter and its ".hung" marker lie outside "tmp", so they are not mistaken for leftovers
  // in the final check.
  std::string counter = env.path("runs");
  // Exit status 4 keeps the reproduction going until the chosen run is reached: with hang_at 3,
  // the original run and the first repeat crash and the second repeat hangs.
  program_run run = env.command({"-freport-bug", "-c", "x.cc"},
                                {"STUB_FE1PLUS_EXIT=4", "STUB_FE1PLUS_COUNT=" + counter,
                                 "STUB_FE1PLUS_HANG_AT=" + std::to_string(c.hang_at)});
  int status = run_signalled_at_marker(run, counter + ".hung", c.signal_number).status;
  // The driver has to die from the signal itself; cleaning up and then exiting with an ordinary
  // status would fail here. The -1 test precedes the macro because -1 is no wait status to decode.
  ASSERT_TRUE(status != -1 && WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), c.signal_number);
  // Comparing with an empty list, rather than testing for emptiness, prints the names of files
  // left behind.
  EXPECT_EQ(files_in(env.path("tmp")), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Run, ReportBugSignal, testing::ValuesIn(repro_signal_cases()),
                         [](const auto &info) { return info.param.name; });

} // namespace
