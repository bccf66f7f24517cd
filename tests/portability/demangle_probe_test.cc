// The demangler's subcommands of wox-probe, run as a separate program with
// names from the command line and from standard input.
#include "scratch-directory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

struct probe_run {
  int status = -1;
  std::string out;
};

// Runs "wox-probe WORDS < INPUT" through the shell; WORDS are quoted by the
// caller.
probe_run run_probe(const std::string &words, const std::string &input = "") {
  scratch_directory dir;
  std::string in = dir.write("in", input);
  std::string command =
      std::string("'") + WOX_PROBE_PATH + "' " + words + " < '" + in + "' 2>'" + dir / "err" + "'";
  probe_run run;
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe)
    return run;
  char chunk[256];
  for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;)
    run.out.append(chunk, n);
  int status = pclose(pipe);
  if (WIFEXITED(status))
    run.status = WEXITSTATUS(status);
  return run;
}

TEST(DemangleProbe, ParseFromArguments) {
  probe_run all = run_probe("demangle-parse _ZN3FooC2Ev '_ZGr5_a$Sb' _Z3foov.isra.0.cold");
  EXPECT_EQ(all.out, "parsed\nparsed\nparsed\n");
  EXPECT_EQ(all.status, 0);
  probe_run some = run_probe("demangle-parse _Z1fvX _Z1fv _ZN3FooD3Ev");
  EXPECT_EQ(some.out, "failed\nparsed\nfailed\n");
  EXPECT_EQ(some.status, 1);
}

TEST(DemangleProbe, ParseOptionsInDecimalAndHexadecimal) {
  EXPECT_EQ(run_probe("demangle-parse --options=0 _Z1fvX").out, "parsed\n");
  EXPECT_EQ(run_probe("demangle-parse --options=16 Pi").out, "parsed\n");
  EXPECT_EQ(run_probe("demangle-parse --options=0x11 Pi _GLOBAL__I_main").out, "parsed\nparsed\n");
  EXPECT_EQ(run_probe("demangle-parse Pi").out, "failed\n");
}

TEST(DemangleProbe, ParseFromStandardInput) {
  // Only the trailing newline goes; an empty line is the empty name, which
  // is refused without types_too and read (and fails) with it.
  probe_run lines = run_probe("demangle-parse", "_ZN3FooC2Ev\n\n_Z1fv\n_Z1fvX");
  EXPECT_EQ(lines.out, "parsed\nfailed\nparsed\nfailed\n");
  EXPECT_EQ(lines.status, 1);
  probe_run spaces = run_probe("demangle-parse --options=0", "_Z1fv \n");
  EXPECT_EQ(spaces.out, "parsed\n");
  EXPECT_EQ(run_probe("demangle-parse", "").out, "");
  EXPECT_EQ(run_probe("demangle-parse", "").status, 0);
}

TEST(DemangleProbe, StructorKinds) {
  probe_run args = run_probe("structor-kinds _ZN3FooC2Ev _ZN3FooD0Ev _ZN3FooD3Ev _Z1fv");
  EXPECT_EQ(args.out, "2 0\n0 1\n0 0\n0 0\n");
  EXPECT_EQ(args.status, 0);
  probe_run lines = run_probe("structor-kinds", "_ZN3FooC1Ev\n_ZN3FooD2Ev\n");
  EXPECT_EQ(lines.out, "1 0\n0 3\n");
}

TEST(DemangleProbe, MisuseExitsWithTwo) {
  for (const char *words : {"demangle-parse --options=x _Z1fv", "demangle-parse --options=",
                            "demangle-parse --options=-1 _Z1fv", "demangle-parse --verbose _Z1fv",
                            "demangle-parse --options=0x100000000 _Z1fv"}) {
    probe_run run = run_probe(words);
    EXPECT_EQ(run.status, 2) << words;
    EXPECT_EQ(run.out, "") << words;
  }
}

} // namespace
