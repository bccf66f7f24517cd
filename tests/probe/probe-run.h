// Runs wox-probe as a separate program, with its standard output and error
// captured, for the tests that drive library functions through it.
#pragma once

#include "../portability/scratch-directory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char **environ;

namespace probe_run {

// While it lives, this process and the probes it starts hold at most LIMIT
// bytes of address space, so that a huge size fails to allocate rather
// than being promised by the system.  The address sanitizer's runtime
// reserves far more at start, so its builds run without the bound
// (active() says whether it holds).
class address_space_limit {
public:
  explicit address_space_limit(rlim_t limit) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    (void)limit;
    return;
#endif
#endif
    getrlimit(RLIMIT_AS, &m_saved);
    rlimit bounded = m_saved;
    bounded.rlim_cur = std::min(limit, m_saved.rlim_max);
    m_active = setrlimit(RLIMIT_AS, &bounded) == 0;
  }
  ~address_space_limit() {
    if (m_active)
      setrlimit(RLIMIT_AS, &m_saved);
  }
  address_space_limit(const address_space_limit &) = delete;
  address_space_limit &operator=(const address_space_limit &) = delete;

  bool active() const {
    return m_active;
  }

private:
  rlimit m_saved{};
  bool m_active = false;
};

struct run_result {
  int status = -1; // the exit status; -1 when it did not exit
  int signal = 0;  // the signal that ended it, or 0
  std::string out, err;
};

// How many times WHAT occurs in TEXT, overlaps included.
inline size_t count(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    n++;
  return n;
}

inline std::string read_file(const std::string &name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs wox-probe with the words, standard output and error captured in
// files of `dir`; `env` entries ("NAME=value" or "NAME" to remove) change
// the environment the probe gets, a non-empty `input_file` becomes its
// standard input, and an `output_fd` other than -1 (a pipe, say) its
// standard output, `out` then left empty; an `error_fd` other than -1 (a
// terminal, say) becomes its standard error the same way. The probe gets the default
// action for SIGPIPE whatever this process was given, as a shell would
// give it.
inline run_result run_probe(const scratch_directory &dir, const std::vector<std::string> &words,
                            const std::vector<std::string> &env = {},
                            const std::string &input_file = {}, int output_fd = -1,
                            int error_fd = -1) {
  std::vector<std::string> environment;
  for (char **e = environ; *e; ++e)
    environment.emplace_back(*e);
  for (const std::string &change : env) {
    std::string name = change.substr(0, change.find('='));
    std::erase_if(environment, [&](const std::string &e) {
      return e.compare(0, name.size() + 1, name + "=") == 0;
    });
    if (change.find('=') != std::string::npos)
      environment.push_back(change);
  }
  std::vector<char *> envp;
  for (std::string &e : environment)
    envp.push_back(e.data());
  envp.push_back(nullptr);

  std::vector<std::string> args = {WOX_PROBE_PATH};
  args.insert(args.end(), words.begin(), words.end());
  std::vector<char *> argv;
  for (std::string &a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);

  std::string out = dir / "probe.out", err = dir / "probe.err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!input_file.empty())
    posix_spawn_file_actions_addopen(&actions, 0, input_file.c_str(), O_RDONLY, 0);
  if (output_fd != -1)
    posix_spawn_file_actions_adddup2(&actions, output_fd, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (error_fd != -1)
    posix_spawn_file_actions_adddup2(&actions, error_fd, 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid;
  run_result result;
  int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  EXPECT_EQ(spawned, 0);
  int status;
  if (spawned == 0 && waitpid(pid, &status, 0) == pid) {
    if (WIFEXITED(status))
      result.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
      result.signal = WTERMSIG(status);
  }
  if (output_fd == -1)
    result.out = read_file(out);
  if (error_fd == -1)
    result.err = read_file(err);
  return result;
}

// "wox-probe report OPTIONS... SCRIPT" run from DIR, where the script and
// the files it names are written.
inline run_result run_report_in(const scratch_directory &dir, const std::string &script,
                                std::vector<std::string> options,
                                const std::vector<std::string> &env = {}) {
  std::string script_path = dir.write("script.txt", script);
  options.insert(options.begin(), "report");
  options.push_back(script_path);
  char *old_dir = getcwd(nullptr, 0);
  EXPECT_EQ(chdir(dir.path().c_str()), 0);
  run_result result = run_probe(dir, options, env);
  EXPECT_EQ(chdir(old_dir), 0);
  free(old_dir);
  return result;
}

} // namespace probe_run
