// Logs and pages named after the files under standard error and output:
// they are written through those streams, after what the streams hold,
// and a stream carries at most one log or page, whatever the streams are
// (a file, a file opened for appending, a pipe, one file for both) and
// whatever name leads to them.
#include "../probe/probe-run.h"
#include "../replace-all.h"
#include "sarif-test-support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using probe_run::count;
using probe_run::read_file;

const char previous_text[] = "PREVIOUS TEXT\n";

// What a standard stream of the probe is: a file emptied for it, a file
// holding previous_text opened for appending, a pipe, or the same open
// file as standard error (standard output only).
enum class stream_kind { file, appended, pipe, error_stream };

const char *kind_name(stream_kind kind) {
  switch (kind) {
  case stream_kind::file:
    return "file";
  case stream_kind::appended:
    return "appended file";
  case stream_kind::pipe:
    return "pipe";
  case stream_kind::error_stream:
    return "standard error";
  }
  return "?";
}

// What a run left in its streams: the whole text each stream received (a
// file's whole content, previous text included), and whether the files
// are still the files the streams were opened on.
struct streams_run {
  int status = -1;
  std::string out, err;
  bool same_files = true;
};

// The file the stream is opened on, in DIR: "out" or "err".
std::string stream_file(const scratch_directory &dir, int fd) {
  return dir / (fd == 1 ? "out" : "err");
}

// Runs "wox-probe report WORDS..." in DIR with its standard output and
// error as OUT and ERR.
streams_run run_with_streams(const scratch_directory &dir, const std::vector<std::string> &words,
                             stream_kind out, stream_kind err,
                             const std::vector<std::string> &env = {}) {
  std::vector<std::string> args = {WOX_PROBE_PATH, "report"};
  args.insert(args.end(), words.begin(), words.end());
  std::vector<char *> argv;
  for (std::string &arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // By descriptor: the ends of a pipe, or the inode of a file.
  int read_ends[3] = {-1, -1, -1}, write_ends[3] = {-1, -1, -1};
  ino_t inodes[3] = {0, 0, 0};
  const std::pair<int, stream_kind> streams[] = {{2, err}, {1, out}};
  for (const auto &[fd, kind] : streams) {
    const std::string file = stream_file(dir, fd);
    if (kind == stream_kind::error_stream) {
      posix_spawn_file_actions_adddup2(&actions, 2, fd);
    } else if (kind == stream_kind::pipe) {
      int ends[2];
      EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
      read_ends[fd] = ends[0];
      write_ends[fd] = ends[1];
      posix_spawn_file_actions_adddup2(&actions, ends[1], fd);
    } else {
      dir.write(fd == 1 ? "out" : "err", kind == stream_kind::appended ? previous_text : "");
      struct stat st;
      EXPECT_EQ(stat(file.c_str(), &st), 0);
      inodes[fd] = st.st_ino;
      posix_spawn_file_actions_addopen(
          &actions, fd, file.c_str(),
          O_WRONLY | (kind == stream_kind::appended ? O_APPEND : O_TRUNC), 0);
    }
  }
  std::vector<std::string> environment(env);
  for (char **e = environ; *e; ++e)
    environment.emplace_back(*e);
  std::vector<char *> envp;
  for (std::string &e : environment)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  for (int fd : write_ends)
    if (fd >= 0)
      close(fd);
  streams_run run;
  // Each stream gets a few kilobytes at most, so reading one pipe to its
  // end never waits for the other to be read.
  for (const auto &[fd, kind] : streams) {
    if (kind != stream_kind::pipe)
      continue;
    std::string &text = fd == 1 ? run.out : run.err;
    char buffer[4096];
    for (ssize_t n; (n = read(read_ends[fd], buffer, sizeof buffer)) > 0;)
      text.append(buffer, size_t(n));
    close(read_ends[fd]);
  }
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  if (WIFEXITED(status))
    run.status = WEXITSTATUS(status);
  for (const auto &[fd, kind] : streams) {
    std::string &text = fd == 1 ? run.out : run.err;
    if (kind == stream_kind::file || kind == stream_kind::appended) {
      const std::string file = stream_file(dir, fd);
      text = read_file(file);
      struct stat st;
      run.same_files &= stat(file.c_str(), &st) == 0 && st.st_ino == inodes[fd];
    }
  }
  if (out == stream_kind::error_stream)
    run.out = run.err;
  return run;
}

// The names that lead to the file under descriptor FD in DIR: the
// system's names of the descriptor, a symbolic link to one of them, and,
// for a file, its own name and a link to it.
std::vector<std::string> names_of(const scratch_directory &dir, int fd, stream_kind kind) {
  const std::string n = std::to_string(fd);
  const std::string own = stream_file(dir, fd);
  std::vector<std::string> names = {fd == 1 ? "/dev/stdout" : "/dev/stderr", "/dev/fd/" + n,
                                    "/proc/self/fd/" + n, dir / ("link" + n)};
  std::filesystem::remove(dir / ("link" + n));
  if (kind == stream_kind::pipe) {
    std::filesystem::create_symlink("/dev/fd/" + n, dir / ("link" + n));
  } else {
    std::filesystem::create_symlink(own, dir / ("link" + n));
    names.push_back(own);
  }
  return names;
}

// The log or page at the end of TEXT, which must end it: from its first
// line on.
std::string document_at_end(const std::string &text, const std::string &start) {
  const size_t at = text.find(start);
  return at == std::string::npos ? std::string() : text.substr(at);
}

const char two_diagnostics[] = "warning 0 \"first\"\nerror 0 \"second\"\n";

// An output naming the file under standard error or output, by any name,
// writes its log or page through that stream: what the stream held before
// the run and the lines written before the output (the error of an output
// refused earlier) stay, and so do the lines written later (a log that
// could not be written), which a new file renamed over the stream's file
// would have sent to a file nobody can read. The file stays the one the
// stream was opened on.
TEST(OutputStreams, OutputNamingAStreamWritesThroughIt) {
  const struct {
    const char *scheme;
    const char *start;
    const char *end;
  } documents[] = {{"sarif", "{\"$schema\"", "}"}, {"experimental-html", "<?xml", "</html>"}};
  for (const int fd : {2, 1}) {
    for (const stream_kind kind : {stream_kind::file, stream_kind::appended, stream_kind::pipe}) {
      for (const auto &document : documents) {
        scratch_directory dir;
        const std::string script = dir.write("s.txt", two_diagnostics);
        for (const std::string &name : names_of(dir, fd, kind)) {
          SCOPED_TRACE(name + " " + document.scheme + " on a " + kind_name(kind));
          const std::string output = std::string(document.scheme) + ":file=" + name;
          std::vector<std::string> words;
          if (fd == 2)
            words = {"-fdiagnostics-add-output=bogus", "-fdiagnostics-set-output=" + output};
          else
            words = {"-fdiagnostics-add-output=" + output};
          words.push_back("-fdiagnostics-add-output=sarif:file=/dev/full");
          words.push_back(script);
          const streams_run run = run_with_streams(dir, words, fd == 1 ? kind : stream_kind::file,
                                                   fd == 2 ? kind : stream_kind::file);
          EXPECT_EQ(run.status, 1);
          EXPECT_TRUE(run.same_files);
          const std::string &stream = fd == 2 ? run.err : run.out;
          const std::string before = kind == stream_kind::appended ? previous_text : "";
          EXPECT_EQ(stream.substr(0, before.size()), before);
          std::string lines;
          if (fd == 2)
            lines = "wox-probe: error: '-fdiagnostics-add-output=bogus': unrecognized format "
                    "'bogus'; known formats: 'text', 'sarif', 'experimental-html'\n";
          lines += "wox-probe: error: unable to write '/dev/full': No space left on device\n";
          const std::string text = stream.substr(std::min(before.size(), stream.size()));
          const std::string log = document_at_end(text, document.start);
          if (fd == 2)
            EXPECT_EQ(text.substr(0, text.size() - log.size()), lines) << text;
          else
            EXPECT_EQ(text, log) << text;
          EXPECT_TRUE(log.ends_with("\n") &&
                      log.substr(0, log.find_last_not_of('\n') + 1).ends_with(document.end))
              << text;
          EXPECT_EQ(count(log, document.start), 1u) << text;
          EXPECT_EQ(count(log, "second"), 1u) << text;
          if (fd == 1)
            EXPECT_EQ(run.err, "wox-probe: warning: first\nwox-probe: error: second\n" + lines);
          if (document.scheme == std::string("sarif"))
            expect_sarif_schema_valid(dir.write("got.sarif", log));
        }
      }
    }
  }
}

// A stream carries at most one log or page: a log or page through a stream
// that a later output replacing every other (-fdiagnostics-format=,
// -fdiagnostics-set-output=) puts out of use writes nothing, not even an
// empty log, and the stream is then free for the new output; one that
// stays refuses every other log, page or text output there.
TEST(OutputStreams, StreamCarriesOneLogOrPage) {
  const char *const sarif_stderr = "-fdiagnostics-format=sarif-stderr";
  const char *const set_text = "-fdiagnostics-set-output=text";
  const struct {
    std::vector<std::string> options;
    size_t logs, pages, refusals;
  } rows[] = {
      {{sarif_stderr, "-fdiagnostics-set-output=sarif:file=/dev/stderr"}, 1, 0, 0},
      {{sarif_stderr, set_text, "-fdiagnostics-set-output=experimental-html:file=D/o.html",
        "-fdiagnostics-add-output=sarif:file=/proc/self/fd/2"},
       1,
       0,
       0},
      {{sarif_stderr, sarif_stderr}, 1, 0, 0},
      {{sarif_stderr, "-fno-diagnostics-json-formatting", sarif_stderr}, 1, 0, 0},
      {{sarif_stderr, set_text}, 0, 0, 0},
      {{"-fdiagnostics-set-output=sarif:file=/dev/stderr", sarif_stderr}, 1, 0, 0},
      {{"-fdiagnostics-set-output=experimental-html:file=/dev/stderr",
        "-fdiagnostics-set-output=sarif:file=/dev/fd/2"},
       1,
       0,
       0},
      {{"-fdiagnostics-set-output=sarif:file=/dev/stderr",
        "-fdiagnostics-set-output=experimental-html:file=D/err"},
       0,
       1,
       0},
      {{sarif_stderr, "-fdiagnostics-add-output=experimental-html:file=/dev/stderr"}, 1, 0, 1},
      {{"-fdiagnostics-set-output=sarif:file=/dev/stderr",
        "-fdiagnostics-add-output=experimental-html:file=/proc/self/fd/2"},
       1,
       0,
       1},
      {{sarif_stderr, "-fdiagnostics-add-output=text"}, 1, 0, 1},
      {{"-fdiagnostics-set-output=sarif:file=D/err", "-fdiagnostics-add-output=text"}, 1, 0, 1},
  };
  for (const stream_kind kind : {stream_kind::file, stream_kind::appended, stream_kind::pipe}) {
    for (const auto &row : rows) {
      SCOPED_TRACE(std::string(kind_name(kind)) + ": " + row.options[0] + " " + row.options[1] +
                   " " + row.options.back());
      // The file's own name stands for a file only.
      if (kind == stream_kind::pipe &&
          std::any_of(row.options.begin(), row.options.end(),
                      [](const std::string &o) { return o.ends_with("D/err"); }))
        continue;
      scratch_directory dir;
      std::vector<std::string> words;
      for (const std::string &option : row.options)
        words.push_back(test_text::replace_all(option, "D/", dir.path().string() + "/"));
      words.push_back(dir.write("s.txt", "warning 0 \"first\"\n"));
      const streams_run run = run_with_streams(dir, words, stream_kind::file, kind);
      EXPECT_EQ(run.status, row.refusals ? 1 : 0) << run.err;
      EXPECT_TRUE(run.same_files);
      const std::string before = kind == stream_kind::appended ? previous_text : "";
      ASSERT_EQ(run.err.substr(0, before.size()), before);
      const std::string text = run.err.substr(before.size());
      EXPECT_EQ(count(text, "\"$schema\""), row.logs) << text;
      EXPECT_EQ(count(text, "<html"), row.pages) << text;
      EXPECT_EQ(count(text, "already written by another diagnostic output"), row.refusals) << text;
      if (row.logs + row.pages == 0) {
        EXPECT_EQ(text, "wox-probe: warning: first\n");
        continue;
      }
      // The log or page is the stream's whole text: the refusal is in it.
      EXPECT_TRUE(text.starts_with(row.logs ? "{" : "<?xml")) << text;
      EXPECT_EQ(count(text, "wox-probe:"), 0u) << text;
      if (row.logs)
        expect_sarif_schema_valid(dir.write("got.sarif", text));
    }
  }
}

// Standard output and error on one open file (2>&1): an output naming
// standard output writes through the stream, and only when it replaces the
// text output there.
TEST(OutputStreams, OneFileForBothStreams) {
  for (const stream_kind kind : {stream_kind::file, stream_kind::appended, stream_kind::pipe}) {
    for (const char *name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
      for (const bool set : {true, false}) {
        SCOPED_TRACE(std::string(name) + (set ? " set" : " added") + " on a " + kind_name(kind));
        scratch_directory dir;
        const std::string verb = set ? "-fdiagnostics-set-output=" : "-fdiagnostics-add-output=";
        const streams_run run = run_with_streams(
            dir, {verb + "sarif:file=" + name, dir.write("s.txt", two_diagnostics)},
            stream_kind::error_stream, kind);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.same_files);
        const std::string before = kind == stream_kind::appended ? previous_text : "";
        ASSERT_EQ(run.err.substr(0, before.size()), before);
        const std::string text = run.err.substr(before.size());
        if (!set) {
          EXPECT_EQ(text, "wox-probe: error: unable to open '" + std::string(name) +
                              "': already written by another diagnostic output\n"
                              "wox-probe: warning: first\nwox-probe: error: second\n");
          continue;
        }
        EXPECT_EQ(count(text, "\"$schema\""), 1u) << text;
        EXPECT_TRUE(text.starts_with("{") && text.ends_with("}\n")) << text;
        expect_sarif_schema_valid(dir.write("got.sarif", text));
      }
    }
  }
}

// A log or page refused its stream, because a writer that stays for the
// run writes there (a diagnostics log under any name of the file, or the
// probe's dumps on the same file as standard error), writes nothing, not
// even an empty log, however often it is asked for and by whichever
// option.
TEST(OutputStreams, RefusedLogWritesNothing) {
  const char *const sarif_stderr = "-fdiagnostics-format=sarif-stderr";
  const std::vector<std::vector<std::string>> option_rows = {
      {sarif_stderr},
      {sarif_stderr, sarif_stderr, sarif_stderr},
      {sarif_stderr, "-fdiagnostics-set-output=sarif:file=/dev/stderr", sarif_stderr},
      {"-fdiagnostics-set-output=experimental-html:file=/dev/fd/2",
       "-fdiagnostics-add-output=sarif:file=/proc/self/fd/2"},
  };
  for (const stream_kind kind : {stream_kind::file, stream_kind::appended, stream_kind::pipe}) {
    scratch_directory dir;
    // The diagnostics log's names of the file under standard error; an
    // empty name stands for the dumps.
    std::vector<std::string> log_names = names_of(dir, 2, kind);
    log_names.push_back("");
    for (const std::string &log_name : log_names) {
      for (const auto &options : option_rows) {
        const bool dumps = log_name.empty();
        SCOPED_TRACE((dumps ? std::string("dumps") : "diagnostics log " + log_name) + " on a " +
                     kind_name(kind) + ", " + options[0] + " and " +
                     std::to_string(options.size() - 1) + " more");
        const std::string script =
            dir.write("s.txt", dumps ? "warning 0 \"first\"\ndump\n" : "warning 0 \"first\"\n");
        std::vector<std::string> words = options;
        words.push_back(script);
        const streams_run run = run_with_streams(
            dir, words, dumps ? stream_kind::error_stream : stream_kind::file, kind,
            dumps ? std::vector<std::string>()
                  : std::vector<std::string>{"WOX_DIAGNOSTICS_LOG=" + log_name});
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.same_files);
        const std::string before = kind == stream_kind::appended ? previous_text : "";
        ASSERT_EQ(run.err.substr(0, before.size()), before);
        const std::string text = run.err.substr(before.size());
        EXPECT_EQ(count(text, "already written by another diagnostic output"), options.size())
            << text;
        EXPECT_EQ(count(text, "\"$schema\""), 0u) << text;
        EXPECT_EQ(count(text, "\"version\""), 0u) << text;
        EXPECT_EQ(count(text, "<html"), 0u) << text;
        EXPECT_EQ(count(text, "wox-probe: warning: first\n"), 1u) << text;
      }
    }
  }
}

} // namespace
