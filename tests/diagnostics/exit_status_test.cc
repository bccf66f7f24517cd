// How a report ends the process: texts and exit statuses, end to end
// through the diag probe command.
#include "diag-probe-run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

namespace {

// Each test hands a small script to the probe, one command per line, and checks how the process
// ended and what it wrote to standard error. The table covers ordinary exits with status 0 or 1,
// and the later tests cover internal errors, which exit with 4, and aborts, which end in a signal.
// Backtrace frames differ from run to run, so tests that compare the rest of the text first cut
// them out with take_out_frames, which edits the captured text in place. The two constants hold
// the closing text expected without and with a backtrace.
const char bug_report_lines[] =
    "Please submit a full bug report, with preprocessed source (by using -freport-bug).\n"
    "See <https://wox-compiler.org/bugs/> for instructions.\n";

const char bug_report_lines_with_backtrace[] =
    "Please submit a full bug report, with preprocessed source (by using -freport-bug).\n"
    "Please include the complete backtrace with any bug report.\n"
    "See <https://wox-compiler.org/bugs/> for instructions.\n";

// Takes the frame lines ("0x%lx NAME" and "\tFILE:LINE") of an internal
// error's backtrace out of ERR and returns the frames' names.
std::vector<std::string> take_out_frames(std::string &err) {
  std::vector<std::string> names;
  std::string rest;
  size_t pos = 0;
  while (pos < err.size()) {
    size_t end = err.find('\n', pos);
    // END is one past the newline, or the text's size when the last line has none, so each pass
    // moves forward and the compare below stays in range.
    end = end == std::string::npos ? err.size() : end + 1;
    const std::string line = err.substr(pos, end - pos);
    // Both lines must match: a "0x" line with no tab line after it is ordinary output and is kept.
    if (line.rfind("0x", 0) == 0 && err.compare(end, 1, "\t") == 0) {
      // The name runs from after the first space to before the newline. For "0x1f foo\n" the size
      // is 9 and the space is at 4, so 9 - 4 - 2 = 3 characters are taken, "foo".
      names.push_back(line.substr(line.find(' ') + 1, line.size() - line.find(' ') - 2));
      pos = err.find('\n', end);
      pos = pos == std::string::npos ? err.size() : pos + 1;
      continue;
    }
    rest += line;
    pos = end;
  }
  err = rest;
  return names;
}

// One script with its expected outcome. The error text is compared whole, so an extra, missing or
// reordered line fails the case, and the name labels the failure.
struct exit_case {
  const char *name;
  const char *script;
  int status;
  const char *err;
};

// Reaching the error limit does not stop the run by itself. With a limit of 2 the note after the
// second error is still shown, and the warning that follows ends the run without being printed. In
// the last case the promoted warning and the sorry use up the limit, "error three" triggers the
// stop, and the line about warnings as errors comes after the termination line.
const exit_case exit_cases[] = {
    {"only warnings", "warning careful\nnote see here\n", 0,
     "wox-probe: warning: careful\nwox-probe: note: see here\n"},
    {"an error", "error bad\nwarning still going\n", 1,
     "wox-probe: error: bad\nwox-probe: warning: still going\n"},
    {"fatal error", "error first\nfatal cannot go on\nerror never shown\n", 1,
     "wox-probe: error: first\nwox-probe: fatal error: cannot go on\ncompilation terminated.\n"},
    {"fatal errors stop at the first error",
     "set fatal-errors\nwarning w\nerror first\nerror second\n", 1,
     "wox-probe: warning: w\nwox-probe: error: first\ncompilation terminated due to "
     "-Wfatal-errors.\n"},
    {"fatal errors stop at a sorry", "set fatal-errors\nsorry not yet\nerror second\n", 1,
     "wox-probe: sorry, unimplemented: not yet\ncompilation terminated due to -Wfatal-errors.\n"},
    {"error limit", "set max-errors 2\nerror one\nerror two\nnote still shown\nwarning w\n", 1,
     "wox-probe: error: one\nwox-probe: error: two\nwox-probe: note: still shown\ncompilation "
     "terminated due to -fmax-errors=2.\n"},
    {"error limit counts promoted warnings",
     "set max-errors 2\nset werror\nwarning 3 one\nsorry two\nerror three\n", 1,
     "wox-probe: error: one\nwox-probe: sorry, unimplemented: two\ncompilation terminated due to "
     "-fmax-errors=2.\n"
     "wox-probe: all warnings being treated as errors\n"},
};

TEST(ExitStatus, Table) {
  for (const exit_case &c : exit_cases) {
    const diag_run r = run_diag_script(c.script);
    // A run that ended by a signal has exited false, and its status is then the signal number, so
    // both fields are needed to tell the outcomes apart.
    EXPECT_TRUE(r.exited) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
  }
}

TEST(ExitStatus, InternalErrorWithCommandLine) {
  diag_run r = run_diag_script("set command-line z++ -c a.c\nerror e\nice broken\n");
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 4);
  // The backtrace names the probe's frames and stops before main.
  const std::vector<std::string> frames = take_out_frames(r.err);
  // An assertion, not an expectation, because back() on an empty vector is undefined.
  ASSERT_FALSE(frames.empty());
  EXPECT_NE(frames.back().find("probe_diag"), std::string::npos) << frames.back();
  for (const std::string &name : frames)
    EXPECT_NE(name, "main");
  // The command line stands right after the message. Without one, that line is left empty, as the
  // test without a backtrace expects.
  EXPECT_EQ(
      r.err,
      std::string("wox-probe: error: e\nwox-probe: internal compiler error: broken\nz++ -c a.c\n") +
          bug_report_lines_with_backtrace);
}

// The "FILE:LINE" lines of the frames in ERR.
std::vector<std::string> frame_locations(const std::string &err) {
  std::vector<std::string> locations;
  size_t pos = 0;
  // Unlike take_out_frames this leaves the text alone. "0x1 f\n\ta.cc:7\n" gives "a.cc:7". The
  // search resumes at the start of the location, so the newline that ends it can also begin the
  // next match.
  while ((pos = err.find("\n\t", pos)) != std::string::npos) {
    pos += 2;
    locations.push_back(err.substr(pos, err.find('\n', pos) - pos));
  }
  return locations;
}

TEST(ExitStatus, InternalErrorFramesBeginOutsideTheReportingCode) {
  const diag_run r = run_diag_script("ice broken\n");
  EXPECT_EQ(r.status, 4);
  const std::vector<std::string> locations = frame_locations(r.err);
  ASSERT_FALSE(locations.empty()) << r.err;
  // Every frame of the probe's own code has its file and line.
  for (const std::string &location : locations) {
    // The last colon is the one before the line number, so a path that itself contains a colon is
    // still split correctly.
    const size_t colon = location.rfind(':');
    ASSERT_NE(colon, std::string::npos) << location;
    EXPECT_GT(std::stoi(location.substr(colon + 1)), 0) << location;
  }
  const std::string first = locations[0].substr(0, locations[0].rfind(':'));
  // Drops the directories. Without a slash rfind gives npos, and adding 1 wraps to 0, which keeps
  // the whole name.
  const std::string name = first.substr(first.rfind('/') + 1);
  EXPECT_NE(name, "context.cc") << r.err;
  // rfind with position 0 tests only the beginning, so the result is 0 exactly when the name
  // starts with "context-".
  EXPECT_NE(name.rfind("context-", 0), 0u) << r.err;
  EXPECT_NE(std::find_if(locations.begin(), locations.end(),
                         [](const std::string &l) { return l.find("probe_diag.cc:") != std::string::npos; }),
            locations.end())
      << r.err;
}

TEST(ExitStatus, InternalErrorWithoutBacktraceOrCommandLine) {
  const diag_run r = run_diag_script("ice_nobt broken\n");
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.err,
            std::string("wox-probe: internal compiler error: broken\n\n") + bug_report_lines);

  // Once the report option is set, the closing text no longer suggests -freport-bug.
  const diag_run requested = run_diag_script("set report-bug\nice_nobt broken\n");
  EXPECT_EQ(requested.status, 4);
  EXPECT_EQ(requested.err, "wox-probe: internal compiler error: broken\n\n"
                           "Please submit a full bug report, with preprocessed source.\n"
                           "See <https://wox-compiler.org/bugs/> for instructions.\n");
}

TEST(ExitStatus, ReentryIsAnInternalError) {
  diag_run r = run_diag_script("reenter\nerror first\n");
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 4);
  EXPECT_FALSE(take_out_frames(r.err).empty());
  // The message of the outer error is complete before the nested report begins. The second message
  // has no "wox-probe: " prefix and is set off by empty lines.
  EXPECT_EQ(
      r.err,
      std::string("wox-probe: error: first\n\ninternal compiler error: error reporting routines "
                  "re-entered.\n\n") +
          bug_report_lines_with_backtrace);
}

TEST(ExitStatus, AbortOnError) {
  const char *scripts[] = {"set abort-on-error\nwarning w\nerror boom\nerror never\n",
                           "set abort-on-error\nfatal boom\n", "set abort-on-error\nice boom\n"};
  // An error, a fatal error and an internal error must each abort before the text that would
  // normally close the run, so neither the termination line nor the bug report request may appear.
  for (const char *script : scripts) {
    const diag_run r = run_diag_script(script);
    EXPECT_FALSE(r.exited) << script;
    EXPECT_EQ(r.status, SIGABRT) << script;
    EXPECT_EQ(r.err.find("never"), std::string::npos);
    EXPECT_EQ(r.err.find("compilation terminated"), std::string::npos) << script;
    EXPECT_EQ(r.err.find("Please submit"), std::string::npos) << script;
  }
}

TEST(ExitStatus, AssertionBeforeTheContextExistsAborts) {
  diag_run r = run_diag_script("noinit\nassert\n");
  take_out_frames(r.err);
  EXPECT_FALSE(r.exited);
  EXPECT_EQ(r.status, SIGABRT);
  // The expected text stops before the line number, so edits to the probe's source do not break
  // the test.
  const std::string head = "internal compiler error: in probe_diag, at tests/probe/probe_diag.cc:";
  EXPECT_EQ(r.err.substr(0, head.size()), head);
  // The first newline is also the last character, so one line is left once the frames are out,
  // with no bug report request.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

TEST(ExitStatus, AssertionAfterInitialisationIsAnInternalError) {
  diag_run r = run_diag_script("assert\n");
  EXPECT_FALSE(take_out_frames(r.err).empty());
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 4);
  const std::string head =
      "wox-probe: internal compiler error: in probe_diag, at tests/probe/probe_diag.cc:";
  EXPECT_EQ(r.err.substr(0, head.size()), head);
  const size_t end_of_message = r.err.find('\n');
  // Comparing from the first newline skips the line number in the message and still checks
  // everything after it exactly.
  EXPECT_EQ(r.err.substr(end_of_message), std::string("\n\n") + bug_report_lines_with_backtrace);
}

// The error limit finishes the context like the other exits, so outputs
// that are written at teardown are not lost.
TEST(ExitStatus, ErrorLimitFinishesTheContext) {
  const diag_run r =
      run_diag_script("set max-errors 1\nerror one\nerror two\n", {"WOX_DIAGNOSTICS_LOG=@"});
  EXPECT_EQ(r.status, 1);
  // With a limit of 1, "error two" is what ends the run, so this entry must have been written on
  // the limit's own exit path.
  EXPECT_NE(r.log.find("diagnostics::context::finish\n"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("counts:\n"), std::string::npos) << r.log;
}

} // namespace
