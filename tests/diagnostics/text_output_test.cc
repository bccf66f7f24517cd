// Text diagnostics end to end through the diag probe command: the program
// name, kind colours and their WOX_COLORS overrides, the "treated as
// errors" line, and sinks added from output specs.
#include "diag-probe-run.h"

#include <gtest/gtest.h>

namespace {

// One run of the probe: what goes in, and the exit status and error text expected back.
struct output_case {
  const char *name;
  // Commands, one per line. A fatal command ends the run, so "error never shown" in the first row
  // leaves no trace.
  const char *script;
  // WOX_COLORS holds name=code pairs joined by colons. With "warning=04:locus=32" the warning and
  // the program name change, and the note keeps its 01;36. An empty value turns colour off even
  // with -fdiagnostics-color=always.
  std::vector<std::string> env;
  std::vector<std::string> options;
  // 1 when an error was reported, 0 when there were just warnings, notes or verbatim text. The
  // unknown-format row has a script with one warning but still expects 1, since the bad option is
  // itself an error.
  int status;
  // The whole error text, compared byte for byte. A bare "verbatim" gives an empty line. Of the
  // two spaces after the second "verbatim", the first separates the command from its text and the
  // other is kept.
  const char *err;
};

const output_case output_cases[] = {
    {"fatal error, colour never",
     "fatal it broke\nerror never shown\n",
     {},
     {"-fdiagnostics-color=never"},
     1,
     "wox-probe: fatal error: it broke\ncompilation terminated.\n"},
    {"fatal error, colour always",
     "fatal it broke\n",
     {},
     {"-fdiagnostics-color=always"},
     1,
     "\33[01m\33[Kwox-probe:\33[m\33[K \33[01;31m\33[Kfatal error: \33[m\33[Kit broke\n"
     "compilation terminated.\n"},
    {"colour auto on a file",
     "fatal it broke\n",
     {},
     {"-fdiagnostics-color=auto"},
     1,
     "wox-probe: fatal error: it broke\ncompilation terminated.\n"},
    {"WOX_COLORS overrides",
     "warning careful\nnote here\n",
     {"WOX_COLORS=warning=04:locus=32"},
     {"-fdiagnostics-color=always"},
     0,
     "\33[32m\33[Kwox-probe:\33[m\33[K \33[04m\33[Kwarning: \33[m\33[Kcareful\n"
     "\33[32m\33[Kwox-probe:\33[m\33[K \33[01;36m\33[Knote: \33[m\33[Khere\n"},
    {"empty WOX_COLORS turns colour off",
     "error bad\n",
     {"WOX_COLORS="},
     {"-fdiagnostics-color=always"},
     1,
     "wox-probe: error: bad\n"},
    {"all warnings treated as errors",
     "set werror\nwarning 3 w\nfatal stop\n",
     {},
     {},
     1,
     "wox-probe: error: w\nwox-probe: fatal error: stop\ncompilation terminated.\n"
     "wox-probe: all warnings being treated as errors\n"},
    {"some warnings treated as errors",
     "classify 3 error\nwarning 3 w\nfatal stop\n",
     {},
     {},
     1,
     "wox-probe: error: w\nwox-probe: fatal error: stop\ncompilation terminated.\n"
     "wox-probe: some warnings being treated as errors\n"},
    {"unknown output format",
     "warning w\n",
     {},
     {"-fdiagnostics-add-output=html"},
     1,
     "wox-probe: error: '-fdiagnostics-add-output=html': unrecognized format 'html'; known "
     "formats: 'text', 'sarif', 'experimental-html'\nwox-probe: warning: w\n"},
    {"second text sink",
     "warning w\n",
     {},
     {"-fdiagnostics-color=never", "-fdiagnostics-add-output=text:color=yes"},
     0,
     "wox-probe: warning: w\n"
     "\33[01m\33[Kwox-probe:\33[m\33[K \33[01;35m\33[Kwarning: \33[m\33[Kw\n"},
    {"second text sink under the default rule",
     "warning w\n",
     {},
     {"-fdiagnostics-add-output=text:color=yes"},
     0,
     "wox-probe: warning: w\n"
     "\33[01m\33[Kwox-probe:\33[m\33[K \33[01;35m\33[Kwarning: \33[m\33[Kw\n"},
    {"verbatim lines", "verbatim\nverbatim  two  spaces\n", {}, {}, 0, "\n two  spaces\n"},
    {"replaced by a text sink",
     "warning w\n",
     {},
     {"-fdiagnostics-color=always", "-fdiagnostics-set-output=text:color=no"},
     0,
     "wox-probe: warning: w\n"},
};

TEST(TextOutput, EndToEnd) {
  for (const output_case &c : output_cases) {
    SCOPED_TRACE(c.name);
    const diag_run r = run_diag_script(c.script, c.env, c.options);
    // Checked beside the status, which has a meaning just for a run that exited.
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
  }
}

} // namespace
