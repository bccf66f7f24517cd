// Colour dictionary, WOX_COLORS parsing, and the colour and hyperlink rules.
#include "diagnostics/color.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace diagnostics;

namespace {

// The lookup takes a length, so the helper supplies strlen of the name. Returning std::string
// makes the expectations compare characters and not pointers.
std::string start_of(const color_dict &d, const char *name) {
  return d.get_start_by_name(name, strlen(name));
}

// A null table with a count of zero is a valid dictionary. A lookup that finds nothing gives an
// empty string and not null, which start_of relies on when it builds its std::string.
TEST(ColorDict, EmptyDictionaryHasNoColors) {
  color_dict d(nullptr, 0);
  EXPECT_EQ(start_of(d, "warning"), "");
  EXPECT_EQ(start_of(d, "should-not-be-found"), "");
}

TEST(ColorDict, DefaultsInOrder) {
  color_dict d(default_colors, default_color_count);
  // ASSERT and not EXPECT, because the loop below indexes the dictionary up to 20 and must not run
  // on a shorter one.
  ASSERT_EQ(d.size(), 21u);
  EXPECT_EQ(start_of(d, "warning"), "\033[01;35m\033[K");
  EXPECT_EQ(start_of(d, "should-not-be-found"), "");
  // Names match case-sensitively.
  EXPECT_EQ(start_of(d, "Warning"), "");
  // The length bounds the name: the first 7 characters of "warnings" are "warning", so this finds
  // the warning entry although the string goes on.
  EXPECT_EQ(d.get_start_by_name("warnings", 7), std::string("\033[01;35m\033[K"));

  // The second column holds the bare parameters. The loop wraps them, so "01;31" must be stored as
  // "\033[01;31m\033[K". The rows stand in dictionary order, since entry i is compared with row i.
  const char *expected[][2] = {
      {"error", "01;31"},      {"warning", "01;35"},     {"note", "01;36"},
      {"range1", "32"},        {"range2", "34"},         {"locus", "01"},
      {"quote", "01"},         {"path", "01;36"},        {"fnname", "01;32"},
      {"targs", "35"},         {"fixit-insert", "32"},   {"fixit-delete", "31"},
      {"diff-filename", "01"}, {"diff-hunk", "36"},      {"diff-delete", "31"},
      {"diff-insert", "32"},   {"type-diff", "01;32"},   {"valid", "01;32"},
      {"invalid", "01;31"},    {"highlight-a", "01;32"}, {"highlight-b", "01;34"},
  };
  for (size_t i = 0; i < 21; i++) {
    SCOPED_TRACE(expected[i][0]);
    EXPECT_STREQ(d[i].name, expected[i][0]);
    EXPECT_EQ(d[i].start, std::string("\033[") + expected[i][1] + "m\033[K");
  }
}

// One WOX_COLORS value, the expected return of apply_overrides, and the full start sequences that
// the three names must have afterwards.
struct override_case {
  const char *text;
  bool result;
  const char *error, *warning, *note;
};

// The return value tells whether colour stays on and not whether the text parsed: in this table
// just the empty string gives false, while null and malformed texts give true. In the first long
// case error becomes "\033[01;37m\033[K", warning becomes "\033[01;42m\033[K", and the unknown
// name is skipped without stopping the scan.
TEST(ColorDict, ApplyOverrides) {
  const char *dflt_error = "\033[01;31m\033[K", *dflt_warning = "\033[01;35m\033[K",
             *dflt_note = "\033[01;36m\033[K";
  const override_case cases[] = {
      {nullptr, true, dflt_error, dflt_warning, dflt_note},
      {"", false, dflt_error, dflt_warning, dflt_note},
      {"error=01;37:warning=01;42:unknown-value=01;36", true, "\033[01;37m\033[K",
       "\033[01;42m\033[K", dflt_note},
      // The scan stops at the first bad value byte: nothing of that entry or
      // after it applies.
      {"error=01;31x:warning=01;33", true, dflt_error, dflt_warning, dflt_note},
      // Entries before a malformed one keep their new sequences.
      {"note=7:error=01;31x:warning=01;33", true, dflt_error, dflt_warning, "\033[7m\033[K"},
      {"error=", true, "\033[m\033[K", dflt_warning, dflt_note},
      {"error", true, dflt_error, dflt_warning, dflt_note},
      {"error:warning=1", true, dflt_error, "\033[1m\033[K", dflt_note},
      {"=1:warning=1", true, dflt_error, dflt_warning, dflt_note},
      {"error=1=2:warning=1", true, dflt_error, dflt_warning, dflt_note},
      {"error=1::warning=2:", true, "\033[1m\033[K", "\033[2m\033[K", dflt_note},
      {"ERROR=1", true, dflt_error, dflt_warning, dflt_note},
      {"note=1:note=2", true, dflt_error, dflt_warning, "\033[2m\033[K"},
      {"warning=4 ", true, dflt_error, dflt_warning, dflt_note},
  };
  for (const override_case &c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    // A fresh dictionary for each case, because overrides stay in the dictionary and would leak
    // into the next row.
    color_dict d(default_colors, default_color_count);
    EXPECT_EQ(d.apply_overrides(c.text), c.result);
    EXPECT_EQ(start_of(d, "error"), c.error);
    EXPECT_EQ(start_of(d, "warning"), c.warning);
    EXPECT_EQ(start_of(d, "note"), c.note);
    // An override for an unknown name must not add an entry, so this lookup stays empty even for
    // the case that sets it.
    EXPECT_EQ(start_of(d, "unknown-value"), "");
  }
}

// Applying the same text twice leaves the same sequence. The shorter "33" then has to replace
// "4;32" completely, with nothing of the longer value left behind.
TEST(ColorDict, OverridesReplaceEachOtherAndRepeatIdentically) {
  color_dict d(default_colors, default_color_count);
  EXPECT_TRUE(d.apply_overrides("range1=4;32"));
  EXPECT_TRUE(d.apply_overrides("range1=4;32"));
  EXPECT_EQ(start_of(d, "range1"), "\033[4;32m\033[K");
  EXPECT_TRUE(d.apply_overrides("range1=33"));
  EXPECT_EQ(start_of(d, "range1"), "\033[33m\033[K");
}

TEST(ColorSequences, StopSequence) {
  EXPECT_STREQ(color_stop_sequence(true), "\033[m\033[K");
  EXPECT_STREQ(color_stop_sequence(false), "");
}

// Everything below touches process-wide state (the environment and the
// process-wide dictionary), so each case runs in a child of its own.

struct env_setting {
  const char *name, *value; // null value: unset
};

// Clears the five variables first, so values inherited from the test runner cannot sway a
// decision. A setting with a null value therefore needs no further step: the variable is already
// unset. Variables outside this list keep their inherited values.
void apply_env(std::initializer_list<env_setting> env) {
  for (const char *name : {"TERM", "COLORTERM", "WOX_COLORS", "WOX_URLS", "TERM_URLS"})
    unsetenv(name);
  for (const env_setting &e : env)
    if (e.value)
      setenv(e.name, e.value, 1);
}

// Makes standard error a pseudo-terminal, or a regular file when TTY is false.
void set_stderr(bool tty) {
  int fd;
  if (tty) {
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the process.
    fd = posix_openpt(O_RDWR | O_NOCTTY);
    // Status 99 is not among the results the tests expect, so a failed set-up shows up as a
    // mismatch and not as a decision.
    if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0)
      _exit(99);
    // The variable now holds the terminal side. The master descriptor stays open until the child
    // exits, which keeps the terminal side usable.
    fd = open(ptsname(fd), O_RDWR | O_NOCTTY);
  } else {
    fd = open("/dev/null", O_WRONLY);
  }
  if (fd < 0 || dup2(fd, STDERR_FILENO) < 0)
    _exit(99);
}

// The environment and standard error must be in place before colorize_init, which decides from
// both. The result becomes the exit status of the child, 1 for colour and 0 for none.
int color_decision(std::initializer_list<env_setting> env, color_rule rule, bool tty) {
  apply_env(env);
  set_stderr(tty);
  return colorize_init(rule) ? 1 : 0;
}

// The numeric value of the enumerator becomes the exit status: 0 for none, 1 for st and 2 for bel,
// as the constants in the test below spell out.
int url_decision(std::initializer_list<env_setting> env, url_rule rule, bool tty) {
  apply_env(env);
  set_stderr(tty);
  return static_cast<int>(determine_url_format(rule));
}

// EXPR is evaluated inside the child that EXPECT_EXIT starts, so its changes to the environment,
// standard error and dictionary die with that child. The empty pattern matches whatever the child
// prints.
#define EXPECT_CHILD_RESULT(EXPR, RESULT)                                                          \
  EXPECT_EXIT(_exit(EXPR), testing::ExitedWithCode(RESULT), "")

TEST(ColorizeInit, Rules) {
  // never, whatever the environment.
  EXPECT_CHILD_RESULT(color_decision({{"TERM", "xterm"}}, color_rule::never, true), 0);
  // always: on unless WOX_COLORS is empty, even without a terminal.
  EXPECT_CHILD_RESULT(color_decision({}, color_rule::always, false), 1);
  // Set but empty differs from unset: it turns colour off even under the always rule.
  EXPECT_CHILD_RESULT(color_decision({{"WOX_COLORS", ""}}, color_rule::always, true), 0);
  // A malformed value loses its overrides but does not turn colour off.
  EXPECT_CHILD_RESULT(color_decision({{"WOX_COLORS", "error=1x"}}, color_rule::always, false), 1);
  // auto: needs a terminal on standard error and a TERM other than dumb.
  EXPECT_CHILD_RESULT(color_decision({{"TERM", "xterm"}}, color_rule::automatic, true), 1);
  EXPECT_CHILD_RESULT(color_decision({{"TERM", "dumb"}}, color_rule::automatic, true), 0);
  // With no TERM at all the automatic rule answers as it does for dumb, even on a terminal.
  EXPECT_CHILD_RESULT(color_decision({}, color_rule::automatic, true), 0);
  EXPECT_CHILD_RESULT(color_decision({{"TERM", "xterm"}}, color_rule::automatic, false), 0);
  EXPECT_CHILD_RESULT(
      color_decision({{"TERM", "xterm"}, {"WOX_COLORS", ""}}, color_rule::automatic, true), 0);
}

// Runs in a child and reports through distinct codes: 10 for a colour before initialisation, 11
// for a sequence while colour is off, 12 for an unknown name with a colour, 3 for wrong sequences,
// 2 for right sequences with colour reported off, and 1 for success.
int sequences_after_init(const char *wox_colors) {
  apply_env({{"WOX_COLORS", wox_colors}});
  // Before the dictionary exists nothing has a colour.
  if (*color_start_sequence(true, "error") != '\0')
    return 10;
  // The always rule makes the outcome independent of standard error, which this function leaves as
  // it is.
  const bool on = colorize_init(color_rule::always);
  if (strcmp(color_start_sequence(false, "error"), "") != 0)
    return 11;
  if (strcmp(color_start_sequence(true, "no-such-colour"), "") != 0)
    return 12;
  if (strcmp(color_start_sequence(true, "error"), "\033[01;37m\033[K") == 0 &&
      strcmp(color_start_sequence(true, "warning", 7), "\033[01;35m\033[K") == 0)
    return on ? 1 : 2;
  return 3;
}

TEST(ColorizeInit, ProcessWideDictionaryTakesOverrides) {
  EXPECT_CHILD_RESULT(sequences_after_init("error=01;37"), 1);
}

TEST(DetermineUrlFormat, Rules) {
  const int none = 0, st = 1, bel = 2;
  EXPECT_CHILD_RESULT(url_decision({{"TERM", "xterm-256color"}}, url_rule::never, true), none);
  EXPECT_CHILD_RESULT(url_decision({}, url_rule::always, false), bel);
  EXPECT_CHILD_RESULT(url_decision({{"WOX_URLS", "no"}}, url_rule::always, true), none);
  // An empty WOX_URLS disables links just as "no" does, even under the always rule.
  EXPECT_CHILD_RESULT(url_decision({{"WOX_URLS", ""}}, url_rule::always, true), none);
  EXPECT_CHILD_RESULT(url_decision({{"WOX_URLS", "yes"}}, url_rule::always, true), bel);
  EXPECT_CHILD_RESULT(url_decision({{"WOX_URLS", "st"}}, url_rule::always, false), st);
  EXPECT_CHILD_RESULT(url_decision({{"TERM_URLS", "st"}}, url_rule::always, false), st);
  // WOX_URLS wins over TERM_URLS.
  EXPECT_CHILD_RESULT(
      url_decision({{"WOX_URLS", "bel"}, {"TERM_URLS", "st"}}, url_rule::always, false), bel);

  // auto.
  EXPECT_CHILD_RESULT(url_decision({{"TERM", "xterm"}}, url_rule::automatic, true), none);
  // These two terminals get no links when no other variable speaks for them; the next cases add
  // such a variable.
  EXPECT_CHILD_RESULT(url_decision({{"TERM", "linux"}}, url_rule::automatic, true), none);
  EXPECT_CHILD_RESULT(
      url_decision({{"TERM", "xterm"}, {"TERM_URLS", "st"}}, url_rule::automatic, true), st);
  EXPECT_CHILD_RESULT(
      url_decision({{"TERM", "xterm"}, {"COLORTERM", "truecolor"}}, url_rule::automatic, true),
      bel);
  EXPECT_CHILD_RESULT(url_decision({{"TERM", "xterm-kitty"}}, url_rule::automatic, true), bel);
  // For the automatic rule an explicit WOX_URLS=st does not rescue a dumb or missing TERM, nor a
  // standard error that is no terminal.
  EXPECT_CHILD_RESULT(
      url_decision({{"TERM", "dumb"}, {"WOX_URLS", "st"}}, url_rule::automatic, true), none);
  EXPECT_CHILD_RESULT(url_decision({{"WOX_URLS", "st"}}, url_rule::automatic, true), none);
  EXPECT_CHILD_RESULT(
      url_decision({{"TERM", "xterm-kitty"}, {"WOX_URLS", "st"}}, url_rule::automatic, false),
      none);
  // COLORTERM can also veto links: these two values win over both a capable TERM and an explicit
  // WOX_URLS.
  EXPECT_CHILD_RESULT(
      url_decision(
          {{"TERM", "xterm-256color"}, {"COLORTERM", "gnome-terminal"}, {"WOX_URLS", "st"}},
          url_rule::automatic, true),
      none);
  EXPECT_CHILD_RESULT(
      url_decision({{"TERM", "xterm"}, {"COLORTERM", "xfce4-terminal"}, {"WOX_URLS", "st"}},
                   url_rule::automatic, true),
      none);
}

// Rule values outside the enumerations, here 3 and -1, must end the process with a message instead
// of falling through to some default.
TEST(DetermineUrlFormat, OutOfRangeRuleIsContractFailure) {
  EXPECT_DEATH(determine_url_format(static_cast<url_rule>(3), true), "internal compiler error");
  EXPECT_DEATH(colorize_init(static_cast<color_rule>(-1), true), "internal compiler error");
}

// The probe, end to end: run it with a chosen environment and compare its
// whole output.
std::string run_probe_colors(const std::vector<std::string> &env, const char *rule) {
  int fds[2];
  if (pipe(fds) != 0)
    return "pipe failed";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    // The child gets exactly the listed variables and inherits none. The pointers borrow from the
    // strings in env, which stay alive until execve replaces the process image.
    std::vector<char *> envp;
    for (const std::string &e : env)
      envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    const char *argv[] = {WOX_PROBE_PATH, "colors", rule, nullptr};
    execve(WOX_PROBE_PATH, const_cast<char **>(argv), envp.data());
    // Reached just when execve fails. The non-zero status makes the parent append "[failed]", so
    // the comparison cannot pass.
    _exit(127);
  }
  // The parent must drop its copy of the write end, or read would never see the end of the output
  // and the loop below would hang.
  close(fds[1]);
  std::string out;
  char buf[512];
  ssize_t n;
  // Drains the pipe before waitpid; waiting first could block for good if the probe filled the
  // pipe.
  while ((n = read(fds[0], buf, sizeof buf)) > 0)
    out.append(buf, n);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    out += "[failed]";
  return out;
}

// Just the on/off state, the error and warning parameters and the link format vary between cases;
// the other colours are fixed at their defaults.
std::string expected_probe_output(const char *color, const char *error_params,
                                  const char *warning_params, int url_format) {
  std::string s = std::string("color=") + color + "\n";
  s += std::string("error=") + error_params + "\n";
  s += std::string("warning=") + warning_params + "\n";
  s += "note=01;36\nrange1=32\nrange2=34\nlocus=01\nquote=01\npath=01;36\nfnname=01;32\n"
       "targs=35\nfixit-insert=32\nfixit-delete=31\ndiff-filename=01\ndiff-hunk=36\n"
       "diff-delete=31\ndiff-insert=32\ntype-diff=01;32\nvalid=01;32\ninvalid=01;31\n"
       "highlight-a=01;32\nhighlight-b=01;34\n";
  s += "url-format=" + std::to_string(url_format) + "\n";
  return s;
}

TEST(ProbeColors, ReportsDecisionsAndSequences) {
  EXPECT_EQ(run_probe_colors({"TERM=xterm-256color"}, "auto"),
            expected_probe_output("on", "01;31", "01;35", 2));
  // "warning=" is a valid override with no parameters, so the warning line is empty while error
  // takes "01;37".
  EXPECT_EQ(
      run_probe_colors({"TERM=xterm", "WOX_COLORS=error=01;37:warning=", "TERM_URLS=st"}, "auto"),
      expected_probe_output("on", "01;37", "", 1));
  // The bad "x" stops the scan before error is stored, so warning=4 is not reached either. Colour
  // stays on.
  EXPECT_EQ(run_probe_colors({"TERM=xterm", "WOX_COLORS=error=01;37x:warning=4"}, "auto"),
            expected_probe_output("on", "01;31", "01;35", 0));
  // When the decision is off the overrides are not applied: error stays "01;31" in spite of
  // error=4.
  EXPECT_EQ(run_probe_colors({"TERM=dumb", "WOX_COLORS=error=4"}, "auto"),
            expected_probe_output("off", "01;31", "01;35", 0));
  EXPECT_EQ(run_probe_colors({"WOX_COLORS=", "WOX_URLS=no"}, "always"),
            expected_probe_output("off", "01;31", "01;35", 0));
  EXPECT_EQ(run_probe_colors({"WOX_COLORS=warning=7"}, "never"),
            expected_probe_output("off", "01;31", "01;35", 0));
}

} // namespace
