/*
 * Runs a program with fork and execve, then collects its output and how it ended. run_program
 * either sends standard error to a file, which it reads back and removes, or hands over to
 * run_piped, which drains two pipes before it waits. Both paths record the exit code or signal
 * through wait_for. A failed setup step in the child shows as exit status 126, a failed execve as
 * 127.
 */
#include "run-program.h"

#include "scratch-dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The pointers refer into STRINGS, which must outlive the result and stay unmodified; execve takes
// the closing null as the end of the list.
std::vector<char *> c_vector(const std::vector<std::string> &strings) {
  std::vector<char *> result;
  for (const std::string &s : strings)
    result.push_back(const_cast<char *>(s.c_str()));
  result.push_back(nullptr);
  return result;
}

// Waits for CHILD and records how it ended; false when it could not run.
bool wait_for(pid_t child, const program_run &run, program_result &result) {
  int status = 0;
  // A failed fork arrives here as -1, so callers need no check of their own.
  if (child < 0 || waitpid(child, &status, 0) != child) {
    ADD_FAILURE() << "could not run " << run.executable;
    return false;
  }
  if (WIFEXITED(status))
    result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status))
    result.term_signal = WTERMSIG(status);
  return true;
}

// Reads both pipes to their ends, so that neither fills while the other
// is waited on.
void drain(int out_fd, int err_fd, std::string &out, std::string &err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string *sinks[2] = {&out, &err};
  int open_count = 2;
  while (open_count > 0 && poll(fds, 2, -1) >= 0) {
    for (int i = 0; i < 2; i++) {
      // poll skips a negative descriptor, so a closed pipe gets no events. A hang-up also sets
      // revents; the read then returns 0 and that end is closed.
      if (fds[i].fd < 0 || !fds[i].revents)
        continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, size_t(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        open_count--;
      }
    }
  }
}

program_result run_piped(const program_run &run) {
  std::vector<char *> args = c_vector(run.argv);
  std::vector<char *> env = c_vector(run.environment);
  int out_pipe[2], err_pipe[2], in_pipe[2] = {-1, -1};
  program_result result{-1, "", "", 0};
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0 || (run.input_from_pipe && pipe(in_pipe) != 0)) {
    ADD_FAILURE() << "could not make pipes for " << run.executable;
    return result;
  }
  if (run.input_from_pipe) {
    // Written before the program starts, so it must fit in the pipe.
    EXPECT_LE(run.standard_input.size(), 65536u);
    EXPECT_EQ(write(in_pipe[1], run.standard_input.data(), run.standard_input.size()),
              ssize_t(run.standard_input.size()));
    // With the only write end closed before the fork, the program meets end of input after these
    // bytes.
    close(in_pipe[1]);
  }
  pid_t child = fork();
  if (child == 0) {
    // An ignored SIGPIPE would be inherited through execve, so the default is put back.
    signal(SIGPIPE, SIG_DFL);
    int input = run.input_from_pipe ? in_pipe[0] : open("/dev/null", O_RDONLY);
    if (input < 0 || dup2(input, 0) < 0 || dup2(out_pipe[1], 1) < 0 || dup2(err_pipe[1], 2) < 0)
      _exit(126);
    close(out_pipe[0]);
    close(err_pipe[0]);
    if (!run.working_dir.empty() && chdir(run.working_dir.c_str()) != 0)
      _exit(126);
    if (run.address_space_limit > 0) {
      rlimit limit{rlim_t(run.address_space_limit), rlim_t(run.address_space_limit)};
      if (setrlimit(RLIMIT_AS, &limit) != 0)
        _exit(126);
    }
    execve(run.executable.c_str(), args.data(), env.data());
    _exit(127);
  }
  if (run.input_from_pipe)
    close(in_pipe[0]);
  // While the parent held a write end, drain would never see that pipe end.
  close(out_pipe[1]);
  close(err_pipe[1]);
  // Draining comes before waiting: a program blocked on a full pipe would never exit.
  drain(out_pipe[0], err_pipe[0], result.standard_output, result.standard_error);
  wait_for(child, run, result);
  return result;
}

} // namespace

program_result run_program(const program_run &run) {
  if (run.pipe_outputs)
    return run_piped(run);
  std::string error_file = run.capture_dir + "/stderr";
  std::vector<char *> args = c_vector(run.argv);
  std::vector<char *> env = c_vector(run.environment);
  pid_t child = fork();
  if (child == 0) {
    int input = open("/dev/null", O_RDONLY);
    // Opened before chdir, so a relative capture_dir counts from the caller's directory, whereas a
    // relative executable counts from working_dir.
    int error = open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (input < 0 || error < 0 || dup2(input, 0) < 0 || dup2(error, 2) < 0)
      _exit(126);
    if (!run.working_dir.empty() && chdir(run.working_dir.c_str()) != 0)
      _exit(126);
    if (run.file_size_limit > 0) {
      // An ignored signal stays ignored across exec.
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{rlim_t(run.file_size_limit), rlim_t(run.file_size_limit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        _exit(126);
    }
    execve(run.executable.c_str(), args.data(), env.data());
    _exit(127);
  }
  program_result result{-1, "", "", 0};
  if (!wait_for(child, run, result))
    return result;
  result.standard_error = read_file(error_file);
  unlink(error_file.c_str());
  return result;
}
