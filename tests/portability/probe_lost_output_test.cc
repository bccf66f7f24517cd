// wox-probe's own exit when its standard output is lost: a pipe whose
// reader has gone ends the run with status 2 and a message, like a full
// disk, for every subcommand, not with a signal.
#include "../probe/probe-run.h"
#include "scratch-directory.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct closed_pipe_run {
  bool exited = false;
  int status = -1;
  int signal = 0;
  std::string err;
};

// Runs the probe with WORDS, standard input from INPUT_FILE and standard
// output into a pipe that nobody reads. The child gets the default action
// for SIGPIPE whatever this process was given, as a shell would give it.
closed_pipe_run run_into_closed_pipe(const scratch_directory &dir,
                                     const std::vector<std::string> &words,
                                     const std::string &input_file) {
  closed_pipe_run run;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe";
    return run;
  }
  close(ends[0]);
  std::vector<std::string> args = {WOX_PROBE_PATH};
  args.insert(args.end(), words.begin(), words.end());
  std::vector<char *> argv;
  for (std::string &a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string err = dir / "closed-pipe.err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input_file.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid;
  int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(ends[1]);
  EXPECT_EQ(spawned, 0);
  int status;
  if (spawned == 0 && waitpid(pid, &status, 0) == pid) {
    run.exited = WIFEXITED(status);
    run.status = run.exited ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  run.err = probe_run::read_file(err);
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
    closed_pipe_run run = run_into_closed_pipe(dir, c.words, c.input);
    EXPECT_TRUE(run.exited) << c.words[0] << " signal " << run.signal;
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
