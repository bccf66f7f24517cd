// The files of the diagnostic outputs when a run ends abnormally: once a
// file is known to be an output it is emptied, so a run killed, timed out
// or crashed before writing its logs leaves no log of an earlier run to be
// taken for its own. Devices and pipes serve as outputs all the same.
#include "../probe/probe-run.h"
#include "../replace-all.h"
#include "sarif-test-support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

using probe_run::count;
using probe_run::read_file;

const char old_text[] = "PREVIOUS RUN LOG\n";

// "wox-probe report OPTIONS... SCRIPT" running, its standard error a pipe
// this test reads (or, with DISCARD_ERRORS, the null device) and its
// standard output a file of DIR. With AS_ANOTHER_USER a test run by root
// runs it as the user "nobody", so that a folder root keeps to itself is
// one it may not write.
class running_report {
public:
  running_report(const scratch_directory &dir, std::vector<std::string> options,
                 const std::string &script, bool discard_errors = false,
                 bool as_another_user = false) {
    int fds[2] = {-1, -1};
    if (!discard_errors)
      EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    m_err = fds[0];
    std::vector<std::string> args = {WOX_PROBE_PATH, "report"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(script);
    std::vector<char *> argv;
    for (std::string &arg : args)
      argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::string out = dir / "probe.out";
    if (as_another_user && geteuid() == 0) {
      // Between fork and exec only what a signal handler may do.
      m_pid = fork();
      if (m_pid == 0) {
        const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err_fd = discard_errors ? open("/dev/null", O_WRONLY) : fds[1];
        if (out_fd < 0 || err_fd < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0 ||
            setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
          _exit(126);
        execve(argv[0], argv.data(), environ);
        _exit(127);
      }
      EXPECT_GT(m_pid, 0);
    } else {
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0600);
      if (discard_errors)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
      else
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
      EXPECT_EQ(posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
      posix_spawn_file_actions_destroy(&actions);
    }
    if (!discard_errors)
      close(fds[1]);
  }
  ~running_report() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    if (m_err >= 0)
      close(m_err);
  }
  running_report(const running_report &) = delete;
  running_report &operator=(const running_report &) = delete;

  // Reads standard error until it has shown TEXT; false when it ended, or
  // said nothing for a minute, first. What was read is in err().
  bool wait_for(const std::string &text) {
    while (m_text.find(text) == std::string::npos)
      if (!read_more())
        return false;
    return true;
  }

  // Sends SIGNAL and returns the wait status.
  int kill_and_wait(int signal) {
    EXPECT_EQ(kill(m_pid, signal), 0);
    return wait();
  }

  // Reads standard error to its end and returns the wait status.
  int wait() {
    while (read_more()) {
    }
    int status = 0;
    EXPECT_EQ(waitpid(m_pid, &status, 0), m_pid);
    m_pid = -1;
    return status;
  }

  const std::string &err() const { return m_text; }

  // False once the run has ended (and been waited for); never waits.
  bool running() {
    if (m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == m_pid)
      m_pid = -1;
    return m_pid > 0;
  }

private:
  // Adds what standard error shows next to err(); false at its end or
  // after a minute of silence.
  bool read_more() {
    if (m_err < 0)
      return false;
    pollfd p = {m_err, POLLIN, 0};
    if (poll(&p, 1, 60000) != 1)
      return false;
    char buffer[4096];
    const ssize_t n = read(m_err, buffer, sizeof buffer);
    if (n <= 0)
      return false;
    m_text.append(buffer, size_t(n));
    return true;
  }

  pid_t m_pid = -1;
  int m_err = -1;
  std::string m_text;
};

// A FIFO made at PATH and held open for reading without waiting, so that
// the probe's opening it for writing does not wait either; a log of a few
// diagnostics fits in its buffer.
class fifo_reader {
public:
  explicit fifo_reader(const std::string &path) {
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
    m_fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(m_fd, 0) << path;
  }
  ~fifo_reader() {
    if (m_fd >= 0)
      close(m_fd);
  }
  fifo_reader(const fifo_reader &) = delete;
  fifo_reader &operator=(const fifo_reader &) = delete;

  // What the FIFO holds now; never waits.
  std::string take() {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(m_fd, buffer, sizeof buffer)) > 0;)
      text.append(buffer, size_t(n));
    return text;
  }

private:
  int m_fd = -1;
};

// Options with "D/" standing for the directory.
std::vector<std::string> in_directory(const scratch_directory &dir,
                                      std::vector<std::string> options) {
  const std::string prefix = dir.path().string() + "/";
  for (std::string &option : options)
    option = test_text::replace_all(option, "D/", prefix);
  return options;
}

// A run killed while it reports (its text output blocked on a full pipe,
// long before its logs are written) leaves every output file it opened
// empty, whichever outputs, however many, and however it was stopped. A
// file refused as a second output of one file is emptied by the first; a
// FIFO and /dev/null among the outputs change nothing.
TEST(OutputFiles, RunKilledMidwayLeavesNoEarlierLog) {
  const struct {
    std::vector<std::string> options;
    std::vector<std::string> files;
  } rows[] = {
      {{"-fdiagnostics-add-output=sarif:file=D/k.sarif"}, {"k.sarif"}},
      {{"-fdiagnostics-add-output=experimental-html:file=D/k.html"}, {"k.html"}},
      {{"--base=D/k", "-fdiagnostics-add-output=sarif",
        "-fdiagnostics-add-output=experimental-html"},
       {"k.sarif", "k.html"}},
      // Replaces the text output, which the run is watched through.
      {{"--base=D/k", "-fdiagnostics-format=sarif-file", "-fdiagnostics-add-output=text"},
       {"k.sarif"}},
      {{"-fdiagnostics-add-output=sarif:file=D/k.sarif",
        "-fdiagnostics-add-output=sarif:file=D/k.sarif"},
       {"k.sarif"}},
      {{"-fdiagnostics-add-output=sarif:file=D/k.sarif",
        "-fdiagnostics-add-output=sarif:file=D/fifo",
        "-fdiagnostics-add-output=experimental-html:file=/dev/null",
        "-fdiagnostics-add-output=experimental-html:file=D/k.html",
        "-fdiagnostics-add-output=sarif:file=D/j.sarif"},
       {"k.sarif", "k.html", "j.sarif"}},
  };
  scratch_directory dir;
  std::string script;
  for (int i = 0; i < 20000; i++)
    script += "warning 0 \"w" + std::to_string(i) + "\"\n";
  const std::string script_path = dir.write("many", script);
  fifo_reader fifo(dir / "fifo");
  for (const auto &row : rows) {
    for (int signal : {SIGKILL, SIGTERM, SIGABRT}) {
      SCOPED_TRACE(row.options.back() + " killed by " + strsignal(signal));
      for (const std::string &file : row.files)
        dir.write(file, old_text);
      running_report run(dir, in_directory(dir, row.options), script_path);
      // Every output is made before the first diagnostic.
      ASSERT_TRUE(run.wait_for("warning: w0\n")) << run.err();
      const int status = run.kill_and_wait(signal);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
      for (const std::string &file : row.files)
        EXPECT_EQ(read_file(dir / file), "") << file;
      fifo.take();
    }
  }
}

// An output that replaces another may take its file: the file holds the
// replaced output's log of this run until the run ends, never the last
// run's.
TEST(OutputFiles, ReplacedOutputOfAKilledRunLeavesThisRunsLog) {
  scratch_directory dir;
  std::string script;
  for (int i = 0; i < 20000; i++)
    script += "warning 0 \"w" + std::to_string(i) + "\"\n";
  const std::string script_path = dir.write("many", script);
  dir.write("k.sarif", old_text);
  running_report run(dir,
                     in_directory(dir, {"-fdiagnostics-add-output=sarif:file=D/k.sarif",
                                        "-fdiagnostics-set-output=sarif:file=D/k.sarif",
                                        "-fdiagnostics-add-output=text"}),
                     script_path);
  ASSERT_TRUE(run.wait_for("warning: w0\n")) << run.err();
  run.kill_and_wait(SIGKILL);
  const std::string log = read_file(dir / "k.sarif");
  EXPECT_EQ(count(log, "PREVIOUS"), 0u) << log;
  EXPECT_EQ(count(log, "\"results\": []"), 1u) << log;
  expect_sarif_schema_valid(dir / "k.sarif");
}

// A FIFO and /dev/null serve as outputs of a whole run beside a file: the
// FIFO's reader gets the whole log.
TEST(OutputFiles, DevicesAndPipesServeAsOutputs) {
  scratch_directory dir;
  const std::string script_path = dir.write("one", "warning 0 \"w\"\n");
  fifo_reader fifo(dir / "fifo");
  dir.write("k.sarif", old_text);
  running_report run(dir,
                     in_directory(dir, {"-fdiagnostics-add-output=sarif:file=D/fifo",
                                        "-fdiagnostics-add-output=sarif:file=/dev/null",
                                        "-fdiagnostics-add-output=experimental-html:file=/dev/null",
                                        "-fdiagnostics-add-output=sarif:file=D/k.sarif"}),
                     script_path);
  // The log of one warning fits in the FIFO's buffer, so the run ends
  // before the FIFO is read.
  const int status = run.wait();
  EXPECT_EQ(run.err(), "wox-probe: warning: w\n");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string from_fifo = fifo.take();
  // Each sink takes its start time when it is made, so the two logs may
  // hold different times.
  EXPECT_EQ(timeless(from_fifo), timeless(read_file(dir / "k.sarif")));
  expect_sarif_schema_valid(dir / "k.sarif");
}

// Two outputs never share a FIFO, nor a character device that is not the
// null device, however they are named: the second is refused as for a
// regular file, even when it would replace every output (what the replaced
// output writes there cannot be taken back), and the FIFO's reader gets
// the first output's log alone. The null device serves any number.
TEST(OutputFiles, OneFifoOrDeviceForOneOutput) {
  const std::string fifo_log = "-fdiagnostics-add-output=sarif:file=D/fifo";
  const struct {
    std::vector<std::string> options;
    const char *refused; // null: every output is made
    bool text_replaced = false;
  } rows[] = {
      {{fifo_log, "-fdiagnostics-add-output=experimental-html:file=D/fifo"}, "D/fifo"},
      {{fifo_log, "-fdiagnostics-add-output=sarif:file=D/./fifo"}, "D/./fifo"},
      {{fifo_log, "-fdiagnostics-add-output=sarif:file=D/link"}, "D/link"},
      {{fifo_log, "-fdiagnostics-set-output=sarif:file=D/fifo"}, "D/fifo"},
      // The output that named the FIFO first is gone by the last option;
      // the error goes to the log that replaced it.
      {{fifo_log, "--base=D/k", "-fdiagnostics-format=sarif-file", fifo_log}, "D/fifo", true},
      {{fifo_log, "-fdiagnostics-add-output=sarif:file=/dev/zero",
        "-fdiagnostics-add-output=experimental-html:file=/dev/zero"},
       "/dev/zero"},
      {{fifo_log, "-fdiagnostics-add-output=sarif:file=/dev/null",
        "-fdiagnostics-add-output=experimental-html:file=D/null",
        "-fdiagnostics-add-output=experimental-html:file=/dev/null"},
       nullptr},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.options[1]);
    scratch_directory dir;
    const std::string script_path = dir.write("one", "warning 0 \"w\"\n");
    fifo_reader fifo(dir / "fifo");
    std::filesystem::create_symlink("fifo", dir / "link");
    std::filesystem::create_symlink("/dev/null", dir / "null");
    running_report run(dir, in_directory(dir, row.options), script_path);
    const int status = run.wait();
    if (row.refused) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
      const std::string error = "unable to open '" + in_directory(dir, {row.refused})[0] +
                                "': already written by another diagnostic output";
      if (row.text_replaced)
        EXPECT_EQ(count(read_file(dir / "k.sarif"), "already written by another"), 1u);
      else
        EXPECT_EQ(run.err(), "wox-probe: error: " + error + "\nwox-probe: warning: w\n");
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_EQ(run.err(), "wox-probe: warning: w\n");
    }
    const std::string log = fifo.take();
    EXPECT_EQ(count(log, "\"version\": \"2.1.0\""), 1u) << log;
    expect_sarif_schema_valid(dir.write("got.sarif", log));
  }
}

// The files under standard error and standard output are outputs like
// those opened by name, whatever name leads to them: a second output
// naming one is refused, and the file holds the text or the log, never one
// over the other. An output replacing every other may take standard
// error; a text output may not then write there too, nor another log.
TEST(OutputFiles, StandardStreamsAreClaimedOutputs) {
  const std::string one = "warning 0 \"first\"\n";
  const std::string two = one + "warning 0 \"second\"\n";
  const std::string text_one = "wox-probe: warning: first\n";
  const std::string text_two = text_one + "wox-probe: warning: second\n";
  const auto refused = [](const std::string &name) {
    return "wox-probe: error: unable to open '" + name +
           "': already written by another diagnostic output\n";
  };
  enum class expect { text, log, log_with_refusal };
  const struct {
    std::vector<std::string> options; // "NAME" stands for the stream's name
    const std::string &script;
    expect what;
    int status;
  } rows[] = {
      {{"-fdiagnostics-add-output=sarif:file=NAME"}, two, expect::text, 1},
      {{"-fdiagnostics-add-output=experimental-html:file=NAME"}, two, expect::text, 1},
      {{"-fdiagnostics-add-output=sarif:file=NAME", "-fdiagnostics-set-output=text"},
       one,
       expect::text,
       1},
      {{"-fdiagnostics-set-output=sarif:file=NAME"}, two, expect::log, 0},
      {{"-fdiagnostics-set-output=sarif:file=NAME", "-fdiagnostics-add-output=text"},
       one,
       expect::log_with_refusal,
       1},
      // The log replaced writes nothing.
      {{"-fdiagnostics-set-output=sarif:file=NAME", "-fdiagnostics-format=sarif-stderr"},
       one,
       expect::log,
       0},
      {{"-fdiagnostics-format=sarif-stderr", "-fdiagnostics-add-output=sarif:file=NAME"},
       one,
       expect::log_with_refusal,
       1},
  };
  for (const char *name : {"/dev/stderr", "/dev/fd/2", "/proc/self/fd/2", "D/probe.err"}) {
    for (const auto &row : rows) {
      SCOPED_TRACE(std::string(name) + " " + row.options[0] + " " + row.options.back());
      scratch_directory dir;
      const std::string script = dir.write("s.txt", row.script);
      const std::string shown = in_directory(dir, {name})[0];
      std::vector<std::string> words = {"report"};
      for (const std::string &option : row.options)
        words.push_back(test_text::replace_all(option, "NAME", shown));
      words.push_back(script);
      const probe_run::run_result run = probe_run::run_probe(dir, words);
      EXPECT_EQ(run.status, row.status) << run.err;
      const std::string err = read_file(dir / "probe.err");
      if (row.what == expect::text) {
        EXPECT_EQ(err, refused(shown) + (row.script == one ? text_one : text_two));
        continue;
      }
      EXPECT_EQ(count(err, "\"$schema\""), 1u) << err;
      EXPECT_EQ(count(err, "already written by another diagnostic output"),
                row.what == expect::log ? 0u : 1u)
          << err;
      EXPECT_EQ(count(err, "wox-probe:"), 0u) << err;
      EXPECT_TRUE(err.starts_with("{") && err.ends_with("}\n")) << err;
    }
  }
  // Standard output while the script dumps to it, even for an output that
  // replaces every other, and free when it does not.
  for (const char *name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", "D/probe.out"}) {
    for (const bool dumps : {true, false}) {
      for (const bool set : {false, true}) {
        SCOPED_TRACE(std::string(name) + (dumps ? " dumped to" : "") + (set ? " set" : ""));
        scratch_directory dir;
        const std::string script = dir.write("s.txt", one + (dumps ? "dump\n" : ""));
        const std::string shown = in_directory(dir, {name})[0];
        const std::string verb = set ? "-fdiagnostics-set-output=" : "-fdiagnostics-add-output=";
        const probe_run::run_result run =
            probe_run::run_probe(dir, {"report", verb + "sarif:file=" + shown, script});
        if (dumps) {
          EXPECT_EQ(run.status, 1);
          EXPECT_EQ(run.err, refused(shown) + text_one);
          EXPECT_EQ(run.out.rfind("text_sink\n", 0), 0u) << run.out;
        } else {
          EXPECT_EQ(run.status, 0);
          EXPECT_EQ(run.err, set ? "" : text_one);
          EXPECT_EQ(count(run.out, "\"$schema\""), 1u) << run.out;
          EXPECT_TRUE(run.out.starts_with("{") && run.out.ends_with("}\n")) << run.out;
        }
      }
    }
  }
  // The diagnostics log writes its file as it goes: no output takes it.
  for (const char *verb : {"-fdiagnostics-add-output=", "-fdiagnostics-set-output="}) {
    SCOPED_TRACE(verb);
    scratch_directory dir;
    const std::string script = dir.write("s.txt", one);
    const std::string log = dir / "diag.log";
    const probe_run::run_result run =
        probe_run::run_probe(dir, {"report", verb + std::string("sarif:file=") + log, script},
                             {"WOX_DIAGNOSTICS_LOG=" + log});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, refused(log) + text_one);
    const std::string logged = read_file(log);
    EXPECT_EQ(count(logged, "\"$schema\""), 0u);
    EXPECT_EQ(logged.rfind("diagnostics::context::initialize\n", 0), 0u) << logged;
  }
  // A log named after the file a standard stream writes shares that
  // stream: the file holds the log and the text (or the dumps) whole, in
  // the order written, and an output replacing every other cannot take it.
  for (const char *name : {"/dev/stderr", "/dev/fd/2", "/proc/self/fd/2", "D/probe.err",
                           "/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", "D/probe.out"}) {
    for (const bool set : {false, true}) {
      SCOPED_TRACE(std::string(name) + (set ? " set" : ""));
      scratch_directory dir;
      const bool on_stderr =
          std::string(name).find("err") != std::string::npos || std::string(name).ends_with("/2");
      const std::string script = dir.write("s.txt", two + "dump\n");
      const std::string shown = in_directory(dir, {name})[0];
      std::vector<std::string> words = {"report", script};
      if (set)
        words.insert(words.begin() + 1, "-fdiagnostics-set-output=sarif:file=" + shown);
      const probe_run::run_result run =
          probe_run::run_probe(dir, words, {"WOX_DIAGNOSTICS_LOG=" + shown});
      EXPECT_EQ(run.status, set ? 1 : 0) << run.err;
      const std::string logged = on_stderr ? read_file(dir / "probe.err") : run.out;
      EXPECT_EQ(logged.rfind("diagnostics::context::initialize\n", 0), 0u) << logged;
      EXPECT_EQ(count(logged, "diagnostics::context::finish\n"), 1u) << logged;
      EXPECT_EQ(count(logged, "\"$schema\""), 0u) << logged;
      if (on_stderr) {
        EXPECT_EQ(count(logged, refused(shown)), set ? 1u : 0u) << logged;
        // Each text line follows its own call's log line.
        const size_t first = logged.find("on_report_diagnostic\n" + text_one);
        EXPECT_NE(first, std::string::npos) << logged;
        EXPECT_EQ(count(logged, "wox-probe: warning:"), 2u) << logged;
        EXPECT_EQ(run.out.rfind("text_sink\n", 0), 0u) << run.out;
      } else {
        EXPECT_EQ(count(logged, "\ntext_sink\n"), 1u) << logged;
        EXPECT_EQ(read_file(dir / "probe.err"), (set ? refused(shown) : "") + text_two);
      }
    }
  }
}

// Standard error a pipe: an output naming it while the text or a SARIF log
// goes there is refused, so the reader gets one text, or one log.
TEST(OutputFiles, StandardErrorPipeCarriesOneOutput) {
  for (const char *name : {"/dev/stderr", "/dev/fd/2", "/proc/self/fd/2"}) {
    for (const bool sarif_on_stderr : {false, true}) {
      SCOPED_TRACE(std::string(name) + (sarif_on_stderr ? " beside sarif-stderr" : ""));
      scratch_directory dir;
      const std::string script = dir.write("s.txt", "warning 0 \"first\"\n");
      std::vector<std::string> options;
      if (sarif_on_stderr)
        options.push_back("-fdiagnostics-format=sarif-stderr");
      options.push_back(std::string("-fdiagnostics-add-output=sarif:file=") + name);
      running_report run(dir, options, script);
      const int status = run.wait();
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
      const std::string error = std::string("unable to open '") + name +
                                "': already written by another diagnostic output";
      if (!sarif_on_stderr) {
        EXPECT_EQ(run.err(), "wox-probe: error: " + error + "\nwox-probe: warning: first\n");
        continue;
      }
      EXPECT_EQ(count(run.err(), "\"$schema\""), 1u) << run.err();
      EXPECT_EQ(count(run.err(), error), 1u) << run.err();
      EXPECT_TRUE(run.err().starts_with("{") && run.err().ends_with("}\n")) << run.err();
    }
  }
}

// What a folder holds, by name, with the size of each file.
std::vector<std::pair<std::string, uintmax_t>> listing(const std::filesystem::path &folder) {
  std::vector<std::pair<std::string, uintmax_t>> files;
  for (const auto &entry : std::filesystem::directory_iterator(folder)) {
    std::error_code ignored;
    const uintmax_t size = std::filesystem::file_size(entry.path(), ignored);
    files.emplace_back(entry.path().filename().string(), ignored ? 0 : size);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Whether the runs a test run by root makes as "nobody" can reach the
// probe, SCRIPT and LOG: a checkout or scratch folder under a folder root
// keeps to itself (made 0700, as a fresh temporary folder is) leaves them
// unable to start, so they would show nothing about the log.
bool another_user_reaches(const std::string &script, const std::string &log) {
  if (geteuid() != 0)
    return true;
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
      _exit(1);
    _exit(access(WOX_PROBE_PATH, X_OK) == 0 && access(script.c_str(), R_OK) == 0 &&
                  access(log.c_str(), W_OK) == 0
              ? 0
              : 1);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// A run killed while it writes a log, once some file of the log's folder
// has grown past 0 bytes: the log's name holds the file emptied when the
// output was made, or the whole log, never part of one. A fatal signal the
// program handles removes the new file it was writing, so the folder
// holds nothing more than before. The new file's name fits the folder
// however long the log's name; where no new file can be made (a folder the
// run may not write, holding a log it may), the log is written in place,
// and a fatal signal the program handles empties it.
TEST(OutputFiles, RunKilledDuringTheFinalWriteLeavesNoPartialLog) {
  const std::string longest = std::string(249, 'M') + ".sarif";
  const std::vector<int> any_signal = {SIGKILL, SIGTERM}, handled = {SIGTERM, SIGINT, SIGHUP};
  const struct {
    std::string spec;
    std::string folder;
    std::string name;
    const char *whole_end;
    const std::vector<int> &signals;
  } rows[] = {
      {"-fdiagnostics-add-output=sarif:file=D/k.sarif", "", "k.sarif", "}", any_signal},
      {"-fdiagnostics-add-output=sarif:file=D/link.sarif", "", "k.sarif", "}", any_signal},
      {"-fdiagnostics-add-output=experimental-html:file=D/k.html", "", "k.html", "</html>",
       any_signal},
      {"-fdiagnostics-add-output=sarif:file=D/" + longest, "", longest, "}", handled},
      {"-fdiagnostics-add-output=sarif:file=D/locked/k.sarif", "locked", "k.sarif", "}", handled},
      {"-fdiagnostics-add-output=experimental-html:file=D/locked/k.html", "locked", "k.html",
       "</html>", handled},
  };
  scratch_directory dir;
  std::string script;
  for (int i = 0; i < 8000; i++)
    script += "warning 0 \"w" + std::to_string(i) + "\"\n";
  const std::string script_path = dir.write("many", script);
  std::filesystem::create_symlink("k.sarif", dir / "link.sarif");
  dir.write("probe.out", ""); // the runs' standard output
  // A folder that the run, as another user when this is root, may not
  // write, while it may write the logs in it.
  for (const char *log : {"locked/k.sarif", "locked/k.html"})
    chmod(dir.write(log, "").c_str(), 0666);
  chmod(dir.path().c_str(), 0755);
  chmod(script_path.c_str(), 0644);
  chmod((dir / "locked").c_str(), 0555);
  const bool locked_reachable = another_user_reaches(script_path, dir / "locked/k.sarif");
  if (!locked_reachable)
    std::cout << "note: the folder rows run as another user are left out: it cannot reach the "
                 "probe or the scratch folder\n";
  int cut_midway = 0;
  for (const auto &row : rows) {
    if (!row.folder.empty() && !locked_reachable)
      continue;
    const std::filesystem::path folder = row.folder.empty() ? dir.path() : dir.path() / row.folder;
    for (int signal : row.signals) {
      for (int attempt = 0; attempt < 2; attempt++) {
        SCOPED_TRACE(row.spec.substr(0, 80) + " killed by " + strsignal(signal));
        const std::string log_path = (folder / row.name).string();
        std::ofstream(log_path, std::ios::binary) << old_text;
        const auto before = listing(folder);
        running_report run(dir, in_directory(dir, {row.spec}), script_path, true,
                           !row.folder.empty());
        // Watch for the log (under whatever name) to start growing: a
        // file of another size than before, but empty.
        bool grown = false;
        while (!grown && run.running())
          for (const auto &entry : listing(folder))
            if (!std::filesystem::is_symlink(folder / entry.first))
              grown |= entry.second > 0 && !std::binary_search(before.begin(), before.end(), entry);
        if (run.running())
          run.kill_and_wait(signal);
        const std::string log = read_file(log_path);
        if (log.empty())
          cut_midway++;
        else
          EXPECT_TRUE(log.substr(0, log.find_last_not_of('\n') + 1).ends_with(row.whole_end) &&
                      count(log, "w7999") == 1)
              << log.size() << " bytes, ending "
              << log.substr(log.size() - std::min<size_t>(80, log.size()));
        if (signal != SIGKILL)
          EXPECT_EQ(listing(folder).size(), before.size());
        EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.sarif"));
        // What a SIGKILL left behind goes before the next attempt.
        for (const auto &[file, size] : listing(folder))
          if (file.starts_with("."))
            std::filesystem::remove(folder / file);
      }
    }
  }
  chmod((dir / "locked").c_str(), 0755);
  // The kills did land while the logs were being written.
  EXPECT_GT(cut_midway, 0);
}

} // namespace
