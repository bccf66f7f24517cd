// z++ end to end through the stand-in tools: the commands it builds, the
// files it leaves, and how every way a child can end becomes the exit
// status.
#include "echo-filter.h"
#include "echoed-word.h"
#include "named-case.h"
#include "stand-ins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

using named_cases::PrintTo;

// Compares whole words and ignores their position, so looking for "-g" is not satisfied by a
// longer word that begins with it.
bool contains(const std::vector<std::string> &words, const std::string &word) {
  for (const std::string &w : words)
    if (w == word)
      return true;
  return false;
}

// The first line expected on standard error under -### once without_echoed_details has filtered
// the rest.
const char banner[] = "Using built-in specs.\n";

TEST(Run, EchoesTheCommandsOfACompileQuotedAndRunsNothing) {
  stand_in_env env;
  program_result r = env.run({"-###", "-c", "-DA=a b", "-DB=x$y", "x.cc"});
  EXPECT_EQ(r.exit_status, 0);
  // The expected paths go through echoed() too, so that a scratch directory whose name needs
  // quoting gives the same text on both sides of the comparison.
  const std::string fe1plus = echoed(expand_places("$S/fe1plus", env));
  const std::string as = echoed(expand_places("$S/as", env));
  const std::string prefix =
      echoed(expand_places("$W/noexec/pfx/aarch64-portbld-freebsd14.4/17.0.0/", env));
  // A temporary name echoed, then masked as the output is.
  const std::string temporary =
      mask_temporaries(echoed(env.base().dir().path().string() + "/tmp/ccXXXXXX.s"), env);
  // The whole text is compared, so word order and quoting both count: the blank in "A=a b" puts
  // the word in quotes, the dollar of B=x$y gets a backslash, and plain words such as -quiet stay
  // bare. The assembler's last word is the temporary that follows the compiler's -o.
  EXPECT_EQ(mask_temporaries(without_echoed_details(r.standard_error), env),
            std::string(banner) + " " + fe1plus + " -quiet -iprefix " + prefix +
                " -D \"A=a b\" -D \"B=x\\$y\" x.cc -quiet -dumpbase x.cc -dumpbase-ext .cc "
                "-mlittle-endian \"-mabi=lp64\" -o " +
                temporary + "\n " + as + " -EL \"-mabi=lp64\" -o x.o " + temporary + "\n");
  EXPECT_TRUE(env.records().empty());
  EXPECT_TRUE(env.base().temporary_directory_empty());
}

TEST(Run, VerboseEchoDoesNotQuoteAndShowsPipelineStages) {
  stand_in_env env;
  env.write("x.cc", "int x;\n");
  program_result r = env.run({"-v", "-pipe", "-c", "x.cc"});
  EXPECT_EQ(r.exit_status, 0) << r.standard_error;
  // With -pipe the compiler writes to "-" and the assembler line names no input file; the bar at
  // the end of the first line joins the two. Here -mabi=lp64 has no quotes, unlike under -###.
  std::string echo = expand_places(" $S/fe1plus -quiet -v -iprefix "
                                   "$W/noexec/pfx/aarch64-portbld-freebsd14.4/17.0.0/ x.cc -quiet "
                                   "-dumpbase x.cc -dumpbase-ext .cc -mlittle-endian -mabi=lp64 "
                                   "-version -o - |\n $S/as -v -EL -mabi=lp64 -o x.o\n",
                                   env);
  // Only this stretch is searched for, because -v prints other lines around it.
  EXPECT_NE(r.standard_error.find(echo), std::string::npos) << r.standard_error;
  EXPECT_EQ(read_file(env.path("x.o")), "stub object\n");
  // The two stages run at the same time, so their records come in either
  // order.
  std::vector<std::string> tools = env.tools();
  // Sorting gives "as" before "fe1plus" whichever stage logged first.
  std::sort(tools.begin(), tools.end());
  EXPECT_EQ(tools, (std::vector<std::string>{"as", "fe1plus"}));
}

TEST(Run, CompilesAndLinksThroughTheStandIns) {
  stand_in_env env;
  env.write("hello.cc", "int main() {}\n");
  program_result r = env.run({"hello.cc"}, {}, true);
  EXPECT_EQ(r.exit_status, 0) << r.standard_error;
  EXPECT_EQ(r.standard_error, "");
  EXPECT_EQ(read_file(env.path("a.out")), "stub exe\n");
  std::vector<stub_record> records = env.records();
  // An ASSERT, because the lines below index three records and must not run with fewer.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].tool, "fe1plus");
  EXPECT_EQ(records[1].tool, "as");
  EXPECT_EQ(records[2].tool, "amass2");
  // The assembler reads what the compiler wrote, and the linker gets the
  // object the assembler wrote.
  const std::vector<std::string> &fe1 = records[0].args;
  // The compiler's words end in "-o TEMP.s" and the assembler's in "-o OBJECT TEMP.s". So the
  // assembly file is the last word of both, and the object is the assembler's last word but one.
  std::string assembly = fe1.back();
  EXPECT_EQ(records[1].args.back(), assembly);
  const std::vector<std::string> &as = records[1].args;
  std::string object = as[as.size() - 2];
  // The linker's words are only checked for presence, so this test does not fix their order.
  EXPECT_TRUE(contains(records[2].args, object));
  EXPECT_TRUE(contains(records[2].args, "--sysroot=" + env.path("root")));
  EXPECT_TRUE(contains(records[2].args, "-lcpprt"));
  // The macro is a string literal joined to the name before it, so the entry must hold the driver
  // program's own path.
  EXPECT_TRUE(contains(records[0].env, "AMASS_WOX=" WOX_ZXX_PROGRAM));
  EXPECT_TRUE(env.base().temporary_directory_empty());
}

TEST(Run, SaveTempsKeepsIntermediatesBesideTheOutput) {
  stand_in_env env;
  env.write("dir/foo.cc", "int x;\n");
  // The input lies in dir/ but the output foo.o goes to the scratch directory, and the kept foo.s
  // must land there with it, not in dir/.
  program_result r = env.run({"-save-temps", "-c", "dir/foo.cc"});
  EXPECT_EQ(r.exit_status, 0) << r.standard_error;
  EXPECT_EQ(read_file(env.path("foo.s")), "stub asm\n");
  EXPECT_EQ(read_file(env.path("foo.o")), "stub object\n");
  EXPECT_TRUE(env.base().temporary_directory_empty());
}

TEST(Run, SaveTempsWhenLinkingNamesAfterTheLinkOutput) {
  stand_in_env env;
  env.write("dir/foo.cc", "int x;\n");
  // With no -o the link output is a.out, so the kept files take "a-" before the input's base name:
  // dir/foo.cc gives a-foo.s and a-foo.o.
  program_result r = env.run({"-save-temps", "dir/foo.cc"}, {}, true);
  EXPECT_EQ(r.exit_status, 0) << r.standard_error;
  EXPECT_EQ(read_file(env.path("a-foo.s")), "stub asm\n");
  EXPECT_EQ(read_file(env.path("a-foo.o")), "stub object\n");
  EXPECT_EQ(read_file(env.path("a.out")), "stub exe\n");
  // The name used when only compiling must not appear as well.
  EXPECT_FALSE(std::filesystem::exists(env.path("foo.s")));
}

TEST(Run, ResponseFileGroupsWhenGivenArgumentFiles) {
  stand_in_env env;
  env.write("x.cc", "int x;\n");
  env.write("args", "-Ifoo -c\n");
  // The include option comes from an argument file, and the driver then hands it to the compiler
  // in an argument file of its own making.
  program_result r = env.run({"@args", "x.cc"});
  EXPECT_EQ(r.exit_status, 0) << r.standard_error;
  std::vector<stub_record> records = env.records();
  ASSERT_FALSE(records.empty());
  const stub_record &fe1 = records[0];
  ASSERT_GE(fe1.args.size(), 2u);
  // A prefix test: rfind from position 0 can only match at the start. The rest of the temporary
  // name varies from run to run.
  EXPECT_EQ(fe1.args[1].rfind("@" + env.path("tmp/cc"), 0), 0u) << fe1.args[1];
  ASSERT_EQ(fe1.files.size(), 3u);
  // -Ifoo was one word in the user's file and arrives as two, -I and foo.
  EXPECT_EQ(fe1.files[1], "data -I");
  EXPECT_EQ(fe1.files[2], "data foo");
  // The driver's own argument file has to be gone too once the compiler has ended.
  EXPECT_TRUE(env.base().temporary_directory_empty());
}

// "--param NAME" pairs read from an @file reach the compiler joined, and
// the @file's words are left to the vector that frees them (the leak check
// of the sanitizer build fails a run that loses one).
struct param_file_case {
  const char *name;
  const char *program;
  const char *input;
  // The text written to the file "r", which the command line names as @r.
  std::string file;
  std::vector<std::string> after; // command-line words after the @file
  // Each of these must be among the compiler's words; their order and the words around them are
  // not checked.
  std::vector<std::string> expected;
};

// The pairs are split by blanks, by a newline and, in the ValueAfterTheFile cases, by the end of
// the file: "--param" is then the file's last word and its value the next word on the command
// line.
const param_file_case param_file_cases[] = {
    {"OnePair",
     WOX_ZXX_PROGRAM,
     "a.cc",
     "--param max-inline-insns-auto=10\n",
     {},
     {"--param=max-inline-insns-auto=10"}},
    {"SeveralPairs",
     WOX_ZXX_PROGRAM,
     "a.cc",
     "--param max-inline-insns-auto=10 --param max-unroll-times=4\n--param min-crossjump-insns=2\n",
     {},
     {"--param=max-inline-insns-auto=10", "--param=max-unroll-times=4",
      "--param=min-crossjump-insns=2"}},
    {"ValueAfterTheFile",
     WOX_ZXX_PROGRAM,
     "a.cc",
     "-O2 --param\n",
     {"max-unroll-times=4"},
     {"--param=max-unroll-times=4"}},
    {"FortranOnePair",
     WOX_ZFORTRAN_PROGRAM,
     "a.f90",
     "--param max-inline-insns-auto=10\n",
     {},
     {"--param=max-inline-insns-auto=10"}},
    {"FortranSeveralPairs",
     WOX_ZFORTRAN_PROGRAM,
     "a.f90",
     "--param max-inline-insns-auto=10 --param max-unroll-times=4 --param min-crossjump-insns=2\n",
     {},
     {"--param=max-inline-insns-auto=10", "--param=max-unroll-times=4",
      "--param=min-crossjump-insns=2"}},
    {"FortranValueAfterTheFile",
     WOX_ZFORTRAN_PROGRAM,
     "a.f90",
     "--param\n",
     {"max-unroll-times=4"},
     {"--param=max-unroll-times=4"}},
};

class ParamFile : public testing::TestWithParam<param_file_case> {};

TEST_P(ParamFile, PairsReachTheCompilerAndNothingLeaks) {
  const param_file_case &c = GetParam();
  stand_in_env env(c.program);
  env.write(c.input, "int x;\n");
  env.write("r", c.file);
  // The words of "after" must come straight after @r. For ValueAfterTheFile the line is "@r
  // max-unroll-times=4 -c a.cc"; with -c first, --param would be followed by -c instead of its
  // value.
  std::vector<std::string> args{"@r"};
  args.insert(args.end(), c.after.begin(), c.after.end());
  args.insert(args.end(), {"-c", c.input});
  program_result r = env.run(args);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.standard_error, "");
  std::vector<stub_record> records = env.records();
  ASSERT_FALSE(records.empty());
  // The compiler runs first, so its record is at index 0 for both driver programs.
  for (const std::string &word : c.expected)
    EXPECT_TRUE(contains(records[0].args, word)) << word;
  EXPECT_TRUE(env.base().temporary_directory_empty());
}

// The name field becomes part of the test's name, so it must be unique within the table and use
// only letters and digits.
INSTANTIATE_TEST_SUITE_P(Run, ParamFile, testing::ValuesIn(param_file_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// A newline inside a spec function's arguments or text only ends a word:
// no command runs there.  The compare-debug options are the user's text
// inside the function's text.
TEST(Run, NewlinesInsideSpecFunctionsOnlyEndWords) {
  stand_in_env env;
  env.write("x.cc", "int x;\n");
  program_result r = env.run({"-fcompare-debug=-O1\n-g", "-c", "x.cc"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.standard_error, "");
  std::vector<stub_record> records = env.records();
  ASSERT_GE(records.size(), 2u);
  // The second compile of the comparison is the last command logged. It gets the text after
  // -fcompare-debug= as two words, -O1 and -g, split at the newline.
  const std::vector<std::string> &second = records.back().args;
  EXPECT_TRUE(contains(second, "-fcompare-debug-second"));
  EXPECT_TRUE(contains(second, "-O1"));
  EXPECT_TRUE(contains(second, "-g"));
  EXPECT_TRUE(env.base().temporary_directory_empty());

  // A new environment, so that its records hold only the run below.
  stand_in_env specs;
  specs.write("x.cc", "int x;\n");
  // The newline separates the arguments 2 and 1. As 2 is greater than 1, the condition holds and
  // the group gives -O2, which must then reach the compiler.
  specs.write("f.specs", "*self_spec:\n%{%:gt(2\n1):-O2}\n\n");
  r = specs.run({"-specs=" + specs.path("f.specs"), "-c", "x.cc"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.standard_error, "");
  records = specs.records();
  ASSERT_FALSE(records.empty());
  EXPECT_TRUE(contains(records[0].args, "-O2"));
}

struct status_case {
  const char *name;
  std::vector<std::string> args;
  std::vector<std::string> environment;
  int status;
  // The whole of standard error, compared exactly; an empty string means the driver must add no
  // message of its own.
  std::string err;
};

// This has to stay above status_cases, whose Segfault row is built from it: objects in one source
// file are initialised in the order they are defined.
const std::string ice_tail =
    "\n\nPlease submit a full bug report, with preprocessed source (by using -freport-bug).\n"
    "See <https://wox-compiler.org/bugs/> for instructions.\n";

// An exit code of 3 from a child becomes 1, and stays 3 only with -pass-exit-codes. Signals
// differ: SEGV is reported as an internal compiler error with status 4, while KILL and TERM give a
// fatal error with status 1. BrokenPipe expects 2 although -pass-exit-codes is absent, and no
// message.
const status_case status_cases[] = {
    {"ExitCode", {"-c", "x.cc"}, {"STUB_FE1PLUS_EXIT=3"}, 1, ""},
    {"ExitCodePassed", {"-pass-exit-codes", "-c", "x.cc"}, {"STUB_FE1PLUS_EXIT=3"}, 3, ""},
    {"InternalErrorOfCompiler", {"-c", "x.cc"}, {"STUB_FE1PLUS_EXIT=4"}, 1, ""},
    {"AssemblerFails", {"-pass-exit-codes", "-c", "x.cc"}, {"STUB_AS_EXIT=2"}, 2, ""},
    {"BrokenPipe", {"-pipe", "-c", "x.cc"}, {"STUB_FE1PLUS_BIG=1", "STUB_AS_FAIL_IF=-EL"}, 2, ""},
    {"Segfault",
     {"-c", "x.cc"},
     {"STUB_FE1PLUS_SIGNAL=SEGV"},
     4,
     "z++: internal compiler error: Segmentation fault signal terminated program fe1plus" +
         ice_tail},
    {"Killed",
     {"-c", "x.cc"},
     {"STUB_AS_SIGNAL=KILL"},
     1,
     "z++: fatal error: Killed signal terminated program as\ncompilation terminated.\n"},
    {"Terminated",
     {"-c", "x.cc"},
     {"STUB_FE1PLUS_SIGNAL=TERM"},
     1,
     "z++: fatal error: Terminated signal terminated program fe1plus\ncompilation terminated.\n"},
    {"LinkerFails", {"x.cc"}, {"STUB_AMASS2_EXIT=1"}, 1, ""},
    {"ErrorEscapeStopsTheSpec",
     {"-pg", "-fomit-frame-pointer", "-c", "x.cc"},
     {},
     1,
     "z++: error: -pg and -fomit-frame-pointer are incompatible\n"},
};

class Status : public testing::TestWithParam<status_case> {};

TEST_P(Status, EndsAsTheChildDid) {
  const status_case &c = GetParam();
  stand_in_env env;
  env.write("x.cc", "int x;\n");
  program_result r = env.run(c.args, c.environment, true);
  EXPECT_EQ(r.exit_status, c.status);
  EXPECT_EQ(r.standard_error, c.err);
  // Temporaries must be removed on each of these paths, also when a child was ended by a signal.
  EXPECT_TRUE(env.base().temporary_directory_empty());
  // A failed compilation leaves no object behind.
  if (c.status != 0 && std::string(c.name) != "LinkerFails")
    EXPECT_FALSE(std::filesystem::exists(env.path("x.o")));
}

INSTANTIATE_TEST_SUITE_P(Run, Status, testing::ValuesIn(status_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Run, ProgramThatCannotBeFoundCannotBeExecuted) {
  ste env;
  // The message names fe1plus without a directory, so the last attempt is posix_spawnp looking
  // along PATH. Failing to start a child is the driver's own fatal error, with status 1.
  program_result r = env.run({"-c", "x.cc"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.standard_error, "z++: fatal error: cannot execute 'fe1plus': posix_spawnp: No such "
                              "file or directory\ncompilation terminated.\n");
  EXPECT_TRUE(env.temporary_directory_empty());
}

// A program directory of the test's own: the stand-ins named, copied from
// the fixture's directory.
void copy_stand_ins(const stand_in_env &env, const std::string &dir,
                    const std::vector<std::string> &names) {
  // Callers pass a name relative to the scratch directory, such as "tools", and later reach the
  // copies through env.path().
  env.base().dir().make_dir(dir);
  // The name is appended directly to WOX_STAND_INS_DIR, so that macro must end in a slash.
  // copy_file throws when the source is missing or the target exists, so a name may be listed only
  // once for a directory.
  for (const std::string &name : names)
    std::filesystem::copy_file(WOX_STAND_INS_DIR + name, env.path(dir + "/" + name));
}

TEST(Run, BDirectoriesComeFirstInOrderAndLdStandsInForAMissingAmass2) {
  stand_in_env env;
  env.write("x.cc", "int x;\n");
  // "as" is in both directories and must come from first/, the earlier -B. fe1plus is only in
  // tools/, and amass2 is in neither, so tools/ld has to do the link.
  copy_stand_ins(env, "first", {"as"});
  copy_stand_ins(env, "tools", {"fe1plus", "as", "ld", "libipo_plugin.so"});
  // This goes through env.base(), so the test itself gives the -B directories, the sysroot and the
  // log file that the records are read from.
  program_result r = env.base().run({"-B" + env.path("first/"), "-B" + env.path("tools/"),
                                     "--sysroot=" + env.path("root"), "x.cc"},
                                    {"STUB_LOG=" + env.path("log")});
  EXPECT_EQ(r.exit_status, 0) << r.standard_error;
  std::vector<stub_record> records = env.records();
  ASSERT_EQ(records.size(), 3u);
  // argv0 holds the full path, which is what tells the two copies of "as" apart.
  EXPECT_EQ(records[0].argv0, env.path("tools/fe1plus"));
  EXPECT_EQ(records[1].argv0, env.path("first/as"));
  EXPECT_EQ(records[2].argv0, env.path("tools/ld"));
  EXPECT_EQ(read_file(env.path("a.out")), "stub exe\n");
}

TEST(Run, WrapperRunsEachCommandWithItsWords) {
  stand_in_env env;
  env.write("x.cc", "int x;\n");
  std::string objcopy = std::string(WOX_STAND_INS_DIR) + "objcopy";
  // The comma splits the -wrapper text into the program and its first word. The command proper
  // follows, so objcopy sees --wrapped, then the path of fe1plus, then that program's words.
  program_result r = env.run({"-wrapper", objcopy + ",--wrapped", "-c", "x.cc"});
  EXPECT_EQ(r.exit_status, 0) << r.standard_error;
  std::vector<stub_record> records = env.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].tool, "objcopy");
  ASSERT_GE(records[0].args.size(), 3u);
  EXPECT_EQ(records[0].args[0], "--wrapped");
  EXPECT_EQ(records[0].args[1], std::string(WOX_STAND_INS_DIR) + "fe1plus");
  EXPECT_EQ(records[0].args[2], "-quiet");
  EXPECT_EQ(records[1].tool, "objcopy");
  EXPECT_EQ(records[1].args[1], std::string(WOX_STAND_INS_DIR) + "as");
}

TEST(Run, TimeReportsChildCpuTime) {
  stand_in_env env;
  env.write("x.cc", "int x;\n");
  // Both forms are given at once: -time reports on standard error and -time= to the file. The 60
  // ms of work gives the compiler a time to report; the assembler is given none, so only the
  // fe1plus line is checked.
  program_result r =
      env.run({"-time", "-time=" + env.path("times"), "-c", "x.cc"}, {"STUB_FE1PLUS_BURN_MS=60"});
  EXPECT_EQ(r.exit_status, 0) << r.standard_error;
  // The line on standard error begins with "#" and the tool's name, followed by two times with two
  // decimals each.
  EXPECT_TRUE(std::regex_search(r.standard_error,
                                std::regex("^# fe1plus [0-9]+\\.[0-9]{2} [0-9]+\\.[0-9]{2}\n")))
      << r.standard_error;
  // In the file the order is reversed: the two times come first, then the tool with its words.
  std::string times = read_file(env.path("times"));
  EXPECT_TRUE(std::regex_search(times, std::regex("^[0-9.e-]+ [0-9.e-]+ fe1plus -quiet ")))
      << times;
}

// A report file that is standard error's own file, by any name, is
// written through standard error: appended through a description of its
// own, the -v lines written after it (from standard error's offset) went
// over the report.
TEST(Run, TimeReportFileNamingStandardErrorKeepsBoth) {
  // Three names for the open descriptor itself and one for an ordinary path that leads to the same
  // file.
  for (const char *name : {"/dev/stderr", "/dev/fd/2", "/proc/self/fd/2", "W/stderr"}) {
    SCOPED_TRACE(name);
    stand_in_env env;
    env.write("x.cc", "int x;\n");
    env.write("y.cc", "int y;\n");
    // "W/stderr" is only a label for the scratch file, whose real path is not known until env
    // exists.
    const std::string file = std::string(name) == "W/stderr" ? env.path("stderr") : name;
    // Standard error a file (W/stderr), not a pipe.
    // Each stand-in burns some processor time: a command whose user and
    // system times sum to 0 gets no report line.
    program_run command = env.command({"-v", "-time=" + file, "-c", "x.cc", "y.cc"},
                                      {"STUB_FE1PLUS_BURN_MS=20", "STUB_AS_BURN_MS=20"});
    // env.command() only builds the run, so this setting can still be changed before run_program
    // starts it.
    command.pipe_outputs = false;
    program_result r = run_program(command);
    EXPECT_EQ(r.exit_status, 0) << r.standard_error;
    const std::string &err = r.standard_error;
    // Each command's report follows the -v echo of that command.
    const std::regex echo_then_time(
        "\n [^\n]*/(fe1plus|as) [^\n]*\n(?:[^\n]*\n)*?[0-9.e-]+ [0-9.e-]+ \\1 ");
    // Two inputs with a compiler and an assembler each make 4 matches. In the pattern, \1 requires
    // the time line to name the same tool as the echo before it, and the lazy middle part lets
    // other lines stand between them. A match stops inside the time line, leaving its newline for
    // the next match to start on.
    EXPECT_EQ(std::distance(std::sregex_iterator(err.begin(), err.end(), echo_then_time),
                            std::sregex_iterator()),
              4)
        << err;
    // The heading must still be at the very start, which shows that no report was written over the
    // beginning of the file.
    EXPECT_EQ(err.rfind("Using built-in specs.\n", 0), 0u) << err;
  }
}

} // namespace
