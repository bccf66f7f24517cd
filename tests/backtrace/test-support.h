// Helpers of the backtrace tests: running programs, counting descriptors,
// and collecting what the library reports.
#pragma once

#include "backtrace/backtrace.h"

#include "../probe/probe-run.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

namespace backtrace_test {

// Exit status (-1 when not exited normally), standard output and error.
using program_run = probe_run::run_result;

using probe_run::read_file;

// Runs ARGV[0] with ARGV, its output collected through files in DIR.
inline program_run run_program(const std::vector<std::string> &argv, const std::string &dir) {
  const std::string out_path = dir + "/run.out";
  const std::string err_path = dir + "/run.err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::vector<char *> args;
  for (const std::string &arg : argv)
    args.push_back(const_cast<char *>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  program_run run;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(spawned, 0) << argv[0];
  if (spawned != 0)
    return run;
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = read_file(out_path);
  run.err = read_file(err_path);
  return run;
}

// The descriptors this process has open.
inline int open_descriptor_count() {
  int count = 0;
  DIR *dir = opendir("/proc/self/fd");
  while (dirent *entry = readdir(dir))
    if (entry->d_name[0] != '.')
      ++count;
  closedir(dir);
  return count - 1; // the directory's own descriptor
}

// Every error callback, as "MESSAGE (ERRNUM)".
struct error_log {
  std::vector<std::string> messages;

  static void record(void *data, const char *message, int errnum) {
    static_cast<error_log *>(data)->messages.push_back(std::string(message) + " (" +
                                                       std::to_string(errnum) + ")");
  }
};

// One symbol lookup's answer.
struct symbol_answer {
  std::string name; // "???" when no symbol covers the pc
  uintptr_t value = 0;
  uintptr_t size = 0;

  static void record(void *data, uintptr_t, const char *name, uintptr_t value, uintptr_t size) {
    *static_cast<symbol_answer *>(data) = {name ? name : "???", value, size};
  }
};

inline symbol_answer look_up_symbol(backtrace_state *state, uintptr_t pc, error_log *errors) {
  symbol_answer answer{"(no answer)"};
  struct both {
    symbol_answer *answer;
    error_log *errors;
  } sinks{&answer, errors};
  resolve_pc_to_symbol(
      state, pc,
      [](void *data, uintptr_t p, const char *n, uintptr_t v, uintptr_t s) {
        symbol_answer::record(static_cast<both *>(data)->answer, p, n, v, s);
      },
      [](void *data, const char *m, int e) {
        error_log::record(static_cast<both *>(data)->errors, m, e);
      },
      &sinks);
  return answer;
}

// "FILE:LINE" with FILE lexically normalised: a build whose compile
// commands name sources relative to the build directory records
// "BUILD/../src/x.cc", the same file as "src/x.cc" under the source root.
inline std::string normal_location(const std::string &location) {
  const size_t colon = location.rfind(':');
  if (colon == std::string::npos || colon == 0)
    return location;
  return std::filesystem::path(location.substr(0, colon)).lexically_normal().string() +
         location.substr(colon);
}

} // namespace backtrace_test
