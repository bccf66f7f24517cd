#include "run-program.h"

#include "scratch-dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::vector<char *> c_vector(const std::vector<std::string> &strings) {
  std::vector<char *> result;
  for (const std::string &s : strings)
    result.push_back(const_cast<char *>(s.c_str()));
  result.push_back(nullptr);
  return result;
}

} // namespace

program_result run_program(const program_run &run) {
  std::string error_file = run.capture_dir + "/stderr";
  std::vector<char *> args = c_vector(run.argv);
  std::vector<char *> env = c_vector(run.environment);
  pid_t child = fork();
  if (child == 0) {
    int input = open("/dev/null", O_RDONLY);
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
  program_result result{-1, ""};
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) {
    ADD_FAILURE() << "could not run " << run.executable;
    return result;
  }
  if (WIFEXITED(status))
    result.exit_status = WEXITSTATUS(status);
  result.standard_error = read_file(error_file);
  unlink(error_file.c_str());
  return result;
}
