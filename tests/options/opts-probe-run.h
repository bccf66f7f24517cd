// Runs wox-probe with an argument vector and collects its exit status,
// standard output and standard error.
#pragma once

#include "../portability/scratch-directory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Starts the probe program with its standard output and error redirected into two files of a
// scratch directory, waits for it, then reads the files back. Using files rather than pipes means
// the child can't block on a full pipe while the parent waits.
extern char **environ;

struct probe_result {
  int status = -1; // the exit status, or -1 when the probe did not exit
  std::string out;
  std::string err;
};

inline probe_result run_probe(std::vector<std::string> args) {
  scratch_directory dir;
  const std::string out_path = dir / "out", err_path = dir / "err";
  std::string probe = WOX_PROBE_PATH;
  // The vector holds pointers into probe and args, so neither may be resized or destroyed before
  // the spawn.
  std::vector<char *> argv = {probe.data()};
  for (std::string &a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  // No colours or hyperlinks whatever the environment says.
  std::vector<std::string> environment = {"TERM=dumb"};
  std::vector<char *> envp;
  for (std::string &e : environment)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid;
  probe_result result;
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(spawned, 0);
  int status;
  // The order of these tests matters: pid is set only by a successful spawn, and status only by a
  // successful wait. A probe killed by a signal keeps -1.
  if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    result.status = WEXITSTATUS(status);
  auto slurp = [](const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  };
  result.out = slurp(out_path);
  result.err = slurp(err_path);
  return result;
}
