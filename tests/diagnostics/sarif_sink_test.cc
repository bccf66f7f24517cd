// The SARIF sinks end to end through wox-probe report: files from output
// specs and -fdiagnostics-format=, standard error, failures to open and to
// write, buffers, internal errors and the socket sink; every log is checked
// against the SARIF 2.1.0 schema.
#include "../probe/probe-run.h"
#include "../shell-quote.h"
#include "sarif-test-support.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using probe_run::count;
using probe_run::read_file;
using probe_run::run_result;

// Runs the probe in DIR, where the script's files are written.
run_result report(const scratch_directory &dir, const std::string &script,
                  std::vector<std::string> options, const std::vector<std::string> &env = {}) {
  return probe_run::run_report_in(dir, script, std::move(options), env);
}

// An include chain, labelled and unlabelled ranges, a group with notes and
// a diagram, a buffer, CWE and rule metadata, tool information and an
// internal error.
const char full_script[] = "file main.c \"#include \\\"a.h\\\"\\nint x = {1};\\n\"\n"
                           "file a.h \"int y;\\nint unsinged z;\\n\" from main.c 1\n"
                           "set command-line wox-probe -c main.c\n"
                           "tool mytool 1.0 https://example.com/tool\n"
                           "plugin p1 \"plugin one\" 0.1\n"
                           "language a.h c\n"
                           "option 5 -Wfoo https://example.com/Wfoo\n"
                           "begin-group\n"
                           "opt 5\n"
                           "cwe 131\n"
                           "rule \"Rule 1\" https://example.com/rule1\n"
                           "label here\n"
                           "range main.c:2:9-12\n"
                           "range a.h:1:5 why\n"
                           "warning a.h:2:5-12 \"did you mean %qs?\" unsigned\n"
                           "note main.c:2:5 \"a {note}\"\n"
                           "diagram \"ALT {text}\" \"+--+\" \"|ab|\" \"+--+\"\n"
                           "end-group\n"
                           "buffer b\n"
                           "set-buffer b\n"
                           "error main.c:2:1 \"buffered %s\" one\n"
                           "set-buffer none\n"
                           "flush b\n"
                           "ice a.h:1:1 \"it broke\"\n";

TEST(SarifSinks, FullScriptToFileIsSchemaValid) {
  scratch_directory dir;
  run_result r = report(dir, full_script,
                        {"--main-input=main.c", "-fdiagnostics-add-output=sarif:file=out.sarif"});
  EXPECT_EQ(r.status, 4);
  std::string log = read_file(dir / "out.sarif");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), '\n');
  EXPECT_NE(log[log.size() - 2], '\n');
  expect_sarif_schema_valid(dir / "out.sarif");
  EXPECT_NE(log.find("\"executionSuccessful\": false"), std::string::npos);
  EXPECT_NE(log.find("\"message\": {\"text\": \"it broke\"}"), std::string::npos);
  EXPECT_NE(log.find("\"text\": \"a {{note}}\""), std::string::npos);
  EXPECT_NE(log.find("\"markdown\": \"    +--+\\n    |ab|\\n    +--+\\n\""), std::string::npos);
  EXPECT_NE(log.find("\"sourceLanguage\": \"c\""), std::string::npos);
  // SARIF 2.1.0 notifications have no related locations.
  size_t notifications = log.find("\"toolExecutionNotifications\"");
  std::string invocation = log.substr(notifications, log.find("\"artifacts\"") - notifications);
  EXPECT_NE(invocation.find("\"it broke\""), std::string::npos);
  EXPECT_EQ(invocation.find("\"relatedLocations\""), std::string::npos);
}

TEST(SarifSinks, NotificationsKeepRelatedLocationsOnlyUnder22) {
  const std::string ordered = std::string("file main.c \"#include \\\"a.h\\\"\\n\"\n") +
                              "file a.h \"int y;\\n\" from main.c 1\n" + "ice a.h:1:1 \"broken\"\n";
  for (const char *version : {"2.1", "2.2-prerelease"}) {
    scratch_directory dir;
    run_result r =
        report(dir, ordered,
               {std::string("-fdiagnostics-set-output=sarif:file=out.sarif,version=") + version});
    EXPECT_EQ(r.status, 4);
    std::string log = read_file(dir / "out.sarif");
    size_t notifications = log.find("\"toolExecutionNotifications\"");
    ASSERT_NE(notifications, std::string::npos);
    const bool related = log.find("\"relatedLocations\"", notifications) != std::string::npos;
    EXPECT_EQ(related, std::strcmp(version, "2.2-prerelease") == 0) << version;
    EXPECT_NE(log.find(std::strcmp(version, "2.1") == 0 ? "\"version\": \"2.1.0\""
                                                        : "\"version\": \"2.2\""),
              std::string::npos);
    if (std::strcmp(version, "2.1") == 0)
      expect_sarif_schema_valid(dir / "out.sarif");
  }
}

TEST(SarifSinks, FilesNamedAfterTheBase) {
  const std::vector<std::string> option_sets[] = {
      {"--base=out", "--main-input=m.c", "-fdiagnostics-format=sarif-file"},
      {"--base=out", "--main-input=m.c", "-fdiagnostics-set-output=sarif"},
  };
  for (const std::vector<std::string> &options : option_sets) {
    scratch_directory dir;
    run_result r = report(dir, "warning 0 \"careful\"\n", options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::string log = read_file(dir / "out.sarif");
    EXPECT_NE(log.find("\"uri\": \"m.c\""), std::string::npos) << options.back();
    expect_sarif_schema_valid(dir / "out.sarif");
  }
}

TEST(SarifSinks, CompactLogOnStandardError) {
  scratch_directory dir;
  run_result r = report(dir, "error 0 \"bad %s\" thing\n",
                        {"-fno-diagnostics-json-formatting", "-fdiagnostics-format=sarif-stderr"});
  EXPECT_EQ(r.status, 1);
  // One line of JSON and nothing else.
  ASSERT_FALSE(r.err.empty());
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);
  EXPECT_EQ(r.err.rfind("{\"$schema\": ", 0), 0u);
  EXPECT_NE(r.err.find("\"message\": {\"text\": \"bad thing\"}"), std::string::npos);
  expect_sarif_schema_valid(dir.write("stderr.sarif", r.err));
}

TEST(SarifSinks, InternalErrorOnStandardError) {
  scratch_directory dir;
  run_result r = report(dir, "ice 0 \"oops\"\n",
                        {"-fno-diagnostics-json-formatting", "-fdiagnostics-format=sarif-stderr"});
  EXPECT_EQ(r.status, 4);
  // The log comes first; the notice that the sink would repeat is
  // suppressed while the log goes to standard error.
  std::string log = r.err.substr(0, r.err.find('\n') + 1);
  EXPECT_NE(log.find("\"toolExecutionNotifications\": [{\"locations\": [], \"message\": "
                     "{\"text\": \"oops\"}, \"level\": \"error\""),
            std::string::npos);
  EXPECT_EQ(r.err.find("Internal compiler error:"), std::string::npos);
  expect_sarif_schema_valid(dir.write("stderr.sarif", log));
}

TEST(SarifSinks, OpenFailures) {
  struct row {
    std::vector<std::string> options;
    const char *err;
  };
  const row rows[] = {
      {{"-fdiagnostics-format=sarif-file"},
       "wox-probe: error: unable to determine filename for SARIF output\n"},
      {{"--base=missing/out", "-fdiagnostics-format=sarif-file"},
       "wox-probe: error: unable to open 'missing/out.sarif' for diagnostic output: No such "
       "file or directory\n"},
      {{"-fdiagnostics-add-output=sarif:file=missing/x.sarif"},
       "wox-probe: error: unable to open 'missing/x.sarif': No such file or directory\n"},
      {{"-fdiagnostics-add-output=sarif"},
       "wox-probe: error: '-fdiagnostics-add-output=sarif': missing required key 'file' for "
       "format 'sarif'; try '-fdiagnostics-add-output=sarif:file=FILENAME'\n"},
  };
  for (const row &r : rows) {
    scratch_directory dir;
    run_result result = report(dir, "", r.options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, r.err);
  }
}

// Bytes that are not UTF-8, in a message and a property key, leave a log
// that a strict reader takes, each byte standing for itself as U+FFFD; in
// a file name, which becomes a URI, each is percent-encoded.
TEST(SarifSinks, IllFormedUtf8BecomesReplacementCharacters) {
  const struct {
    const char *script_bytes, *json, *uri;
  } rows[] = {
      {"\\xff", "\\ufffd", "%FF"},
      {"\\x80", "\\ufffd", "%80"},
      {"\\xc3(", "\\ufffd(", "%C3("},
      {"\\xc0\\xaf", "\\ufffd\\ufffd", "%C0%AF"},
      {"\\xed\\xa0\\x80", "\\ufffd\\ufffd\\ufffd", "%ED%A0%80"},
      {"\\xf4\\x90\\x80\\x80", "\\ufffd\\ufffd\\ufffd\\ufffd", "%F4%90%80%80"},
  };
  for (const auto &row : rows) {
    const std::string b = row.script_bytes, j = row.json, u = row.uri;
    scratch_directory dir;
    run_result r = report(dir,
                          "file \"f" + b +
                              ".c\" \"int x;\\n\"\n"
                              "graph G\nnode G a\nprop G - \"k" +
                              b + "\" str \"v" + b +
                              "\"\n"
                              "global-graph G\n"
                              "error \"f" +
                              b + ".c:1:1\" \"m" + b + "\"\n",
                          {"-fdiagnostics-add-output=sarif:file=out.sarif"});
    SCOPED_TRACE(j);
    EXPECT_EQ(r.status, 1);
    const std::string log = read_file(dir / "out.sarif");
    EXPECT_NE(log.find("\"text\": \"m" + j + "\""), std::string::npos) << log;
    EXPECT_NE(log.find("\"uri\": \"f" + u + ".c\""), std::string::npos) << log;
    EXPECT_NE(log.find("\"k" + j + "\": \"v" + j + "\""), std::string::npos) << log;
    expect_sarif_schema_valid(dir / "out.sarif");
  }
}

// File names become URI references, percent-encoded where a path may not
// hold the byte as it is; names that differ stay apart as artifacts, each
// result pointing at its own, even when they differ only in bytes that are
// not UTF-8.
TEST(SarifSinks, FileNamesArePercentEncoded) {
  const struct {
    const char *script_name, *uri;
  } rows[] = {
      {"my file.c", "my%20file.c"},
      {"a#b.c", "a%23b.c"},
      {"50%.c", "50%25.c"},
      {"b[1].c", "b%5B1%5D.c"},
      {"q?x.c", "q%3Fx.c"},
      {"a:b.c", "a%3Ab.c"},
      {"x_z~!$&'()*+,;=@.c", "x_z~!$&'()*+,;=@.c"},
      {"caf\\xc3\\xa9.c", "caf%C3%A9.c"},
      {"caf\\xe9.c", "caf%E9.c"},
      {"caf\\xe8.c", "caf%E8.c"},
      {"back\\\\slash {x}.c", "back%5Cslash%20%7Bx%7D.c"},
  };
  std::string script;
  for (const auto &row : rows)
    script += std::string("file \"") + row.script_name + "\" \"int x;\\n\"\n";
  for (const auto &row : rows)
    script += std::string("warning \"") + row.script_name + ":1:1\" w\n";
  scratch_directory dir;
  run_result r = report(dir, script, {"-fdiagnostics-add-output=sarif:file=o.sarif"});
  EXPECT_EQ(r.status, 0) << r.err;
  expect_sarif_schema_valid(dir / "o.sarif");
  const std::string log = read_file(dir / "o.sarif");
  // Each name once among the artifacts and once in its result's location.
  for (const auto &row : rows)
    EXPECT_EQ(count(log, std::string("\"uri\": \"") + row.uri + "\""), 2u) << row.uri;
}

// Names that the log would write alike, because they differ only in bytes
// that are not UTF-8 (each written as U+FFFD), or because they are equal:
// rules are one rule as written; a graph's nodes and edges keep ids of
// their own, the node registered under an id written as it stands keeping
// it, and edges name their ends by those ids.
TEST(SarifSinks, NamesTheWriterWouldMergeStayApart) {
  scratch_directory dir;
  run_result r = report(dir,
                        "option 5 \"-Wfoo\\xff\"\n"
                        "option 6 \"-Wfoo\\xfe\"\n"
                        "opt 5\nwarning 0 first\n"
                        "opt 6\nwarning 0 second\n"
                        "graph G\n"
                        "node G \"a\\xff\"\n"
                        "node G \"a\\xfe\"\n"
                        "node G \"a\\xef\\xbf\\xbd\"\n"
                        "node G d\n"
                        "node G d\n"
                        "node G \"c\\xff\" parent=d\n"
                        "edge G \"a\\xff\" \"a\\xfe\" id=\"e\\xff\"\n"
                        "edge G \"a\\xfe\" \"a\\xef\\xbf\\xbd\" id=\"e\\xfe\"\n"
                        "edge G \"c\\xff\" d\n"
                        "global-graph G\n",
                        {"-fdiagnostics-add-output=sarif:file=o.sarif"});
  EXPECT_EQ(r.status, 0) << r.err;
  expect_sarif_schema_valid(dir / "o.sarif");
  const std::string log = read_file(dir / "o.sarif");
  EXPECT_EQ(count(log, "\"id\": \"-Wfoo\ufffd\""), 1u) << log;
  EXPECT_EQ(count(log, "\"ruleId\": \"-Wfoo\ufffd\""), 2u);
  const std::pair<const char *, size_t> ids[] = {
      {"\"id\": \"a\ufffd_1\"", 1},
      {"\"id\": \"a\ufffd_2\"", 1},
      {"\"id\": \"a\ufffd\"", 1},
      {"\"id\": \"d\"", 1},
      {"\"id\": \"d_1\"", 1},
      {"\"id\": \"c\ufffd\"", 1},
      {"\"id\": \"e\ufffd\"", 1},
      {"\"id\": \"e\ufffd_1\"", 1},
      {"\"sourceNodeId\": \"a\ufffd_1\",\n", 1},
      {"\"targetNodeId\": \"a\ufffd_2\"}", 1},
      {"\"sourceNodeId\": \"a\ufffd_2\",\n", 1},
      {"\"targetNodeId\": \"a\ufffd\"}", 1},
      {"\"sourceNodeId\": \"c\ufffd\",\n", 1},
      {"\"targetNodeId\": \"d\"}", 1},
  };
  for (const auto &[text, n] : ids)
    EXPECT_EQ(count(log, text), n) << text;
}

// An output that replaces the others (-fdiagnostics-set-output=) may name
// their files: they are written first, then the file holds its log alone.
TEST(SarifSinks, ReplacingOutputTakesTheFileOfAReplacedOne) {
  const std::vector<std::string> rows[] = {
      {"-fdiagnostics-add-output=sarif:file=x.sarif",
       "-fdiagnostics-set-output=sarif:file=x.sarif,version=2.2-prerelease"},
      {"-fdiagnostics-add-output=experimental-html:file=x.sarif",
       "-fdiagnostics-add-output=sarif:file=y.sarif",
       "-fdiagnostics-set-output=sarif:file=x.sarif,version=2.2-prerelease"},
      {"--base=x", "-fdiagnostics-add-output=experimental-html:file=x.sarif",
       "-fdiagnostics-format=sarif-file"},
  };
  for (const auto &options : rows) {
    SCOPED_TRACE(options.back());
    scratch_directory dir;
    run_result r = report(dir, "warning 0 \"w\"\n", options);
    EXPECT_EQ(r.status, 0);
    // The text output is replaced too.
    EXPECT_EQ(r.err, "");
    const std::string log = read_file(dir / "x.sarif");
    EXPECT_EQ(log.rfind("{\"$schema\"", 0), 0u) << log;
    EXPECT_EQ(count(log, "\"$schema\""), 1u);
    EXPECT_EQ(count(log, "\"version\": \"2.2\""),
              options.back().find("2.2") != std::string::npos ? 1u : 0u);
    EXPECT_EQ(count(log, "\"text\": \"w\""), 1u);
  }
}

// An output never replaces a source file read, whatever name reaches it;
// the file keeps what it held, and other outputs are still made.
TEST(SarifSinks, OutputNamingAnInputIsRefused) {
  const struct {
    std::vector<std::string> options;
    const char *refused;
  } rows[] = {
      {{"-fdiagnostics-add-output=sarif:file=src.c"}, "src.c"},
      {{"-fdiagnostics-add-output=experimental-html:file=./src.c"}, "./src.c"},
      {{"-fdiagnostics-set-output=sarif:file=link"}, "link"},
      {{"-fdiagnostics-add-output=sarif:file=hard"}, "hard"},
      {{"--base=in", "-fdiagnostics-add-output=sarif"}, "in.sarif"},
      {{"--base=in", "-fdiagnostics-format=sarif-file"}, "in.sarif"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.options.back());
    scratch_directory dir;
    std::filesystem::create_symlink("src.c", dir / "link");
    const std::string script = "file src.c \"int x = 1;\\n\"\n"
                               "file in.sarif \"int y;\\n\"\n"
                               "warning src.c:1:5 \"w\"\n";
    // The script writes src.c afresh; the hard link is made to the first
    // run's file and checked by inode on a second run.
    run_result r = report(dir, script, {});
    ASSERT_EQ(r.status, 0) << r.err;
    std::filesystem::create_hard_link(dir / "src.c", dir / "hard");
    std::vector<std::string> options = row.options;
    options.push_back("-fdiagnostics-add-output=sarif:file=other.sarif");
    r = report(dir, script, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("wox-probe: error: unable to open '") + row.refused +
                         "': it is an input file\n"
                         "src.c:1: warning: w\n");
    EXPECT_EQ(read_file(dir / "src.c"), "int x = 1;\n");
    EXPECT_EQ(read_file(dir / "in.sarif"), "int y;\n");
    expect_sarif_schema_valid(dir / "other.sarif");
  }
}

// A region of whole lines has no context region (it would add nothing),
// and a range given finish first gives the region from its earlier end.
TEST(SarifSinks, RegionsOfWholeLinesAndInvertedRanges) {
  scratch_directory dir;
  run_result r = report(dir,
                        "file main.c \"int x;\\nint y;\\n\"\n"
                        "warning main.c:1:0 \"whole\"\n"
                        "warning main.c:2:5-1:3 \"inverted\"\n"
                        "warning main.c:1:2-1:4 \"part\"\n",
                        {"-fdiagnostics-add-output=sarif:file=o.sarif"});
  EXPECT_EQ(r.status, 0) << r.err;
  expect_sarif_schema_valid(dir / "o.sarif");
  const std::string log = read_file(dir / "o.sarif");
  const size_t whole = log.find("\"text\": \"whole\"");
  const size_t inverted = log.find("\"text\": \"inverted\"");
  const size_t part = log.find("\"text\": \"part\"");
  ASSERT_NE(part, std::string::npos);
  const std::string whole_result = log.substr(whole, inverted - whole);
  const std::string inverted_result = log.substr(inverted, part - inverted);
  EXPECT_NE(whole_result.find("\"region\": {\"startLine\": 1}}"), std::string::npos)
      << whole_result;
  EXPECT_EQ(whole_result.find("contextRegion"), std::string::npos);
  EXPECT_NE(inverted_result.find("\"region\": {\"startLine\": 1,\n"), std::string::npos)
      << inverted_result;
  EXPECT_NE(inverted_result.find("\"startColumn\": 3,\n"), std::string::npos);
  EXPECT_NE(inverted_result.find("\"endLine\": 2,\n"), std::string::npos);
  EXPECT_NE(inverted_result.find("\"endColumn\": 6}"), std::string::npos);
  EXPECT_NE(inverted_result.find("contextRegion"), std::string::npos);
  EXPECT_NE(log.substr(part).find("contextRegion"), std::string::npos);
}

// A "file" key given empty was still given: the empty name is opened (and
// fails) instead of the base name, for either scheme and when it is the
// last of two values.
TEST(SarifSinks, EmptyFileKeyIsOpenedAsGiven) {
  for (const char *spec : {"sarif:file=", "experimental-html:file=", "sarif:file=x.sarif,file="}) {
    scratch_directory dir;
    run_result r = report(dir, "warning 0 \"w\"\n",
                          {"--base=foo.c", std::string("-fdiagnostics-add-output=") + spec});
    SCOPED_TRACE(spec);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "wox-probe: error: unable to open '': No such file or directory\n"
                     "wox-probe: warning: w\n");
    for (const char *name : {"foo.c.sarif", "foo.c.html", "x.sarif"})
      EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
  }
}

// Two outputs never share a regular file, however it is named: the second
// is refused and the first keeps the file whole. Devices may be shared.
TEST(SarifSinks, OneFileForOneOutput) {
  struct row {
    std::vector<std::string> options;
    const char *refused; // null: both outputs are made
  };
  const row rows[] = {
      {{"-fdiagnostics-add-output=sarif:file=dup.sarif",
        "-fdiagnostics-add-output=experimental-html:file=dup.sarif"},
       "dup.sarif"},
      {{"-fdiagnostics-add-output=sarif:file=dup.sarif",
        "-fdiagnostics-add-output=sarif:file=./dup.sarif"},
       "./dup.sarif"},
      {{"-fdiagnostics-add-output=sarif:file=dup.sarif",
        "-fdiagnostics-add-output=sarif:file=link"},
       "link"},
      {{"--base=dup", "-fdiagnostics-add-output=sarif", "-fdiagnostics-add-output=sarif"},
       "dup.sarif"},
      // An output that replaces every other may take their files.
      {{"--base=dup", "-fdiagnostics-add-output=sarif", "-fdiagnostics-format=sarif-file"},
       nullptr},
      {{"-fdiagnostics-add-output=sarif:file=dup.sarif",
        "-fdiagnostics-set-output=sarif:file=dup.sarif"},
       nullptr},
      {{"-fdiagnostics-add-output=sarif:file=/dev/null",
        "-fdiagnostics-add-output=experimental-html:file=/dev/null",
        "-fdiagnostics-add-output=sarif:file=dup.sarif"},
       nullptr},
  };
  for (const row &row : rows) {
    scratch_directory dir;
    std::filesystem::create_symlink("dup.sarif", dir / "link");
    run_result r = report(dir, "warning 0 \"w\"\n", row.options);
    SCOPED_TRACE(row.options.back());
    if (row.refused) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, std::string("wox-probe: error: unable to open '") + row.refused +
                           "': already written by another diagnostic output\n"
                           "wox-probe: warning: w\n");
    } else {
      EXPECT_EQ(r.status, 0);
      // An output that replaces the others replaces the text output too.
      const bool replacing = row.options.back().find("-fdiagnostics-add-output") != 0;
      EXPECT_EQ(r.err, replacing ? "" : "wox-probe: warning: w\n");
    }
    // The first output's log, alone and whole.
    expect_sarif_schema_valid(dir / "dup.sarif");
  }
}

// A log lost on standard error fails the run; the message about it may be
// lost too, but not the status.
TEST(SarifSinks, UnwritableStandardErrorIsAnError) {
  scratch_directory dir;
  const std::string script = dir.write("one", "warning 0 \"w\"\n");
  const std::string command = shell_quoted(WOX_PROBE_PATH) +
                              " report -fdiagnostics-format=sarif-stderr " + shell_quoted(script) +
                              " 2>/dev/full";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST(SarifSinks, UnwritableLogIsAnError) {
  scratch_directory dir;
  run_result r =
      report(dir, "warning 0 \"w\"\n", {"-fdiagnostics-add-output=sarif:file=/dev/full"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "wox-probe: warning: w\n"
                   "wox-probe: error: unable to write '/dev/full': No space left on device\n");
}

TEST(SarifSinks, BuffersHoldResultsUntilFlushed) {
  scratch_directory dir;
  run_result r = report(dir,
                        "buffer a\nbuffer b\nset-buffer a\nerror 0 first\nset-buffer b\n"
                        "warning 0 second\nset-buffer none\nmove b a\ndump-buffer a\nflush a\n"
                        "buffer c\nset-buffer c\nerror 0 dropped\nclear c\nset-buffer none\n",
                        {"-fdiagnostics-set-output=sarif:file=out.sarif"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("  result[0]:\n"), std::string::npos);
  EXPECT_NE(r.out.find("  result[1]:\n"), std::string::npos);
  std::string log = read_file(dir / "out.sarif");
  size_t first = log.find("\"text\": \"first\"");
  size_t second = log.find("\"text\": \"second\"");
  EXPECT_NE(first, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_EQ(log.find("dropped"), std::string::npos);
  expect_sarif_schema_valid(dir / "out.sarif");
}

// A buffer moved into itself keeps its diagnostics and its counts, in every
// kind of output at once (text on standard error, SARIF, HTML).
TEST(SarifSinks, BufferMovedIntoItselfKeepsEverything) {
  for (int held : {1, 2, 3, 5}) {
    std::string script = "buffer B\nset-buffer B\nerror 0 \"e0\"\n";
    for (int i = 1; i < held; i++)
      script += "warning 0 \"w" + std::to_string(i) + "\"\n";
    script += "set-buffer none\nmove B B\nmove B B\nflush B\n";
    scratch_directory dir;
    run_result r = report(dir, script,
                          {"-fdiagnostics-add-output=sarif:file=o.sarif",
                           "-fdiagnostics-add-output=experimental-html:file=o.html"});
    SCOPED_TRACE(held);
    // The error is still counted when the buffer is flushed.
    EXPECT_EQ(r.status, 1);
    std::string expected_err = "wox-probe: error: e0\n";
    for (int i = 1; i < held; i++)
      expected_err += "wox-probe: warning: w" + std::to_string(i) + "\n";
    EXPECT_EQ(r.err, expected_err);
    const std::string log = read_file(dir / "o.sarif");
    size_t at = 0;
    for (int i = 0; i < held; i++) {
      const std::string text =
          "\"text\": \"" + (i == 0 ? std::string("e0") : "w" + std::to_string(i)) + "\"";
      at = log.find(text, at);
      EXPECT_NE(at, std::string::npos) << text;
    }
    expect_sarif_schema_valid(dir / "o.sarif");
    EXPECT_EQ(count(read_file(dir / "o.html"), "class=\"alert "), size_t(held));
  }
}

TEST(SarifSinks, FatalErrorWritesTheLog) {
  scratch_directory dir;
  run_result r = report(dir, "fatal 0 \"stop\"\nerror 0 \"never\"\n",
                        {"-fdiagnostics-set-output=sarif:file=out.sarif"});
  EXPECT_EQ(r.status, 1);
  std::string log = read_file(dir / "out.sarif");
  EXPECT_NE(log.find("\"text\": \"stop\""), std::string::npos);
  EXPECT_EQ(log.find("never"), std::string::npos);
  expect_sarif_schema_valid(dir / "out.sarif");
}

TEST(SarifSinks, DumpShowsTheBuilderSettings) {
  scratch_directory dir;
  run_result r = report(
      dir, "dump\n",
      {"-fdiagnostics-set-output=sarif:file=o.sarif,version=2.2-prerelease,state-graphs=yes"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("sarif_file_sink: o.sarif\n", 0), 0u);
  const std::string builder = "  sarif_builder:\n"
                              "    serialization format:\n"
                              "      json\n"
                              "      m_formatted: true\n"
                              "    SARIF generation options:\n"
                              "      m_version: v2_2_prerelease_2024_08_08\n"
                              "      m_state_graph: true\n";
  ASSERT_GE(r.out.size(), builder.size());
  EXPECT_EQ(r.out.substr(r.out.size() - builder.size()), builder);
}

TEST(SarifSinks, EventIdsWithoutACodeFlowStayPlain) {
  scratch_directory dir;
  run_result r = report(dir, "error 0 \"from %@ to %@\" @0 @4\n",
                        {"-fdiagnostics-set-output=sarif:file=o.sarif"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(read_file(dir / "o.sarif").find("\"text\": \"from (1) to (5)\""), std::string::npos);
}

TEST(SarifSinks, BadScriptLinesAndOptions) {
  struct row {
    std::string script;
    std::vector<std::string> options;
    std::string err;
  };
  const row rows[] = {
      {"error 0 \"unterminated\n",
       {},
       "wox-probe: report: bad script line 'error 0 \"unterminated'\n"},
      {"range nowhere.c:1:1\n", {}, "wox-probe: report: bad script line 'range nowhere.c:1:1'\n"},
      {"end-group\n", {}, "wox-probe: report: bad script line 'end-group'\n"},
      {"", {"--bogus"}, "wox-probe: usage: wox-probe report [OPTION...] SCRIPT\n"},
  };
  for (const row &r : rows) {
    scratch_directory dir;
    run_result result = report(dir, r.script, r.options);
    EXPECT_EQ(result.status, 2) << r.script;
    EXPECT_EQ(result.err, r.err);
  }
}

TEST(SarifSinks, TheLogShowsReportsAndFlushes) {
  scratch_directory dir;
  run_result r = report(dir, "warning 0 w\n", {"-fdiagnostics-set-output=sarif:file=o.sarif"},
                        {"WOX_DIAGNOSTICS_LOG=" + (dir / "log.txt")});
  EXPECT_EQ(r.status, 0);
  std::string log = read_file(dir / "log.txt");
  EXPECT_NE(log.find("\n    diagnostics::sarif_sink::on_report_diagnostic\n"), std::string::npos);
  EXPECT_NE(log.find("\n  diagnostics::sarif_builder::flush_to_file\n"
                     "    diagnostics::sarif_builder::flush_to_object\n"),
            std::string::npos);
}

// A Unix-domain socket listening in DIR for the socket sink of one run,
// which connects, sends and ends before the test reads: what a run sends
// must fit in the socket's buffer. Every wait is bounded.
class socket_listener {
public:
  explicit socket_listener(const scratch_directory &dir) : m_path(dir / "s") {
    m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_GE(m_fd, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    EXPECT_LT(m_path.size(), sizeof addr.sun_path) << m_path;
    std::strncpy(addr.sun_path, m_path.c_str(), sizeof addr.sun_path - 1);
    EXPECT_EQ(bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0) << m_path;
    EXPECT_EQ(listen(m_fd, 1), 0);
  }
  ~socket_listener() { close(m_fd); }
  socket_listener(const socket_listener &) = delete;
  socket_listener &operator=(const socket_listener &) = delete;

  // The environment entry that points the socket sink here.
  std::string variable() const { return "EXPERIMENTAL_SARIF_SOCKET=" + m_path; }

  // All that the first connection sent, up to its end; empty when nobody
  // connected, and cut short after a minute of silence.
  std::string received() {
    pollfd listening = {m_fd, POLLIN, 0};
    if (poll(&listening, 1, 60000) != 1)
      return "";
    const int conn = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0)
      return "";
    std::string text;
    char buffer[4096];
    for (pollfd p = {conn, POLLIN, 0}; poll(&p, 1, 60000) == 1;) {
      const ssize_t n = read(conn, buffer, sizeof buffer);
      if (n <= 0)
        break;
      text.append(buffer, size_t(n));
    }
    close(conn);
    return text;
  }

private:
  std::string m_path;
  int m_fd = -1;
};

TEST(SarifSocket, NotificationsReachAListener) {
  scratch_directory dir;
  socket_listener listener(dir);
  run_result r =
      report(dir, "begin-group\nwarning 0 \"w\"\nnote 0 \"n\"\nend-group\nerror 0 \"e\"\n",
             {"--sarif-socket"}, {listener.variable()});
  EXPECT_EQ(r.status, 1);
  const std::string received = listener.received();
  const std::string first_body =
      "{\"jsonrpc\": \"2.0\", \"method\": \"OnSarifResult\", \"params\": {\"result\": "
      "{\"ruleId\": \"warning\", \"level\": \"warning\", \"message\": {\"text\": \"w\"}, "
      "\"locations\": [], \"relatedLocations\": [{\"message\": {\"text\": \"n\"}, "
      "\"properties\": {\"nestingLevel\": 0}, \"id\": 0}]}}}";
  const std::string second_body =
      "{\"jsonrpc\": \"2.0\", \"method\": \"OnSarifResult\", \"params\": {\"result\": "
      "{\"ruleId\": \"error\", \"level\": \"error\", \"message\": {\"text\": \"e\"}, "
      "\"locations\": []}}}";
  EXPECT_EQ(received, "Content-Length: " + std::to_string(first_body.size()) + "\n\n" + first_body +
                          "Content-Length: " + std::to_string(second_body.size()) + "\n\n" +
                          second_body);
}

// Each result the socket sink sends is valid on its own, like the file
// log of the same run: notes and diagrams repeated word for word, in the
// main file or an included one, with unlabelled ranges or without a
// location, are told apart by ids although the sink leaves the worklist
// that the file log drains undone. The sink, which never writes a log,
// ends cleanly however many files its results name.
TEST(SarifSocket, ResultsAreSchemaValid) {
  const std::string a_c = "file a.c \"int x;\\n\"\n";
  const std::string included = "file m.c \"#include \\\"h.h\\\"\\n\"\n"
                               "file h.h \"int y;\\n\" from m.c 1\n";
  const struct {
    std::string script;
    size_t results, ids;
    int status = 1;
  } rows[] = {
      {a_c +
           "begin-group\nerror a.c:1:1 \"e\"\nnote a.c:1:5 \"n\"\nnote a.c:1:5 \"n\"\nend-group\n",
       1, 2},
      {a_c + "begin-group\nwarning a.c:1:1 \"w\"\ndiagram \"ALT\" \"+-+\"\n"
             "diagram \"ALT\" \"+-+\"\nnote 0 \"n\"\nnote 0 \"n\"\nnote 0 \"n\"\nend-group\n",
       1, 5, 0},
      {included + "begin-group\nwarning h.h:1:5 \"w\"\nnote h.h:1:1 \"n\"\n"
                  "note h.h:1:1 \"n\"\nend-group\n",
       1, 2, 0},
      // Artifacts whose names meet in the builder's table.
      {"file a.c \"x\\n\"\nfile \"[x].c\" \"\"\nnote a.c:1:1 \"n\"\nnote \"[x].c:1:1\" \"n\"\n", 2,
       0, 0},
      {"file a.c \"x\\n\"\nfile \"[x].c\" \"\"\nfile b.c \"\"\nfile \"[y].c\" \"\"\n"
       "begin-group\nwarning a.c:1:1 \"w\"\nnote \"[x].c:1:1\" \"n\"\nnote b.c:1:1 \"n\"\n"
       "note \"[y].c:1:1\" \"n\"\nend-group\n",
       1, 3, 0},
      {a_c + "begin-group\nerror a.c:1:1 \"e\"\nrange a.c:1:1-3\nnote a.c:1:5 \"n\"\n"
             "range a.c:1:1-3\nnote a.c:1:5 \"n\"\nend-group\n",
       1, 2},
      {"begin-group\nwarning 0 \"w\"\nnote 1 \"n\"\nnote 1 \"n\"\nend-group\n"
       "begin-group\nwarning 0 \"w\"\nnote 0 \"n\"\nend-group\nerror 0 \"e\"\n",
       3, 3},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.script);
    scratch_directory dir;
    socket_listener listener(dir);
    const run_result r =
        report(dir, row.script, {"--sarif-socket", "-fdiagnostics-add-output=sarif:file=u.sarif"},
               {listener.variable()});
    EXPECT_EQ(r.status, row.status) << r.err;
    const std::string received = listener.received();
    const std::vector<std::string> results = socket_results(received);
    EXPECT_EQ(results.size(), row.results) << received;
    for (const std::string &result : results)
      expect_sarif_result_schema_valid(result);
    EXPECT_EQ(count(received, "\"id\": "), row.ids) << received;
    expect_sarif_schema_valid(dir / "u.sarif");
  }
}

TEST(SarifSocket, ConnectionFailures) {
  scratch_directory dir;
  std::string too_long = dir / std::string(120, 'x').c_str();
  struct row {
    std::string path;
    std::string err;
  };
  const row rows[] = {
      {dir / "nobody", "wox-probe: fatal error: unable to connect to '" + (dir / "nobody") +
                           "': No such file or directory\ncompilation terminated.\n"},
      {too_long, "wox-probe: fatal error: unable to connect to '" + too_long +
                     "': File name too long\ncompilation terminated.\n"},
  };
  for (const row &r : rows) {
    run_result result =
        report(dir, "", {"--sarif-socket"}, {"EXPERIMENTAL_SARIF_SOCKET=" + r.path});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, r.err);
  }
  // Without the variable no sink is made.
  run_result quiet =
      report(dir, "warning 0 w\n", {"--sarif-socket"}, {"EXPERIMENTAL_SARIF_SOCKET"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "wox-probe: warning: w\n");
}

} // namespace
