// Control and NUL bytes in what a diagnostic carries (quoted lines, fix-it
// corrections, labels, messages, path events, file names), through
// "wox-probe diag" end to end: every byte of every diagnostic reaches
// standard error, and no control byte of the input reaches it raw, on a
// file or a terminal, with colour or without.
#include "../probe/terminal-run.h"
#include "diag-probe-run.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

// The pictures standing for NUL-free control bytes: ESC, BEL, DEL.
#define ESC_PICTURE "\xe2\x90\x9b"
#define BEL_PICTURE "\xe2\x90\x87"
#define DEL_PICTURE "\xe2\x90\xa1"

// A NUL in the source: the quoted line and a correction that copies it
// show it as a space, and nothing after it is lost (the next diagnostic's
// header starts its own line).
TEST(ControlBytesProbe, NulBytes) {
  scratch_directory dir;
  const std::string path = dir.write("nul.c", std::string("a\0b\nok\n", 7));
  const probe_file_case cases[] = {
      {"a correction joined over the NUL",
       "file @\nat 1:1\ninsert-before 1:1 \\t\ninsert-after 1:2 ;\nerror first\nat 2:1\n"
       "error second\n",
       "@:1:1: error: first\n a b\n ^\n --\n         a ;\n@:2:1: error: second\n ok\n ^\n", ""},
      {"line numbers and a label on the next line",
       "file @\nset line-numbers\nat 1:1\ninsert-before 1:1 \\t\ninsert-after 1:2 ;\n"
       "range caret 2:1 2:1 2:2\nlabel two\nerror first\n",
       "@:1:1: error: first\n    1 | a b\n      | ^\n      | --\n      |         a ;\n"
       "    2 | ok\n      | ^~\n      | |\n      | two\n",
       ""},
      {"a removal of the NUL", "file @\nat 1:2\nreplace 1:1 1:3 x\nwarning w\n",
       "@:1:2: warning: w\n a b\n  ^\n ---\n x\n", ""},
  };
  check_probe_file_cases(cases, path, '@', {"-fdiagnostics-color=never"});
}

// With colour the correction's colour is reset at its end, after the NUL.
TEST(ControlBytesProbe, NulBytesInColour) {
  scratch_directory dir;
  const std::string path = dir.write("nul.c", std::string("a\0b\n", 4));
  const probe_file_case cases[] = {
      {"a correction joined over the NUL",
       "file @\nat 1:1\ninsert-before 1:1 \\t\ninsert-after 1:2 ;\nerror first\n",
       "\33[01m\33[K@:1:1:\33[m\33[K \33[01;31m\33[Kerror: \33[m\33[Kfirst\n a b\n"
       " \33[01;31m\33[K^\33[m\33[K\n \33[31m\33[K--\33[m\33[K\n"
       " \33[32m\33[K        a ;\33[m\33[K\n",
       ""},
  };
  check_probe_file_cases(cases, path, '@', {"-fdiagnostics-color=always"});
}

// The script that opens a colour and a link in the source, with a label,
// a correction, a message and a path event carrying the same bytes.
const char esc_source[] =
    "int x = 1; // \33[31mred\n/* \33]8;;http://example.invalid/\33\\link */\nok\7\x7f\n";
const char esc_script[] = "file @\nat 1:5\nwarning w\nat 2:1\nwarning w2\n"
                          "at 3:1\nlabel \\e[2J\\a\ninsert-after 3:2 \\e]0;title\\a\n"
                          "warning w3 \33[5mblink\n";

const char esc_expected[] =
    "@:1:5: warning: w\n int x = 1; // " ESC_PICTURE "[31mred\n     ^\n"
    "@:2:1: warning: w2\n /* " ESC_PICTURE "]8;;http://example.invalid/" ESC_PICTURE
    "\\link */\n ^\n"
    "@:3:1: warning: w3 " ESC_PICTURE "[5mblink\n ok" BEL_PICTURE DEL_PICTURE "\n ^\n |\n"
    " " ESC_PICTURE "[2J" BEL_PICTURE "\n   " ESC_PICTURE "]0;title" BEL_PICTURE "\n";

TEST(ControlBytesProbe, EscapeSequencesShowAsPictures) {
  scratch_directory dir;
  const std::string path = dir.write("esc.c", esc_source);
  const probe_file_case cases[] = {
      {"colour never", esc_script, esc_expected, ""},
  };
  check_probe_file_cases(cases, path, '@', {"-fdiagnostics-color=never"});

  // Escaped quoting follows its format instead, in the line and in the
  // corrections alike; an inserted line shows pictures as labels do.
  const probe_file_case escaped[] = {
      {"unicode escapes", "file @\nat 3:1\nescape\ninsert-after 3:1 \\e\nwarning w\n",
       "@:3:1: warning: w\n ok<U+0007><U+007F>\n ^\n  <U+001B>\n", ""},
      {"byte escapes",
       "file @\nat 3:1\nescape\nset escape-format bytes\ninsert-after 3:1 \\e\nwarning w\n",
       "@:3:1: warning: w\n ok<07><7f>\n ^\n  <1b>\n", ""},
      {"an inserted line", "file @\nat 3:1\ninsert-before 3:1 \\e[2J\\n\nwarning w\n",
       "@:3:1: warning: w\n /* " ESC_PICTURE "]8;;http://example.invalid/" ESC_PICTURE
       "\\link */\n+" ESC_PICTURE "[2J\n ok" BEL_PICTURE DEL_PICTURE "\n ^\n",
       ""},
  };
  check_probe_file_cases(escaped, path, '@', {"-fdiagnostics-color=never"});
}

// The engine's own sequences, in the order they come: SGR colours (an
// ESC, "[", digits and semicolons, "m", then ESC "[K") and OSC 8 links.
std::string without_engine_sequences(const std::string &text) {
  static const std::regex engine("\33\\[[0-9;]*m\33\\[K|\33\\]8;;[^\33\7]*(\33\\\\|\7)");
  return std::regex_replace(text, engine, "");
}

// With colour, on a file and on a terminal: the only escape sequences are
// the engine's, and without them the text is the colourless one.
TEST(ControlBytesProbe, OnlyTheEnginesSequencesInColour) {
  scratch_directory dir;
  const std::string path = dir.write("esc.c", esc_source);
  const std::string script = with_path(esc_script, "esc.c", '@');
  const std::string expected = with_path(esc_expected, "esc.c", '@');
  const std::string script_path = dir.write("script", script);
  const working_folder_change in_folder(dir.path().string());

  const diag_run on_file = run_diag_script(script, {}, {"-fdiagnostics-color=always"});
  EXPECT_NE(on_file.err, expected);
  EXPECT_EQ(without_engine_sequences(on_file.err), expected);

  // On a terminal colour is on by default.
  for (const char *color : {"-fdiagnostics-color=auto", "-fdiagnostics-color=never"}) {
    const probe_run::run_result on_terminal = probe_run::run_probe_on_terminal(
        dir, {"diag", color, script_path}, {"TERM=xterm", "WOX_COLORS", "COLUMNS=200"});
    EXPECT_EQ(on_terminal.status, 0) << color;
    EXPECT_EQ(without_engine_sequences(on_terminal.err), expected) << color;
    EXPECT_EQ(on_terminal.err == expected, std::string(color).ends_with("never")) << color;
  }
}

// A file name from the source (a line directive names any bytes) shows
// its control bytes as pictures wherever it is printed.
TEST(ControlBytesProbe, FileNames) {
  scratch_directory dir;
  const std::string name = "e\33[2Jf.c";
  dir.write(name, "int x;\nint y;\nint z;\n");
  const working_folder_change in_folder(dir.path().string());
  const std::string shown = "e" ESC_PICTURE "[2Jf.c";
  // Two spans apart: each gets a heading that names the file (the first
  // row's underline runs to the primary caret's column).
  const diag_run r = run_diag_script("file " + name +
                                         "\nat 1:1\nerror e\nat 3:5\n"
                                         "range caret 1:1\nerror two spans\n",
                                     {}, {"-fdiagnostics-color=never"});
  EXPECT_EQ(r.err, shown + ":1:1: error: e\n int x;\n ^\n" + shown + ":3:5: error: two spans\n" +
                       shown + ":1:1:\n int x;\n ^\n" + shown + ":3:5:\n int z;\n     ^\n");
}

// Bytes that are not UTF-8 (a file in another encoding, a name or a
// message made of such bytes) show as U+FFFD, one column each like the
// byte, wherever the diagnostic carries them: a lone 0x9B is an escape
// sequence's start to a terminal that reads Latin-1.
TEST(ControlBytesProbe, BrokenUtf8ShowsAsReplacement) {
  scratch_directory dir;
  const std::string name = "b\x9b" "d.c";
  dir.write(name, "int x = 1; // \xe9\x9b caf\xc3\xa9\nok\n");
  const working_folder_change in_folder(dir.path().string());
#define FFFD "\xef\xbf\xbd"
  const std::string shown = "b" FFFD "d.c";
  const std::string script = "file " + name +
                             "\nat 1:5\nlabel lab\\x9bel\ninsert-after 1:9 \\xff;\n"
                             "error msg \xe9 and \xf0\x9f\x98 end \xc3\xa9\n";
  const std::string expected = shown + ":1:5: error: msg " FFFD " and " FFFD FFFD FFFD
                                       " end \xc3\xa9\n int x = 1; // " FFFD FFFD
                                       " caf\xc3\xa9\n     ^\n     |\n     lab" FFFD
                                       "el\n          " FFFD ";\n";
  const diag_run plain = run_diag_script(script, {}, {"-fdiagnostics-color=never"});
  EXPECT_EQ(plain.err, expected);
  const diag_run coloured = run_diag_script(script, {}, {"-fdiagnostics-color=always"});
  EXPECT_EQ(without_engine_sequences(coloured.err), expected);
#undef FFFD
}

// Path events carry text into notes and into labels of the quote.
TEST(ControlBytesProbe, PathEvents) {
  scratch_directory dir;
  const std::string path = dir.write("p.c", "int a;\nint b = foo (a);\n");
  const probe_file_case cases[] = {
      {"a separate event",
       "file @\nset no-quote\nset path-format separate\nevent 2:5 0 foo main - \\e[31mred\n"
       "warning w\n",
       "wox-probe: warning: w\n@:2:5: note: (1) " ESC_PICTURE "[31mred\n", ""},
      {"an inline event",
       "file @\nset charset ascii\nevent 2:5 0 - main - \\e[31mred\\a\npath-summary strict\n",
       "  event 1\n@:2:5:\n int b = foo (a);\n     ^\n     |\n     (1) " ESC_PICTURE
       "[31mred" BEL_PICTURE "\n",
       ""},
  };
  check_probe_file_cases(cases, path, '@', {"-fdiagnostics-color=never"});
}

} // namespace
