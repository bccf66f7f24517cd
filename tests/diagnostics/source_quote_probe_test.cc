// "wox-probe diag" quoting real files end to end: text on standard error,
// HTML quotes on standard output, and the quoting settings of scripts.
#include "diag-probe-run.h"

#include <gtest/gtest.h>

namespace {

TEST(QuoteProbe, Scripts) {
  scratch_directory dir;
  const std::string path = dir.write("a.c", "foo = bar.field;\nint x;\n");
  const probe_file_case cases[] = {
      {"caret and label", "file @\nat 1:10 1:7 1:15\nlabel the label\nerror something\n",
       "@:1:10: error: something\n foo = bar.field;\n       ~~~^~~~~~\n          |\n"
       "          the label\n",
       ""},
      {"fix-its in script order",
       "file @\nat 1:11 1:11 1:15\nreplace 1:11 1:15 m_field\nremove 1:10 1:10\n"
       "insert-after 1:15 \\x21\nwarning fix\n",
       "@:1:11: warning: fix\n foo = bar.field;\n           ^~~~~\n          -m_field!\n", ""},
      {"line numbers, carets and a second range",
       "file @\nset line-numbers\nset carets AB^\nat 1:1 1:1 1:3\nrange caret 1:7 1:7 1:9\n"
       "note see\n",
       "@:1:1: note: see\n    1 | foo = bar.field;\n      | A~~   B~~\n", ""},
      {"quoting off, and no location", "file @\nset no-quote\nat 1:1\nerror quiet\nerror nowhere\n",
       "@:1:1: error: quiet\nwox-probe: error: nowhere\n", ""},
      {"escaped source", "file @\nat 1:1\nescape\nerror e\n",
       "@:1:1: error: e\n foo = bar.field;\n ^\n", ""},
      {"HTML on standard output",
       "file @\nat 2:5 2:5 2:5\nhighlight highlight-a\nquote-html\nquote-html\n", "",
       "<table class=\"locus\">\n  <tbody class=\"line-span\">\n"
       "    <tr><td class=\"left-margin\"> </td><td class=\"source\">int x;</td></tr>\n"
       "    <tr><td class=\"left-margin\"> </td><td class=\"annotation\">    "
       "<span class=\"highlight-a\">^</span></td></tr>\n  </tbody>\n</table>\n"},
  };
  check_probe_file_cases(cases, path, '@', {"-fdiagnostics-color=never"});
}

TEST(QuoteProbe, MalformedQuotingLines) {
  scratch_directory dir;
  const std::string path = dir.write("a.c", "x\n");
  for (const char *line : {"at 9:1", "at 1:x", "file /nonexistent/file", "range maybe 1:1",
                           "label without at", "set charset plaid"}) {
    const diag_run r = run_diag_script("file " + path + "\n" + line + "\n");
    EXPECT_EQ(r.status, 2) << line;
    EXPECT_NE(r.err.find("wox-probe"), std::string::npos) << line;
  }
}

} // namespace
