// Runs wox-probe with arguments and collects its exit status, standard
// output and standard error, for the end-to-end tests of the preprocessor
// subcommands.
#pragma once

#include "../portability/scratch-directory.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char **environ;

struct probe_run {
  int status = -1; // the exit status, or -1 when it did not exit
  std::string out;
  std::string err;
};

inline std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline probe_run run_probe(std::vector<std::string> args) {
  scratch_directory dir;
  const std::string out_path = dir / "out", err_path = dir / "err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  std::string probe = WOX_PROBE_PATH;
  std::vector<char *> argv = {probe.data()};
  for (std::string &arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  probe_run result;
  pid_t pid;
  if (posix_spawn(&pid, probe.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status))
      result.status = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = slurp(out_path);
  result.err = slurp(err_path);
  return result;
}
