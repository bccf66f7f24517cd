// "wox-probe diag" quoting real files end to end: text on standard error,
// HTML quotes on standard output, and the quoting settings of scripts.
#include "diag-probe-run.h"

#include <gtest/gtest.h>

#include <cstring>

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
      {"escaping an all-ASCII line changes nothing", "file @\nat 1:1\nescape\nerror e\n",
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

// A mark on a character that takes no column (a combining breve on "b")
// goes on the character it attaches to, or in column 1 at a line's start;
// escaped, the mark takes the escape's columns. A line that needs escaping
// shows it.
TEST(QuoteProbe, MarksOnZeroWidthCharacters) {
  scratch_directory dir;
  const std::string path = dir.write("cm.c", "ab\xCC\x86"
                                             "c = 1;\n\xCC\x86x\n");
  const probe_file_case cases[] = {
      {"caret inside a range", "file @\nat 1:3 1:1 1:4\nwarning w\n",
       "@:1:3: warning: w\n ab\xCC\x86"
       "c = 1;\n ~^\n",
       ""},
      {"range starting on the mark", "file @\nat 1:3 1:3 1:4\nwarning w\n",
       "@:1:3: warning: w\n ab\xCC\x86"
       "c = 1;\n  ^\n",
       ""},
      {"caret alone", "file @\nat 1:3\nwarning w\n",
       "@:1:3: warning: w\n ab\xCC\x86"
       "c = 1;\n  ^\n",
       ""},
      {"at the start of a line", "file @\nat 2:1\nwarning w\n",
       "@:2:1: warning: w\n \xCC\x86x\n ^\n", ""},
      {"escaped source", "file @\nat 1:3\nescape\nerror e\n",
       "@:1:3: error: e\n ab<U+0306>c = 1;\n   ^~~~\n", ""},
  };
  check_probe_file_cases(cases, path, '@', {"-fdiagnostics-color=never"});
}

// A range on only a character that takes no column at a line's start
// finishes on the character's last byte; like the caret alone, it draws
// its caret in column 1. So does a range that goes on to the next
// character, which it marks with nothing more.
TEST(QuoteProbe, RangeOnAZeroWidthCharacterAtALineStart) {
  scratch_directory dir;
  const struct {
    const char *name, *bytes;
  } marks[] = {
      {"zero-width space", "\xE2\x80\x8B"},
      {"combining acute accent", "\xCC\x81"},
      {"zero-width joiner", "\xE2\x80\x8D"},
  };
  for (const auto &mark : marks) {
    const std::string line = std::string(mark.bytes) + "X = 1;";
    const std::string path = dir.write("z.c", line + "\n");
    const std::string last = std::to_string(std::strlen(mark.bytes));
    const std::string next = std::to_string(std::strlen(mark.bytes) + 1);
    const std::string quote = "@:1:1: warning: w\n " + line + "\n ^\n";
    const probe_file_case cases[] = {
        {"range on the character", "file @\nat 1:1 1:1 1:" + last + "\nwarning w\n", quote, ""},
        {"caret alone", "file @\nat 1:1\nwarning w\n", quote, ""},
        {"range on to the next character", "file @\nat 1:1 1:1 1:" + next + "\nwarning w\n", quote,
         ""},
    };
    SCOPED_TRACE(mark.name);
    check_probe_file_cases(cases, path, '@', {"-fdiagnostics-color=never"});
  }
}

// Fix-it lines scroll with a wide source line: what lies left of the first
// visible column is cut, and a line left empty is not printed.
TEST(QuoteProbe, FixitsUnderHorizontalScroll) {
  scratch_directory dir;
  const std::string line = std::string(50, 'a') + " = " + std::string(50, 'b') + ";";
  const std::string path = dir.write("wide.c", line + "\n");
  const std::string visible = " " + line.substr(61) + "\n" + std::string(29, ' ') + "^\n";
  const probe_file_case cases[] = {
      {"replacement left of the view",
       "file @\nset width 40\nat 1:90\nreplace 1:2 1:4 XX\nwarning msg\n",
       "@:1:90: warning: msg\n" + visible, ""},
      {"replacement cut by the view, and an insertion inside it",
       "file @\nset width 40\nat 1:90\nreplace 1:60 1:62 XX\ninsert-before 1:95 YY\nwarning msg\n",
       "@:1:90: warning: msg\n" + visible + " -\n" + std::string(34, ' ') + "YY\n", ""},
      {"no scroll", "file @\nat 1:2\nreplace 1:2 1:4 XX\nwarning msg\n",
       "@:1:2: warning: msg\n " + line + "\n  ^\n  ---\n  XX\n", ""},
  };
  check_probe_file_cases(cases, path, '@', {"-fdiagnostics-color=never"});
}

TEST(QuoteProbe, MalformedQuotingLines) {
  scratch_directory dir;
  dir.write("a.c", "x\n");
  // By its bare name: a path under TMPDIR may hold blanks, which would make
  // the first line the malformed one.
  const working_folder_change in_folder(dir.path().string());
  // Margins and widths are bounded as the options bound them.
  for (const char *line :
       {"at 9:1", "at 1:x", "file /nonexistent/file", "range maybe 1:1", "label without at",
        "set charset plaid", "set margin 101", "set margin 2147483647", "set margin -1",
        "set margin 6x", "set width -1", "set width 2147483648"}) {
    const diag_run r = run_diag_script("file a.c\n" + std::string(line) + "\n");
    EXPECT_EQ(r.status, 2) << line;
    EXPECT_NE(r.err.find("wox-probe"), std::string::npos) << line;
  }
}

} // namespace
