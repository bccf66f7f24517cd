// HTML reports end to end through wox-probe report: files named after the
// base or by the "file" key, failures to open and to write, buffers and
// dumps, execution paths with their event spans and state diagrams, graph
// sections drawn by "dot" (and by a stand-in that fails), and a report
// with everything on. Every report must be well-formed XML.
#include "../probe/probe-run.h"
#include "../shell-quote.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using probe_run::count;
using probe_run::read_file;
using probe_run::run_report_in;
using probe_run::run_result;

// The report at PATH, which must be well-formed XML.
std::string well_formed_report(const std::string &path) {
  const std::string command = "xmllint --noout --nonet " + shell_quoted(path);
  EXPECT_EQ(std::system(command.c_str()), 0) << path;
  return read_file(path);
}

// The text of the focus_ids script.
std::string focus_ids(const std::string &html) {
  const size_t start = html.find("focus_ids = ");
  return start == std::string::npos ? "" : html.substr(start, html.find(";\n", start) - start);
}

TEST(HtmlSinks, FilesNamedAfterTheBase) {
  scratch_directory dir;
  run_result r = run_report_in(dir, "warning 0 \"w\"\n",
                               {"--base=foo.c", "-fdiagnostics-add-output=experimental-html"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string html = well_formed_report(dir / "foo.c.html");
  EXPECT_NE(html.find("<strong>warning: </strong> w</div>"), std::string::npos);
  EXPECT_EQ(focus_ids(html), "focus_ids = [\"wox-diag-0-message\"]");

  r = run_report_in(
      dir, "error 0 \"e\"\n",
      {"--main-input=main.c", "-fdiagnostics-add-output=experimental-html:file=x.html"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(well_formed_report(dir / "x.html").find("<title>main.c</title>"), std::string::npos);
}

// The report is written before the engine's exit, and the internal error
// is an alert like an error.
TEST(HtmlSinks, InternalErrorWritesTheReport) {
  scratch_directory dir;
  run_result r = run_report_in(dir, "ice 0 \"it broke\"\n",
                               {"-fdiagnostics-add-output=experimental-html:file=ice.html"});
  EXPECT_EQ(r.status, 4);
  EXPECT_NE(r.err.find("\nInternal compiler error:\n"), std::string::npos) << r.err;
  EXPECT_NE(
      well_formed_report(dir / "ice.html")
          .find("<div class=\"alert alert-danger\" id=\"wox-diag-0\">\n"
                "        <span class=\"pficon pficon-error-circle-o\"> </span>\n"
                "        <div class=\"wox-message\" id=\"wox-diag-0-message\"><strong>internal "
                "compiler error: </strong> it broke</div>\n"),
      std::string::npos);
}

TEST(HtmlSinks, OpenAndWriteFailures) {
  struct row {
    std::vector<std::string> options;
    std::string err;
  };
  const row rows[] = {
      {{"-fdiagnostics-add-output=experimental-html"},
       "wox-probe: error: '-fdiagnostics-add-output=experimental-html': missing required key "
       "'file' for format 'experimental-html'; try "
       "'-fdiagnostics-add-output=experimental-html:file=FILENAME'\n"},
      {{"--base=missing/out", "-fdiagnostics-add-output=experimental-html"},
       "wox-probe: error: unable to open 'missing/out.html' for HTML output: No such file or "
       "directory\n"},
      {{"-fdiagnostics-add-output=experimental-html:file=missing/x.html"},
       "wox-probe: error: unable to open 'missing/x.html': No such file or directory\n"},
      {{"-fdiagnostics-add-output=experimental-html:css=maybe,file=x.html"},
       "wox-probe: error: '-fdiagnostics-add-output=experimental-html:css=maybe,file=x.html': "
       "unexpected value 'maybe' for key 'css'; expected 'yes' or 'no'\n"},
      // A report that did not reach its file must not pass for success.
      {{"-fdiagnostics-add-output=experimental-html:file=/dev/full,css=no,javascript=no"},
       "wox-probe: error: unable to write '/dev/full': No space left on device\n"},
  };
  for (const row &row : rows) {
    scratch_directory dir;
    run_result r = run_report_in(dir, "set source-printing\n", row.options);
    SCOPED_TRACE(row.err);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, row.err);
  }
  // A report larger than the stream's buffer fails while it is written;
  // the reason shown is that write's, not a stand-in.
  for (const char *format : {"experimental-html", "sarif"}) {
    scratch_directory dir;
    run_result r = run_report_in(
        dir, "", {std::string("-fdiagnostics-add-output=") + format + ":file=/dev/full"});
    SCOPED_TRACE(format);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "wox-probe: error: unable to write '/dev/full': No space left on device\n");
  }
}

// Buffered diagnostics reach the list, as alerts, only when flushed; a
// cleared one never appears but its id stays in the focus list.
TEST(HtmlSinks, BuffersFlushedAndCleared) {
  scratch_directory dir;
  run_result r = run_report_in(dir,
                               "buffer b\n"
                               "set-buffer b\n"
                               "begin-group\n"
                               "note 0 \"kept\"\n"
                               "end-group\n"
                               "set-buffer none\n"
                               "buffer c\n"
                               "set-buffer c\n"
                               "error 0 \"dropped\"\n"
                               "warning 0 \"dropped too\"\n"
                               "dump-buffer c\n"
                               "set-buffer none\n"
                               "warning 0 \"direct\"\n"
                               "clear c\n"
                               "flush b\n"
                               "dump\n",
                               {"-fdiagnostics-add-output=experimental-html:file=out.html"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string html = well_formed_report(dir / "out.html");
  EXPECT_EQ(html.find("dropped"), std::string::npos);
  const size_t direct = html.find("<div class=\"alert alert-warning\" id=\"wox-diag-3\">");
  const size_t kept = html.find("      <div class=\"alert alert-info\" id=\"wox-diag-0\">");
  EXPECT_NE(direct, std::string::npos);
  EXPECT_GT(kept, direct);
  EXPECT_EQ(focus_ids(html), "focus_ids = [\"wox-diag-0-message\",\n"
                             " \"wox-diag-1-message\",\n"
                             " \"wox-diag-2-message\",\n"
                             " \"wox-diag-3-message\"]");
  EXPECT_NE(r.out.find("  html_sink_buffer:\n"
                       "    result[0]:\n"
                       "<div class=\"alert alert-danger\" id=\"wox-diag-1\">\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\n\n    result[1]:\n<div class=\"alert alert-warning\" id=\"wox-diag-2\">"),
            std::string::npos);
  EXPECT_NE(r.out.find("html_file_sink: out.html\n"), std::string::npos);
  EXPECT_NE(r.out.find("  html_builder:\n"
                       "    HTML generation options:\n"
                       "      m_css: true\n"
                       "      m_javascript: true\n"
                       "      m_show_state_diagrams: false\n"
                       "      m_show_graph_sarif: false\n"
                       "      m_show_graph_dot_src: false\n"),
            std::string::npos);
}

// A three-event path whose first event has a state graph, then a second
// diagnostic; GRAPH_LINES add graph lines of the caller's.
std::string path_script(const std::string &graph_lines = "") {
  return "set source-printing\n"
         "set labels\n"
         "file main.c \"int x = {1};\\nint y;\\n\"\n"
         "logical fn 1 f f\n"
         "current-logical fn\n"
         "graph S \"state of x\"\n"
         "node S x label=\"x: 1\"\n" +
         graph_lines +
         "path P\n"
         "thread P main\n"
         "event P main main.c:1:1 0 fn=fn state=S \"allocated; freed at @2\"\n"
         "event P main main.c:2:1 0 fn=fn \"then here\"\n"
         "event P main main.c:1:5 0 fn=fn \"freed after @0\"\n"
         "fixit-replace main.c:1:1-3 long\n"
         "begin-group\n"
         "warning main.c:1:5 \"use after free of %qs\" x\n"
         "nesting 1\n"
         "note main.c:2:1 \"declared here\"\n"
         "end-group\n"
         "error main.c:2:5 \"second\"\n";
}

TEST(HtmlSinks, PathEventSpansAndStateDiagrams) {
  for (const bool state_diagrams : {false, true}) {
    SCOPED_TRACE(state_diagrams ? "state diagrams" : "no state diagrams");
    scratch_directory dir;
    run_result r =
        run_report_in(dir, path_script(),
                      {std::string("-fdiagnostics-add-output=experimental-html:file=out.html,"
                                   "show-state-diagrams=") +
                       (state_diagrams ? "yes" : "no")});
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string html = well_formed_report(dir / "out.html");
    EXPECT_NE(html.find("<label>Execution path with 3 events</label>"), std::string::npos);
    // Spans named by their events, whatever the order the quotes print
    // their labels in.
    EXPECT_NE(html.find("<span class=\"event\" id=\"wox-diag-0-event-0\">(1) allocated; freed at "
                        "(3)"),
              std::string::npos);
    EXPECT_NE(html.find("<span class=\"event\" id=\"wox-diag-0-event-1\">(2) then here</span>"),
              std::string::npos);
    EXPECT_NE(html.find("<span class=\"event\" id=\"wox-diag-0-event-2\">(3) freed after "
                        "(1)</span>"),
              std::string::npos);
    // In the order the spans were made: the quote of line 1 prints the
    // label of event 2 (column 5) above that of event 0 (column 1).
    EXPECT_EQ(focus_ids(html), "focus_ids = [\"wox-diag-0-message\",\n"
                               " \"wox-diag-0-event-2\",\n"
                               " \"wox-diag-0-event-0\",\n"
                               " \"wox-diag-0-event-1\",\n"
                               " \"wox-diag-1-message\",\n"
                               " \"wox-diag-2-message\"]");
    const std::string diagram = "<div class=\"state-diagram\" id=\"wox-diag-0-event-0-state-"
                                "diagram\" style=\"position: absolute; z-index: 1; visibility: "
                                "hidden;\"><div><!-- Generated by graphviz";
    EXPECT_EQ(count(html, "class=\"state-diagram\""), state_diagrams ? 1u : 0u);
    if (state_diagrams)
      EXPECT_NE(html.find(diagram), std::string::npos) << html;
    EXPECT_NE(html.find("<div id=\"suggested-fix\">\n"
                        "          <label>Suggested fix</label>\n"
                        "          <pre class=\"wox-generated-patch\">--- main.c\n"
                        "+++ main.c\n"
                        "@@ -1,2 +1,2 @@\n"
                        "-int x = {1};\n"
                        "+long x = {1};\n"
                        " int y;\n"
                        "</pre>\n"),
              std::string::npos);
    EXPECT_NE(html.find("<div id=\"logical-location\"><span>Function </span><span "
                        "class=\"wox-quoted-text\">f</span></div>"),
              std::string::npos);
  }
}

// A file holding a NUL byte still gets its suggested fix, the NUL shown as
// its control picture, on a line of context and on a changed line, and
// everything after it kept.
TEST(HtmlSinks, SuggestedFixOfAFileHoldingNul) {
  scratch_directory dir;
  run_result r = run_report_in(dir,
                               "file n.c \"int a;\\nchar s[] = \\\"x\\x00y\\\";\\n\"\n"
                               "fixit-replace n.c:1:1-1:3 \"long\"\n"
                               "warning n.c:1:1 \"w1\"\n"
                               "fixit-replace n.c:2:15-2:15 \"z\"\n"
                               "warning n.c:2:15 \"w2\"\n",
                               {"-fdiagnostics-add-output=experimental-html:file=n.html"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string html = well_formed_report(dir / "n.html");
  const std::string fix = "<div id=\"suggested-fix\">\n"
                          "          <label>Suggested fix</label>\n"
                          "          <pre class=\"wox-generated-patch\">--- n.c\n"
                          "+++ n.c\n"
                          "@@ -1,2 +1,2 @@\n";
  EXPECT_NE(html.find(fix + "-int a;\n"
                            "+long a;\n"
                            " char s[] = &quot;x&#x2400;y&quot;;\n"
                            "</pre>\n"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find(fix + " int a;\n"
                            "-char s[] = &quot;x&#x2400;y&quot;;\n"
                            "+char s[] = &quot;x&#x2400;z&quot;;\n"
                            "</pre>\n"),
            std::string::npos)
      << html;
}

const char graph_lines[] = "logical ns 4 ns ns\n"
                           "logical other 4 other other\n"
                           "graph R \"result <graph>\"\n"
                           "node R a label=\"a & b\"\n"
                           "node R b\n"
                           "edge R a b\n"
                           "global-graph R\n"
                           "logical-graph ns R\n"
                           "logical-graph other S\n"
                           "logical-graph ns S\n"
                           "graphs R\n";

TEST(HtmlSinks, GraphSectionsDrawnByDot) {
  scratch_directory dir;
  run_result r = run_report_in(dir, path_script(graph_lines),
                               {"-fdiagnostics-add-output=experimental-html:file=out.html,"
                                "show-graph-sarif=yes,show-graph-dot-src=yes"});
  EXPECT_EQ(r.status, 1) << r.err;
  const std::string html = well_formed_report(dir / "out.html");
  // One section in the diagnostic, one global, three under two logical
  // locations.
  EXPECT_EQ(count(html, "<div class=\"wox-directed-graph\">"), 5u);
  EXPECT_EQ(count(html, "<div class=\"wox-logical-location\">"), 2u);
  const size_t section = html.find("<div class=\"wox-directed-graph\">");
  const size_t sarif = html.find("<pre class=\"source\">{&quot;nodes&quot;", section);
  const size_t dot = html.find("<pre class=\"source\">digraph {", section);
  const size_t heading = html.find("<h2>result &lt;graph&gt;</h2>", section);
  const size_t svg = html.find("<!-- Generated by graphviz", section);
  EXPECT_LT(section, sarif);
  EXPECT_LT(sarif, dot);
  EXPECT_LT(dot, heading);
  EXPECT_LT(heading, svg);
  EXPECT_LT(svg, html.find("<div id=\"suggested-fix\">"));
  // The global section follows the list, then the logical locations'
  // divs in the order of their first graph.
  const size_t list_end = html.find("    </div>\n    <div class=\"wox-directed-graph\">");
  EXPECT_NE(list_end, std::string::npos);
  const size_t ns = html.find("<div class=\"wox-logical-location\">", list_end);
  const size_t other = html.find("<div class=\"wox-logical-location\">", ns + 1);
  EXPECT_EQ(count(html.substr(ns, other - ns), "<h2>"), 2u);
  EXPECT_EQ(count(html.substr(other), "<h2>state of x</h2>"), 1u);
}

// With a "dot" that fails, sections leave no trace, not even their
// sources, but each logical location keeps its div.
TEST(HtmlSinks, GraphSectionsWithoutDot) {
  scratch_directory dir;
  dir.write("bin/dot", "#!/bin/sh\nexit 1\n");
  ASSERT_EQ(chmod((dir / "bin/dot").c_str(), 0755), 0);
  run_result r =
      run_report_in(dir, path_script(graph_lines),
                    {"-fdiagnostics-add-output=experimental-html:file=out.html,"
                     "show-graph-sarif=yes,show-graph-dot-src=yes,show-state-diagrams=yes"},
                    {"PATH=" + dir / "bin"});
  EXPECT_EQ(r.status, 1) << r.err;
  const std::string html = well_formed_report(dir / "out.html");
  EXPECT_EQ(count(html, "wox-directed-graph"), 0u);
  EXPECT_EQ(count(html, "<h2>"), 0u);
  EXPECT_NE(html.find("    <div class=\"wox-logical-location\"/>\n"
                      "    <div class=\"wox-logical-location\"/>\n"
                      "  </body>\n"),
            std::string::npos)
      << html;
  // The state diagram stays, with its sources and without a picture.
  EXPECT_NE(html.find("-state-diagram\" style=\"position: absolute; z-index: 1; visibility: "
                      "hidden;\"><div><pre class=\"source\">{"),
            std::string::npos);
  EXPECT_EQ(count(html, "Generated by graphviz"), 0u);
}

// A report with everything on: CSS, script, state diagrams, both graph
// sources, metadata, an option, a fix and a logical location.
TEST(HtmlSinks, EverythingOnIsWellFormed) {
  scratch_directory dir;
  run_result r =
      run_report_in(dir,
                    "option 5 -Wfoo https://example.com/W?a=1&b=2\n"
                    "opt 5\n"
                    "cwe 415\n"
                    "rule \"MISC <42>\" https://example.com/r?x=1&y=2\n" +
                        path_script(graph_lines),
                    {"--main-input=main.c",
                     "-fdiagnostics-add-output=experimental-html:file=all.html,"
                     "show-state-diagrams=yes,show-graph-sarif=yes,show-graph-dot-src=yes"});
  EXPECT_EQ(r.status, 1) << r.err;
  const std::string html = well_formed_report(dir / "all.html");
  EXPECT_NE(html.find("<span class=\"wox-option\">[<a "
                      "href=\"https://example.com/W?a=1&amp;b=2\">-Wfoo</a>]</span>"),
            std::string::npos);
  EXPECT_NE(html.find("[<a href=\"https://example.com/r?x=1&amp;y=2\">MISC &lt;42&gt;</a>]"),
            std::string::npos);
  EXPECT_EQ(count(html, "<script>"), 2u);
  EXPECT_EQ(count(html, "<link rel=\"stylesheet\""), 2u);
  EXPECT_EQ(count(html, "<li nesting-level=\"1\">"), 1u);
  EXPECT_EQ(count(html, "class=\"state-diagram\""), 1u);
  EXPECT_EQ(count(html, "<div id=\"suggested-fix\">"), 1u);
  // The global graph, drawn, right after the list.
  EXPECT_NE(html.find("    </div>\n"
                      "    <div class=\"wox-directed-graph\">\n"
                      "      <pre class=\"source\">"),
            std::string::npos);
}

// Hostile graph texts in each of the four places a graph's text reaches
// "dot": the report stays well-formed XML and keeps its picture, and "dot"
// has nothing to say about the text it was given.
TEST(HtmlSinks, GraphTextsKeepTheReportWellFormed) {
  const std::string texts[] = {
      "x\\x01y",           // a control character
      "x\\x1b[0m",         // an escape sequence
      "x\\xef\\xbf\\xbey", // U+FFFE
      "x\\xff\\xc3(y",     // bytes that are not UTF-8
      "x&#1;y",            // a reference that "dot" decodes to a control
      "x&#xFFFE;y",        // and to U+FFFE
      "x\\\\001y",         // a backslash and digits, kept as they are
      // Entity-like texts that "dot" copies into titles and comments: XML
      // defines none of these without a document type.
      "a&nbsp;b",
      "&foo;",
      "&#X41;",
      "&#;",
      "a & b",
      // A reference to a surrogate, which "dot" would decode and complain
      // about.
      "x&#xD800;y",
      // Longer than "dot" reads in one quoted string.
      std::string(20000, 'w'),
  };
  for (const std::string &text : texts) {
    for (const char *place : {"label", "id", "edge", "description"}) {
      const std::string t = std::string("\"") + text + "\"";
      const std::string place_s = place;
      const std::string script =
          std::string("graph G") + (place_s == "description" ? " " + t : "") + "\n" + "node G " +
          (place_s == "id" ? t : "a") + (place_s == "label" ? " label=" + t : "") +
          "\nnode G b\nedge G " + (place_s == "id" ? t : "a") + " b" +
          (place_s == "edge" ? " label=" + t : "") + "\nglobal-graph G\nerror 0 \"e\"\n";
      SCOPED_TRACE(std::string(place) + ": " + text.substr(0, 40));
      scratch_directory dir;
      run_result r = run_report_in(
          dir, script, {"-fdiagnostics-add-output=experimental-html:file=g.html,css=no"});
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "wox-probe: error: e\n");
      const std::string html = well_formed_report(dir / "g.html");
      EXPECT_EQ(count(html, "<!-- Generated by graphviz"), 1u);
    }
  }
}

TEST(HtmlSinks, TheLogShowsReportsAndTheWrite) {
  scratch_directory dir;
  run_result r = run_report_in(dir, "warning 0 w\n",
                               {"-fdiagnostics-set-output=experimental-html:file=o.html"},
                               {"WOX_DIAGNOSTICS_LOG=" + (dir / "log.txt")});
  EXPECT_EQ(r.status, 0);
  const std::string log = read_file(dir / "log.txt");
  EXPECT_NE(log.find("\n    diagnostics::html_sink::on_report_diagnostic\n"), std::string::npos);
  const std::string last = "\n  diagnostics::html_builder::flush_to_file\n";
  EXPECT_EQ(log.substr(log.size() - last.size()), last);
}

} // namespace
