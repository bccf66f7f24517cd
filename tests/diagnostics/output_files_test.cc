// The files of the diagnostic outputs when a run ends abnormally: once a
// file is known to be an output it is emptied, so a run killed, timed out
// or crashed before writing its logs leaves no log of an earlier run to be
// taken for its own. Devices and pipes serve as outputs all the same.
#include "../probe/probe-run.h"
#include "../replace-all.h"
#include "sarif-test-support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using probe_run::count;
using probe_run::read_file;

const char old_text[] = "PREVIOUS RUN LOG\n";

// "wox-probe report OPTIONS... SCRIPT" running, its standard error a pipe
// this test reads and its standard output a file of DIR.
class running_report {
public:
  running_report(const scratch_directory &dir, std::vector<std::string> options,
                 const std::string &script) {
    int fds[2];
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
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    EXPECT_EQ(posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
  }
  ~running_report() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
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

private:
  // Adds what standard error shows next to err(); false at its end or
  // after a minute of silence.
  bool read_more() {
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

} // namespace
