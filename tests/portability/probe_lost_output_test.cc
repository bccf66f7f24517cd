// wox-probe's own exit when its standard output is lost: a pipe whose
// reader has gone ends the run with status 2 and a message, like a full
// disk, for every subcommand, not with a signal.
#include "../probe/probe-run.h"
#include "scratch-directory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Runs the probe with WORDS, standard input from INPUT_FILE and standard
// output into a pipe that nobody reads.
probe_run::run_result run_into_closed_pipe(const scratch_directory &dir,
                                           const std::vector<std::string> &words,
                                           const std::string &input_file) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe";
    return {};
  }
  close(ends[0]);
  probe_run::run_result run = probe_run::run_probe(dir, words, {}, input_file, ends[1]);
  close(ends[1]);
  return run;
}

TEST(ProbeLostOutput, ClosedPipeExitsWithTwo) {
  scratch_directory dir;
  std::string many_names;
  for (int i = 0; i < 200000; ++i)
    many_names += "_Z1fv\n";
  const std::string names = dir.write("names", many_names);
  const std::string empty = dir.write("empty", "");
  const std::string words = dir.write("words", "a 'b c'\n");
  const std::string source = dir.write("t.c", "#define X 1\nint x = X;\n");
  // Lost while running (a long output) and lost at the last flush (a
  // short one), across the subsystems' subcommands.
  const struct {
    std::vector<std::string> words;
    std::string input;
  } cases[] = {
      {{"demangle"}, names},
      {{"demangle", "_Z1fv"}, empty},
      {{"demangle-parse", "_Z1fv"}, empty},
      {{"write-rsp", "a", "b c"}, empty},
      {{"split", words}, empty},
      {{"regex", "a", "a"}, empty},
      {{"pp", source}, empty},
  };
  for (const auto &c : cases) {
    probe_run::run_result run = run_into_closed_pipe(dir, c.words, c.input);
    EXPECT_EQ(run.signal, 0) << c.words[0];
    EXPECT_EQ(run.status, 2) << c.words[0];
    EXPECT_EQ(run.err, "wox-probe: cannot write to standard output\n") << c.words[0];
  }
}

// The probe survives a closed pipe without ignoring the signal: a program
// it runs still gets the default action (an ignored signal would be
// inherited, and a shell could not take it back).
TEST(ProbeLostOutput, ProgramsRunGetTheDefaultAction) {
  scratch_directory dir;
  probe_run::run_result r =
      probe_run::run_probe(dir, {"run", "sh", "-c", "kill -PIPE $$; echo survived"});
  EXPECT_EQ(r.out, "signal 13\n");
}

} // namespace
