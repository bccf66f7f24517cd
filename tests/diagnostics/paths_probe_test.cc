// "wox-probe diag" with fix-it change sets and execution paths end to end:
// patches and new content on standard output, paths through the text sink
// on standard error, HTML paths on standard output.
#include "diag-probe-run.h"

#include <gtest/gtest.h>

namespace {

// Start and stop sequences as the terminal receives them. The argument has to be a string literal
// so that it joins the pieces around it.
#define SGR(x) "\33[" x "m\33[K"
#define STOP "\33[m\33[K"

// A change set must be asked for before the edits: the case that leaves this header out gets
// "invalid change set". Source quoting is off so that each diagnostic is a single line on standard
// error.
const char header[] = "file $\nset no-quote\nset change-set\n";

TEST(PathsProbe, ChangeSets) {
  scratch_directory dir;
  const std::string path = dir.write("a.c", "int a;\nint b = foo (a);\nint c;\n");
  const probe_file_case cases[] = {
      {"patch and content",
       std::string(header) + "at 2:9\nreplace 2:9 2:11 bar\nerror rename\npatch\ncontent $\n",
       "$:2:9: error: rename\n",
       "--- $\n+++ $\n@@ -1,3 +1,3 @@\n int a;\n-int b = foo (a);\n+int b = bar (a);\n"
       " int c;\nint a;\nint b = bar (a);\nint c;\n"},
      {"patch in colour",
       std::string(header) + "at 1:1\ninsert-before 1:1 \\n\nwarning blank\npatch color\n",
       "$:1:1: warning: blank\n",
       SGR("01") "--- $\n+++ $\n" STOP SGR("36") "@@ -1,3 +1,4 @@\n" STOP SGR("31")
           STOP SGR("32") "+\n int a;\n" STOP " int b = foo (a);\n int c;\n"},
      {"invalid change set",
       std::string(header) + "at 1:1\ninsert-before 1:99 x\nerror far\npatch\ncontent $\n",
       "$:1:1: error: far\n", "invalid change set\nno content\n"},
      {"no change set", "file $\npatch\ncontent $\n", "", "invalid change set\nno content\n"},
  };
  check_probe_file_cases(cases, path, '$', {});
}

// A NUL byte in a changed file is kept, in the patch and in the content,
// with everything after it.
TEST(PathsProbe, ChangeSetsKeepNulBytes) {
  using namespace std::string_literals;
  scratch_directory dir;
  // The s suffix keeps the literal's full length; a string made from a plain character pointer
  // would stop at the NUL.
  const std::string path = dir.write("nul.c", "int a;\nchar s[] = \"x\0y\";\nint b;\n"s);
  // The edits come from two separate diagnostics and add up in one change set. The space after
  // "static" belongs to the inserted text.
  const std::string edits = std::string(header) + "at 1:1\nreplace 1:1 1:3 long\nwarning w\n"
                                                  "at 2:1\ninsert-before 2:1 static \nwarning w\n";
  // The changed lines are adjacent, so both deletions come first and both additions after them.
  // The suffix on the last piece applies to the whole joined literal, so the NULs survive here
  // too.
  const std::string diff = "@@ -1,3 +1,3 @@\n-int a;\n-char s[] = \"x\0y\";\n+long a;\n"
                           "+static char s[] = \"x\0y\";\n int b;\n"s;
  const std::string warnings = "$:1:1: warning: w\n$:2:1: warning: w\n";
  const probe_file_case cases[] = {
      {"patch and content", edits + "patch\ncontent $\n", warnings,
       "--- $\n+++ $\n" + diff + "long a;\nstatic char s[] = \"x\0y\";\nint b;\n"s},
      {"patch in colour", edits + "patch color\n", warnings,
       SGR("01") "--- $\n+++ $\n" STOP SGR("36") "@@ -1,3 +1,3 @@\n" STOP
           SGR("31") "-int a;\n-char s[] = \"x\0y\";\n" STOP SGR(
               "32") "+long a;\n+static char s[] = \"x\0y\";\n" STOP " int b;\n"s},
  };
  check_probe_file_cases(cases, path, '$', {});
}

// Pins the quote marks, the charset and the depth display, so the expected text does not depend on
// the surroundings.
const char path_header[] = "file $\nset quotes ` '\nset charset ascii\nset path-depths\n";

// An event line holds location, depth, function, thread, a flag and the text. A dash stands for no
// location, no function or no flag, and a star for a function that has no name.
TEST(PathsProbe, Paths) {
  scratch_directory dir;
  const std::string path = dir.write("a.c", "int a;\nint b = foo (a);\nint c;\n");
  // Separate format turns each event into a note, and a nameless function prints only its depth.
  // Loose summaries join unknown locations and strict ones do not; numbering restarts at 1 after a
  // summary, so each one uses up the events before it. In the edge case the linked events share a
  // line, which splits them into two quotes, and the link is drawn out of the first and into the
  // second.
  const probe_file_case cases[] = {
      {"separate events, a function without a name",
       std::string(path_header) + "set no-quote\nset path-format separate\n"
                                  "event 2:5 2 foo main - first %<free%>\n"
                                  "event - 1 - main - second\nevent - 3 * main - third\n"
                                  "warning w\n",
       "wox-probe: warning: w\n$:2:5: note: (1) first `free' (fndecl `foo', depth 2)\n"
       "wox-probe: note: (2) second (depth 1)\nwox-probe: note: (3) third (depth 3)\n",
       ""},
      {"no path format", "file $\nset path-format none\nevent - 0 foo main - x\nerror e\n",
       "wox-probe: error: e\n", ""},
      {"inline events after a diagnostic",
       std::string(path_header) + "set path-format inline\n"
                                  "event 2:5 0 foo main link from %<here%>\n"
                                  "event 2:9 1 bar main - to here\nnote n\n",
       "wox-probe: note: n\n"
       "  `foo': event 1 (depth 0)\n"
       "    |\n"
       "    |$:2:5:\n"
       "    | int b = foo (a);\n"
       "    |     ^\n"
       "    |     |\n"
       "    |     (1) from `here'\n"
       "    |\n"
       "    +--> `bar': event 2 (depth 1)\n"
       "           |\n"
       "           | int b = foo (a);\n"
       "           |         ^\n"
       "           |         |\n"
       "           |         (2) to here\n"
       "           |\n",
       ""},
      {"summaries loose and strict",
       std::string(path_header) + "event - 0 foo main - entering %<foo%>\n"
                                  "event - 0 foo main - again\npath-summary loose\n"
                                  "event - 0 foo main - entering %<foo%>\n"
                                  "event - 0 foo main - again\npath-summary strict\n",
       "  `foo': events 1-2 (depth 0)\n (1): entering `foo'\n (2): again\n"
       "  `foo': event 1 (depth 0)\n (1): entering `foo'\n"
       "  `foo': event 2 (depth 0)\n (2): again\n",
       ""},
      {"an edge carried from one quote into the next",
       "file $\nset charset ascii\nset event-links\n"
       "event 2:1 0 - main link from here...\nevent 2:10 0 - main - ...to here\n"
       "path-summary strict\n",
       "  event 1\n$:2:1:\n int b = foo (a);\n ^\n |\n (1) from here... ->-+\n"
       "                     |\n"
       "  event 2\n"
       "                     |\n"
       "+--------------------+\n"
       "|int b = foo (a);\n"
       "|         ^\n"
       "|         |\n"
       "+-------->(2) ...to here\n",
       ""},
      {"danger under emoji",
       "file $\nset charset emoji\nevent 2:5 0 - main danger bang\n"
       "path-summary strict\n",
       "  event 1\n$:2:5:\n int b = foo (a);\n     ^\n     |\n     (1) \u26a0\ufe0f  bang\n", ""},
      {"HTML", "file $\nevent - 0 - main - one\npath-html\n", "",
       "<div class=\"event-ranges\">\n"
       "  <table class=\"event-range-with-margin\">\n"
       "    <tr>\n"
       "      <td class=\"event-range\">\n"
       "        <div class=\"events-hdr\"><span class=\"event-ids\">event 1</span></div>\n"
       "        <p>\n"
       "          <span class=\"event-id\">\n"
       "             (1): \n"
       "          </span>\n"
       "          <span class=\"event-text\">\n"
       "            one\n"
       "          </span>\n"
       "        </p>\n"
       "      </td>\n"
       "    </tr>\n"
       "  </table>\n"
       "</div>\n"},
  };
  // Colour is switched off on the command line, so the expected text needs no escape sequences.
  check_probe_file_cases(cases, path, '$', {"-fdiagnostics-color=never"});
}

// A path's client-data hooks belong to the context, which deletes them
// when it finishes: at a fatal error, at the error limit, or with
// -Wfatal-errors; nothing deletes them a second time at exit.
TEST(PathsProbe, PathHooksEndWithTheContext) {
  // The first three scripts each reach a different early end and exit with status 1; in the
  // second, "error two" never appears because the limit of 1 was already hit. All of them add an
  // event first, so that the context has path hooks to delete.
  const struct {
    const char *script;
    int status;
    const char *err;
  } rows[] = {
      {"event - 0 f T0 - ev\nfatal boom\n", 1,
       "wox-probe: fatal error: boom\ncompilation terminated.\n"},
      {"set max-errors 1\nevent - 0 f T0 - ev\nerror boom\nerror two\n", 1,
       "wox-probe: error: boom\ncompilation terminated due to -fmax-errors=1.\n"},
      {"set fatal-errors\nevent - 0 f T0 - ev\nerror boom\n", 1,
       "wox-probe: error: boom\ncompilation terminated due to -Wfatal-errors.\n"},
      // A run that ends normally leaves them with the context.
      {"event - 0 f T0 - ev\nwarning w\n", 0, "wox-probe: warning: w\n"},
  };
  for (const auto &row : rows) {
    const diag_run r = run_diag_script(row.script, {}, {"-fdiagnostics-color=never"});
    // Checked apart from the status, because a second deletion would more likely crash the process
    // than change its exit code.
    EXPECT_TRUE(r.exited) << row.script;
    EXPECT_EQ(r.status, row.status) << row.script;
    EXPECT_EQ(r.err, row.err) << row.script;
  }
}

// Each script has one faulty line: an incomplete location, a depth that is not a number, an
// unknown flag, unknown option words, or an opening quote without a closing one. The probe must
// refuse them with status 2, distinct from the 1 of a run that ended on an error diagnostic.
TEST(PathsProbe, MalformedLines) {
  const char *const scripts[] = {
      "event 1 0 foo main -\n", "event - x foo main - t\n", "event - 0 foo main bogus t\n",
      "patch colour\n",         "path-summary medium\n",    "set path-format sideways\n",
      "set quotes `\n",
  };
  for (const char *script : scripts) {
    const diag_run r = run_diag_script(script);
    EXPECT_TRUE(r.exited) << script;
    EXPECT_EQ(r.status, 2) << script;
  }
}

} // namespace
