// Runs "wox-probe diag" on a script in a scratch directory and collects its
// exit, standard output and error, and diagnostics log.
#pragma once

#include "../portability/scratch-directory.h"
#include "../replace-all.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char **environ;

struct diag_run {
  bool exited = false;
  int status = -1; // exit status, or the signal when killed
  std::string out;
  std::string err;
  std::string log;
};

inline std::string read_whole_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// EXTRA_ENV entries are NAME=VALUE; WOX_DIAGNOSTICS_LOG=@ names a log file
// in the scratch directory, whose text ends up in the result's log.
// OPTIONS go between the command name and the script.
inline diag_run run_diag_script(const std::string &script, std::vector<std::string> extra_env = {},
                                std::vector<std::string> options = {}) {
  scratch_directory dir;
  const std::string script_path = dir.write("script", script);
  const std::string log_path = dir / "diagnostics.log";
  std::vector<std::string> environment;
  for (char **e = environ; *e; e++) {
    const std::string entry = *e;
    if (entry.rfind("WOX_", 0) != 0 && entry.rfind("LANG=", 0) != 0 &&
        entry.rfind("COLUMNS=", 0) != 0)
      environment.push_back(entry);
  }
  for (std::string &entry : extra_env)
    environment.push_back(entry == "WOX_DIAGNOSTICS_LOG=@" ? "WOX_DIAGNOSTICS_LOG=" + log_path
                                                           : entry);
  std::vector<char *> envp;
  for (std::string &e : environment)
    envp.push_back(e.data());
  envp.push_back(nullptr);

  std::string probe = WOX_PROBE_PATH, command = "diag", script_arg = script_path;
  std::vector<char *> argv = {probe.data(), command.data()};
  for (std::string &option : options)
    argv.push_back(option.data());
  argv.push_back(script_arg.data());
  argv.push_back(nullptr);
  const std::string out_path = dir / "probe.out";
  const std::string err_path = dir / "probe.err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid;
  diag_run result;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(spawned, 0);
  int status;
  if (spawned == 0 && waitpid(pid, &status, 0) == pid) {
    result.exited = WIFEXITED(status);
    result.status = result.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  }
  result.out = read_whole_file(out_path);
  result.err = read_whole_file(err_path);
  result.log = read_whole_file(log_path);
  return result;
}

// Makes FOLDER the working folder for the life of the object, so scripts
// can name files in it by names free of blanks.
class working_folder_change {
public:
  explicit working_folder_change(const std::string &folder) : m_old(getcwd(nullptr, 0)) {
    EXPECT_EQ(chdir(folder.c_str()), 0) << folder;
  }
  ~working_folder_change() {
    EXPECT_EQ(chdir(m_old), 0);
    free(m_old);
  }
  working_folder_change(const working_folder_change &) = delete;
  working_folder_change &operator=(const working_folder_change &) = delete;

private:
  char *m_old;
};

// A script over one source file and what it prints; MARKER stands for the
// file's name in all three texts.
struct probe_file_case {
  const char *name;
  std::string script;
  std::string err;
  std::string out;
};

inline std::string with_path(const std::string &text, const std::string &path, char marker) {
  return test_text::replace_all(text, std::string_view(&marker, 1), path);
}

// The cases run in the folder of the file at PATH and name it by its bare
// name: script lines split their words at blanks, and TMPDIR may hold some.
template <size_t N>
void check_probe_file_cases(const probe_file_case (&cases)[N], const std::string &path, char marker,
                            const std::vector<std::string> &options) {
  const std::filesystem::path file(path);
  const std::string name = file.filename().string();
  const working_folder_change in_folder(file.parent_path().string());
  for (const probe_file_case &c : cases) {
    const diag_run r = run_diag_script(with_path(c.script, name, marker), {}, options);
    EXPECT_TRUE(r.exited) << c.name;
    EXPECT_EQ(r.err, with_path(c.err, name, marker)) << c.name;
    EXPECT_EQ(r.out, with_path(c.out, name, marker)) << c.name;
  }
}
