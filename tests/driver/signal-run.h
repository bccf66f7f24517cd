// Running a driver in a process group of its own and signalling it at a
// moment the test knows: a stand-in makes a marker file and waits there.
#pragma once

#include "../archive-wrappers/run-program.h"
#include "../archive-wrappers/scratch-dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Who gets the signal: the whole group, as a terminal's interrupt key
// sends it, or the driver alone, as kill with its process id does.
enum class signal_target { whole_group, driver_alone };

struct signalled_run {
  int status = -1; // the driver's wait status, -1 when the run went wrong
  // Whether some other process of the group was still there once the
  // driver had ended, five seconds on (such processes are then killed).
  bool others_left = false;
};

// Runs RUN in a process group of its own (output into W/group.out) and,
// once MARKER exists, sends SIGNAL_NUMBER to TARGET; with a signal number
// of 0 it only waits for the end.  Every wait is bounded: a run that never
// gets there is killed and counts as a failure.
inline signalled_run run_signalled_at_marker(const program_run &run, const std::string &marker,
                                             int signal_number,
                                             signal_target target = signal_target::whole_group) {
  std::vector<char *> argv, envp;
  for (const std::string &word : run.argv)
    argv.push_back(const_cast<char *>(word.c_str()));
  argv.push_back(nullptr);
  for (const std::string &entry : run.environment)
    envp.push_back(const_cast<char *>(entry.c_str()));
  envp.push_back(nullptr);
  std::string output = run.working_dir + "/group.out";
  signalled_run result;
  pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    if (out < 0 || in < 0 || chdir(run.working_dir.c_str()) != 0)
      _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    for (int number : {SIGINT, SIGHUP, SIGTERM, SIGPIPE})
      signal(number, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(run.executable.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  if (child < 0)
    return result;
  setpgid(child, child);
  constexpr int polls = 6000; // 10 ms apart: a minute at the most
  bool signalled = signal_number == 0;
  bool ended = false;
  for (int i = 0; i < polls && !ended; i++) {
    if (!signalled && std::filesystem::exists(marker)) {
      EXPECT_EQ(kill(target == signal_target::whole_group ? -child : child, signal_number), 0);
      signalled = true;
    }
    ended = waitpid(child, &result.status, WNOHANG) == child;
    if (!ended)
      usleep(10000);
  }
  if (!ended) {
    ADD_FAILURE() << (signalled ? "did not end after the signal" : "never reached the marker");
    kill(-child, SIGKILL);
    waitpid(child, &result.status, 0);
    result.status = -1;
    return result;
  }
  EXPECT_TRUE(signalled) << "ended before the marker: " << read_file(output);
  // The group outlives its leader while any member is left.  A member may
  // be on its way out (a zombie not yet reaped by its new parent, or the
  // helper process a leak checker starts in a sanitized child, which dies
  // with that child): only one still there after a while counts.
  for (int i = 0; i < 500 && (result.others_left = kill(-child, 0) == 0); i++)
    usleep(10000);
  if (result.others_left)
    kill(-child, SIGKILL);
  return result;
}

// The paths of the entries of DIRECTORY.
inline std::vector<std::string> files_in(const std::string &directory) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().string());
  return names;
}
