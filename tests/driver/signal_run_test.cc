// Children of a driver that stops early: a fatal signal to the driver alone,
// and a pipeline whose later stage cannot start.  No child may run on after
// the driver, and nothing may be left in TMPDIR.
#include "named-case.h"
#include "signal-run.h"
#include "stand-ins.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using named_cases::PrintTo;

struct lone_signal_case {
  std::string name;
  const char *program;
  std::vector<std::string> args;
  const char *waiting_tool; // the STUB_ prefix of the stand-in that waits
  int signal_number;
  bool link;
  // How the waiting stand-in takes the signal the driver passes on (see
  // the stand-in's HOLD setting); null: it dies of it.
  const char *hold = nullptr;
};

std::vector<lone_signal_case> lone_signal_cases() {
  const std::vector<std::string> compile{"-c", "m.c"};
  const std::vector<std::string> piped{"-pipe", "-c", "m.c"};
  return {
      {"AssemblerTerm", WOX_ZXX_PROGRAM, compile, "AS", SIGTERM, false},
      {"AssemblerInt", WOX_ZXX_PROGRAM, compile, "AS", SIGINT, false},
      {"CompilerHup", WOX_ZXX_PROGRAM, compile, "FE1PLUS", SIGHUP, false},
      {"CompilerPipe", WOX_ZXX_PROGRAM, compile, "FE1PLUS", SIGPIPE, false},
      // Both stages of the pipeline run: the compiler waits, the assembler
      // reads from it.
      {"PipedCompilerTerm", WOX_ZXX_PROGRAM, piped, "FE1PLUS", SIGTERM, false},
      {"PipedCompilerInt", WOX_ZXX_PROGRAM, piped, "FE1PLUS", SIGINT, false},
      {"PipedAssemblerHup", WOX_ZXX_PROGRAM, piped, "AS", SIGHUP, false},
      {"LinkerTerm", WOX_ZXX_PROGRAM, {"m.c", "-o", "m"}, "AMASS2", SIGTERM, true},
      {"LinkerInt", WOX_ZXX_PROGRAM, {"m.c", "-o", "m"}, "AMASS2", SIGINT, true},
      {"FortranCompilerTerm", WOX_ZFORTRAN_PROGRAM, {"-c", "m.f90"}, "KO51", SIGTERM, false},
      {"FortranPipedAssemblerInt",
       WOX_ZFORTRAN_PROGRAM,
       {"-pipe", "-c", "m.f90"},
       "AS",
       SIGINT,
       false},
      // A child that ignores or holds off the signal, or is stopped, is
      // ended all the same, soon after.
      {"AssemblerIgnoresPipe", WOX_ZXX_PROGRAM, compile, "AS", SIGPIPE, false, "IGNORE"},
      {"CompilerBlocksTerm", WOX_ZXX_PROGRAM, compile, "FE1PLUS", SIGTERM, false, "BLOCK"},
      {"StoppedAssemblerHup", WOX_ZXX_PROGRAM, compile, "AS", SIGHUP, false, "STOP"},
      {"PipedCompilerIgnoresInt", WOX_ZXX_PROGRAM, piped, "FE1PLUS", SIGINT, false, "IGNORE"},
      {"StoppedPipedAssemblerTerm", WOX_ZXX_PROGRAM, piped, "AS", SIGTERM, false, "STOP"},
      {"LinkerIgnoresTerm",
       WOX_ZXX_PROGRAM,
       {"m.c", "-o", "m"},
       "AMASS2",
       SIGTERM,
       true,
       "IGNORE"},
      {"FortranCompilerBlocksPipe",
       WOX_ZFORTRAN_PROGRAM,
       {"-c", "m.f90"},
       "KO51",
       SIGPIPE,
       false,
       "BLOCK"},
  };
}

class SignalToDriverAlone : public testing::TestWithParam<lone_signal_case> {};

// The driver passes the signal on to the children it started and reaps them
// before it removes its files and dies of the signal itself.
TEST_P(SignalToDriverAlone, EndsItsChildrenFirst) {
  const lone_signal_case &c = GetParam();
  stand_in_env env(c.program);
  env.write("m.c", "int m;\n");
  env.write("m.f90", "end\n");
  std::string counter = env.path("runs");
  std::string prefix = std::string("STUB_") + c.waiting_tool;
  std::vector<std::string> settings{prefix + "_COUNT=" + counter, prefix + "_HANG_AT=1"};
  if (c.hold)
    settings.push_back(prefix + "_HOLD=" + c.hold);
  program_run run = env.command(c.args, settings, c.link);
  signalled_run r =
      run_signalled_at_marker(run, counter + ".hung", c.signal_number, signal_target::driver_alone);
  ASSERT_TRUE(r.status != -1 && WIFSIGNALED(r.status)) << r.status;
  EXPECT_EQ(WTERMSIG(r.status), c.signal_number);
  EXPECT_FALSE(r.others_left) << "a child outlived the driver";
  EXPECT_EQ(files_in(env.path("tmp")), std::vector<std::string>{});
  // The output of the interrupted input went with the temporaries.
  EXPECT_FALSE(std::filesystem::exists(env.path(c.link ? "m" : "m.o")));
}

INSTANTIATE_TEST_SUITE_P(Run, SignalToDriverAlone, testing::ValuesIn(lone_signal_cases()),
                         [](const auto &info) { return info.param.name; });

struct unstartable_case {
  std::string name;
  const char *program;
  std::vector<std::string> args;
  const char *waiting_tool;
  std::vector<std::string> installed; // the only programs of the -B folder
};

class UnstartableStage : public testing::TestWithParam<unstartable_case> {};

// A later stage of a -pipe pipeline that cannot start: the stages already
// running are ended and reaped before the fatal error.
TEST_P(UnstartableStage, EndsTheStagesAlreadyStarted) {
  const unstartable_case &c = GetParam();
  stand_in_env env(c.program);
  env.write("a.cc", "int a;\n");
  env.write("a.f90", "end\n");
  env.base().dir().make_dir("only");
  for (const std::string &tool : c.installed)
    std::filesystem::copy_file(std::string(WOX_STAND_INS_DIR) + tool, env.path("only/" + tool));
  std::string counter = env.path("runs");
  std::string prefix = std::string("STUB_") + c.waiting_tool;
  std::vector<std::string> args{"-B" + env.path("only/")};
  args.insert(args.end(), c.args.begin(), c.args.end());
  // The stand-in that starts waits for a signal, so that it can only end
  // when the driver ends it.
  program_run run = env.base().command(args, {prefix + "_COUNT=" + counter, prefix + "_HANG_AT=1"});
  signalled_run r = run_signalled_at_marker(run, "", 0);
  ASSERT_TRUE(r.status != -1 && WIFEXITED(r.status)) << r.status;
  EXPECT_EQ(WEXITSTATUS(r.status), 1);
  EXPECT_NE(read_file(env.path("group.out")).find("cannot execute 'as': "), std::string::npos)
      << read_file(env.path("group.out"));
  EXPECT_FALSE(r.others_left) << "a stage outlived the driver";
  EXPECT_EQ(files_in(env.path("tmp")), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Run, UnstartableStage,
                         testing::Values(unstartable_case{"NoAssemblerAfterCxx",
                                                          WOX_ZXX_PROGRAM,
                                                          {"-pipe", "-c", "a.cc"},
                                                          "FE1PLUS",
                                                          {"fe1plus"}},
                                         unstartable_case{"NoAssemblerAfterFortran",
                                                          WOX_ZFORTRAN_PROGRAM,
                                                          {"-pipe", "-c", "a.f90"},
                                                          "KO51",
                                                          {"ko51"}}),
                         [](const auto &info) { return info.param.name; });

} // namespace
