// SARIF logs of scripts at the edges of the location model, end to end
// through wox-probe report: results whose primary location names no file
// while their ranges do, logs written twice in one run, names the probe
// gives twice, columns on zero-width characters, and notes, graphs, labels,
// diagrams and plug-ins given twice. Every log is checked against the SARIF
// 2.1.0 schema, its "uniqueItems" included.
#include "../probe/probe-run.h"
#include "sarif-test-support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using probe_run::count;
using probe_run::read_file;
using probe_run::run_result;

run_result report(const scratch_directory &dir, const std::string &script,
                  std::vector<std::string> options) {
  return probe_run::run_report_in(dir, script, std::move(options));
}

// A formatted log on one line, as the compact writer would print it.
std::string one_line(const std::string &log) {
  std::string out;
  for (size_t i = 0; i < log.size(); i++) {
    if (log[i] != '\n') {
      out += log[i];
      continue;
    }
    while (i + 1 < log.size() && log[i + 1] == ' ')
      i++;
    if (i + 1 < log.size())
      out += ' ';
  }
  return out;
}

const std::vector<std::string> two_logs_and_a_page = {
    "-fdiagnostics-add-output=sarif:file=o1.sarif", "-fdiagnostics-add-output=sarif:file=o2.sarif",
    "-fdiagnostics-add-output=experimental-html:file=o.html"};

// The ranges of a result whose primary location is 0 or 1 (and with no
// current logical location) have nothing to relate to: they are left out,
// and both logs of the run are whole and alike.
TEST(SarifProbeSchema, RangesOfAResultWithoutALocation) {
  const std::string included = "file main.c \"#include \\\"a.h\\\"\\n\"\n"
                               "file a.h \"int y;\\n\" from main.c 1\n";
  const char *const scripts[] = {
      "range 0\nwarning 0 \"w\"\n",
      "range 1\nwarning 0 \"w\"\n",
      "range 1 \"x\"\nwarning 1 \"w\"\n",
      "range 0\nrange 1\nwarning 1 \"w\"\n",
      "file a.c \"x\\n\"\nrange a.c:1:1\nwarning 0 \"w\"\n",
      "file a.c \"x\\ny\\nzzzzzz\\n\"\nrange a.c:3:5-6\nwarning 1 \"w\"\n",
  };
  std::vector<std::string> rows(std::begin(scripts), std::end(scripts));
  rows.push_back(included + "range a.h:1:5\nwarning 1 \"w\"\n");
  rows.push_back(included + "range a.h:1:1-3\nrange main.c:1:1\nwarning 0 \"w\"\n");
  for (const std::string &script : rows) {
    SCOPED_TRACE(script);
    scratch_directory dir;
    run_result r = report(dir, script, two_logs_and_a_page);
    EXPECT_EQ(r.status, 0) << r.err;
    expect_sarif_schema_valid(dir / "o1.sarif");
    const std::string log = read_file(dir / "o1.sarif");
    EXPECT_EQ(timeless(log), timeless(read_file(dir / "o2.sarif")));
    EXPECT_NE(one_line(log).find("\"message\": {\"text\": \"w\"}, \"locations\": []}"),
              std::string::npos);
    EXPECT_EQ(log.find("relatedLocations"), std::string::npos);
  }
}

// An internal error is the same under SARIF 2.2, whose notifications keep
// their related locations and have them made at once.
TEST(SarifProbeSchema, RangesOfANotificationWithoutALocation) {
  for (const char *version : {"2.1", "2.2-prerelease"}) {
    SCOPED_TRACE(version);
    scratch_directory dir;
    run_result r =
        report(dir, "file a.c \"x\\n\"\nrange a.c:1:1\nice 0 \"boom\"\n",
               {std::string("-fdiagnostics-add-output=sarif:file=o.sarif,version=") + version});
    EXPECT_EQ(r.status, 4) << r.err;
    const std::string log = read_file(dir / "o.sarif");
    EXPECT_NE(one_line(log).find("\"toolExecutionNotifications\": [{\"locations\": [], "
                                 "\"message\": {\"text\": \"boom\"}"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("relatedLocations"), std::string::npos);
  }
}

// A later --main-input= changes nothing for outputs made before it.
TEST(SarifProbeSchema, MainInputNamesStayAsGiven) {
  scratch_directory dir;
  run_result r = report(dir, "",
                        {"--main-input=a.c", "-fdiagnostics-add-output=sarif:file=o.sarif",
                         "--main-input=b.c", "-fdiagnostics-add-output=sarif:file=o2.sarif"});
  EXPECT_EQ(r.status, 0) << r.err;
  expect_sarif_schema_valid(dir / "o.sarif");
  const std::string artifact = "\"artifacts\": [{\"location\": {\"uri\": \"%s\", \"uriBaseId\": "
                               "\"PWD\"}, \"roles\": [\"analysisTarget\"]}]";
  for (const auto &[file, name] : {std::pair{"o.sarif", "a.c"}, std::pair{"o2.sarif", "b.c"}}) {
    std::string expected = artifact;
    expected.replace(expected.find("%s"), 2, name);
    EXPECT_NE(one_line(read_file(dir / file)).find(expected), std::string::npos) << file;
  }
}

// Every region writer (results, annotations, related locations, code-flow
// locations, fix-it regions) counts columns from 1, also inside a
// zero-width character that starts the line.
TEST(SarifProbeSchema, ZeroWidthCharactersInEveryRegion) {
  scratch_directory dir;
  run_result r = report(dir,
                        "file q.c \"\\xe2\\x80\\x8bX=1;\\n\"\n"
                        "path p\n"
                        "thread p main\n"
                        "event p main q.c:1:3 0 \"ev\"\n"
                        "range q.c:1:3 \"label\"\n"
                        "range q.c:1:2-3\n"
                        "fixit-replace q.c:1:3 \"Y\"\n"
                        "warning q.c:1:3 \"w\"\n",
                        {"-fdiagnostics-add-output=sarif:file=o.sarif"});
  EXPECT_EQ(r.status, 0) << r.err;
  expect_sarif_schema_valid(dir / "o.sarif");
  const std::string log = one_line(read_file(dir / "o.sarif"));
  EXPECT_EQ(log.find("Column\": 0"), std::string::npos) << log;
  // The result, its annotation and its code-flow location.
  EXPECT_EQ(count(log, "\"region\": {\"startLine\": 1, \"startColumn\": 1, \"endColumn\": 2}"), 2u)
      << log;
  EXPECT_EQ(count(log, "\"annotations\": [{\"startLine\": 1, \"startColumn\": 1, \"endColumn\": 2"),
            1u);
  EXPECT_NE(log.find("\"deletedRegion\": {\"startLine\": 1, \"startColumn\": 1, \"endColumn\": 1}"),
            std::string::npos);
  // The related location of bytes 2 and 3.
  EXPECT_NE(log.find("\"region\": {\"startLine\": 1, \"startColumn\": 2, \"endColumn\": 2}"),
            std::string::npos);
}

// Arrays the schema wants unique: notes, diagrams and labels given twice,
// a graph reported twice (for the run, and for a result with nodes in an
// included file), and a plug-in named twice.
TEST(SarifProbeSchema, RepeatsStayUnique) {
  const std::string files = "file main.c \"#include \\\"a.h\\\"\\nint x;\\n\"\n"
                            "file a.h \"int y;\\n\" from main.c 1\n"
                            "graph G\n"
                            "node G n loc=a.h:1:5\n"
                            "node G m\n"
                            "edge G n m\n";
  struct row {
    const char *script;
    const char *counted;
    size_t count;
  };
  const row rows[] = {
      {"begin-group\nerror main.c:2:1 \"e\"\nnote main.c:2:5 \"n\"\nnote main.c:2:5 \"n\"\n"
       "end-group\n",
       "\"message\": {\"text\": \"n\"}", 2},
      {"begin-group\nerror main.c:2:1 \"e\"\ndiagram ALT ab\ndiagram ALT ab\nend-group\n",
       "\"text\": \"ALT\"", 2},
      {"global-graph G\nglobal-graph G\nwarning 0 \"w\"\n", "\"nodes\": ", 1},
      {"graphs G G\nwarning main.c:2:1 \"w\"\n", "\"nodes\": ", 1},
      {"range main.c:2:1-3 \"l\"\nrange main.c:2:1-3 \"l\"\nwarning main.c:2:1 \"w\"\n",
       "\"message\": {\"text\": \"l\"}", 1},
      {"tool t\nplugin p \"P\" 1\nplugin p \"P\" 1\nplugin q \"Q\" 1\nwarning 0 \"w\"\n",
       "\"fullName\": \"", 2},
  };
  for (const row &row : rows) {
    SCOPED_TRACE(row.script);
    scratch_directory dir;
    run_result r = report(dir, files + row.script, {"-fdiagnostics-add-output=sarif:file=o.sarif"});
    EXPECT_LE(r.status, 1) << r.err;
    expect_sarif_schema_valid(dir / "o.sarif");
    EXPECT_EQ(count(one_line(read_file(dir / "o.sarif")), row.counted), row.count);
  }
}

} // namespace
