// -fdiagnostics-add-output= and -fdiagnostics-set-output= on the option
// side: the "cfgs" key, the sink extension, the base file name, and the
// options through the diag probe.
#include "opts-diagnostic.h"

#include "../libpreproc/fresh-line-table.h"
#include "../probe/probe-run.h"
#include "diagnostics/sink.h"
#include "global-context-ready.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using probe_run::run_probe;
using probe_run::run_result;

// Smallest extension that can be built; the test counts how many are made and never looks at a
// dump.
class counting_extension : public diagnostics::sink_extension {
public:
  void dump(FILE *, int) const override {}
};

// The factory is installed as a plain function pointer and cannot carry state, so the count lives
// here and each case sets it back to zero.
int extensions_made;
diagnostics::sink_extension *make_extension(diagnostics::sink &) {
  extensions_made++;
  return new counting_extension;
}

TEST(OutputOptions, CfgsKeyAndExtension) {
  ASSERT_TRUE(global_context_ready());
  fresh_line_table table;
  line_map_table *saved = line_table;
  // The global line table points at one owned by this test while sinks are made. It is put back at
  // the end, since the fresh table goes away when the test returns.
  line_table = table.get();
  option_values opts;
  init_options_struct(&opts, nullptr);
  // Only the pair of a factory and cfgs=yes makes an extension. Without a factory, cfgs=yes still
  // gives a sink and no report; leaving the key out acts like cfgs=no. A bad value gives neither
  // sink nor extension.
  const struct {
    const char *spec;
    bool factory;
    bool made;
    int extensions;
    const char *report;
  } cases[] = {
      {"text:cfgs=yes", false, true, 0, ""},
      {"text:cfgs=yes", true, true, 1, ""},
      {"text:cfgs=no", true, true, 0, ""},
      {"text", true, true, 0, ""},
      {"text:cfgs=maybe", true, false, 0,
       "t: error: '-fdiagnostics-add-output=text:cfgs=maybe': unexpected value 'maybe' for key "
       "'cfgs'; expected 'yes' or 'no'\n"},
  };
  for (const auto &c : cases) {
    set_sink_extension_factory(c.factory ? make_extension : nullptr);
    extensions_made = 0;
    testing::internal::CaptureStderr();
    std::unique_ptr<diagnostics::sink> sink =
        try_to_make_sink(&opts, *global_context, "-fdiagnostics-add-output=", c.spec, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.report) << c.spec;
    EXPECT_EQ(sink != nullptr, c.made) << c.spec;
    EXPECT_EQ(extensions_made, c.extensions) << c.spec;
  }
  // The factory is process-wide, so it is cleared for the code and tests that run after the loop.
  set_sink_extension_factory(nullptr);

  // A bad spec leaves the sinks as they were.
  const unsigned sinks = global_context->num_sinks();
  // The report for "bogus" is captured just to keep it out of the test's own output; what counts
  // is the number of sinks before and after.
  testing::internal::CaptureStderr();
  handle_OPT_fdiagnostics_set_output_(&opts, *global_context, "bogus", 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(global_context->num_sinks(), sinks);
  line_table = saved;
}

TEST(OutputOptions, BaseFileName) {
  ASSERT_TRUE(global_context_ready());
  option_values opts;
  init_options_struct(&opts, nullptr);
  // Each step adds one field to the same record, so the order shows which field wins. The dump
  // base beats the input's base name, and the dump directory is put in front of it: "dir/" and
  // "dump" give "dir/dump". The prefix is left off when the record says it was already applied, or
  // when the dump base has a directory of its own, as "sub/dump" does.
  opts.main_input_basename = "main";
  EXPECT_STREQ(get_diagnostic_base_filename(&opts), "main");
  opts.opt_dumpbase = "dump";
  EXPECT_STREQ(get_diagnostic_base_filename(&opts), "dump");
  opts.opt_dumpdir = "dir/";
  EXPECT_STREQ(get_diagnostic_base_filename(&opts), "dir/dump");
  opts.dump_base_name_prefixed = true;
  EXPECT_STREQ(get_diagnostic_base_filename(&opts), "dump");
  opts.dump_base_name_prefixed = false;
  opts.opt_dumpbase = "sub/dump";
  EXPECT_STREQ(get_diagnostic_base_filename(&opts), "sub/dump");
}

// Through the probe: the sinks a script's warning reaches, and the log.
TEST(OutputOptions, ThroughTheDiagProbe) {
  scratch_directory dir;
  dir.write("script", "warning hello\n");
  const std::string script = dir / "script";
  const std::vector<std::string> env = {"TERM=dumb", "WOX_COLORS", "COLUMNS"};
  // An added text sink makes the one warning appear twice, once for each sink. After a refused
  // option the warning still appears once, through the sink that was there before, and the error
  // comes first because options are handled before the script runs. The status is 1 for a refused
  // option and 0 otherwise.
  const struct {
    const char *option;
    const char *err;
    int status;
  } cases[] = {
      {"-fdiagnostics-add-output=text:cfgs=yes",
       "wox-probe: warning: hello\nwox-probe: warning: hello\n", 0},
      {"-fdiagnostics-set-output=bogus",
       "wox-probe: error: '-fdiagnostics-set-output=bogus': unrecognized format 'bogus'; known "
       "formats: 'text', 'sarif', 'experimental-html'\nwox-probe: warning: hello\n",
       1},
      {"-fdiagnostics-add-output=text:cfgs=maybe",
       "wox-probe: error: '-fdiagnostics-add-output=text:cfgs=maybe': unexpected value 'maybe' "
       "for key 'cfgs'; expected 'yes' or 'no'\nwox-probe: warning: hello\n",
       1},
      // The probe has no SARIF or HTML outputs: a spec naming one is refused
      // once its keys are read, before any file is opened, and the sinks
      // stay as they were.
      {"-fdiagnostics-add-output=sarif:file=x.sarif",
       "wox-probe: error: '-fdiagnostics-add-output=sarif:file=x.sarif': format 'sarif' is not "
       "available in this program\nwox-probe: warning: hello\n",
       1},
      {"-fdiagnostics-set-output=experimental-html:file=x.html",
       "wox-probe: error: '-fdiagnostics-set-output=experimental-html:file=x.html': format "
       "'experimental-html' is not available in this program\nwox-probe: warning: hello\n",
       1},
      {"-fdiagnostics-add-output=sarif:version=9",
       "wox-probe: error: '-fdiagnostics-add-output=sarif:version=9': unexpected value '9' for "
       "key 'version'; known values: '2.1', '2.2-prerelease'\nwox-probe: warning: hello\n",
       1},
  };
  for (const auto &c : cases) {
    run_result r = run_probe(dir, {"diag", c.option, script}, env);
    EXPECT_EQ(r.err, c.err) << c.option;
    EXPECT_EQ(r.status, c.status) << c.option;
  }
  // Both names were given in refused specs above, so neither file may exist afterwards.
  EXPECT_FALSE(std::ifstream(dir / "x.sarif").good());
  EXPECT_FALSE(std::ifstream(dir / "x.html").good());
  const std::string log = dir / "log";
  // A copy of the environment with the log added, so that the logged run differs from the others
  // in that one setting.
  std::vector<std::string> logged = env;
  logged.push_back("WOX_DIAGNOSTICS_LOG=" + log);
  run_probe(dir, {"diag", "-fdiagnostics-set-output=text", script}, logged);
  const std::string text = probe_run::read_file(log);
  // The leading newline pins "handling:" to the start of a line, and the indented line after it
  // shows that set_sink was called while that option was being handled.
  EXPECT_NE(text.find("\nhandling: -fdiagnostics-set-output=text\n"
                      "  diagnostics::context::set_sink\n"),
            std::string::npos)
      << text;
}

// Through the option handlers of "handle": the probe gives them a line
// table of its own, as the programs that handle these options have, so a
// good spec makes a sink and a bad one is reported.
TEST(OutputOptions, ThroughTheHandleProbe) {
  scratch_directory dir;
  const std::vector<std::string> env = {"TERM=dumb", "WOX_COLORS", "COLUMNS"};
  // The "handled" line on standard output says that the option reached its handler, not that it
  // succeeded: the bogus format prints it too, next to an error and status 1.
  const struct {
    std::vector<std::string> options;
    const char *out;
    const char *err;
    int status;
  } cases[] = {
      {{"-fdiagnostics-add-output=text"}, "handled -fdiagnostics-add-output=text\n", "", 0},
      {{"-fdiagnostics-add-output=text:cfgs=yes", "-fdiagnostics-set-output=text"},
       "handled -fdiagnostics-add-output=text:cfgs=yes\nhandled -fdiagnostics-set-output=text\n",
       "",
       0},
      {{"-fdiagnostics-set-output=bogus"},
       "handled -fdiagnostics-set-output=bogus\n",
       "wox-probe: error: '-fdiagnostics-set-output=bogus': unrecognized format 'bogus'; known "
       "formats: 'text', 'sarif', 'experimental-html'\n",
       1},
  };
  for (const auto &c : cases) {
    // The subcommand and its language mask come first, then the options of the case. The first
    // option also labels a failure, so each case needs at least one.
    std::vector<std::string> args = {"handle", "C,common"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    run_result r = run_probe(dir, args, env);
    EXPECT_EQ(r.out, c.out) << c.options[0];
    EXPECT_EQ(r.err, c.err) << c.options[0];
    EXPECT_EQ(r.status, c.status) << c.options[0];
  }
}

} // namespace
