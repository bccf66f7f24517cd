// wox-probe doc-url and outputs-equal, run as programs.
#include "../archive-wrappers/run-program.h"
#include "../archive-wrappers/scratch-dir.h"
#include "named-case.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using named_cases::PrintTo;

struct probe_case {
  const char *name;
  // Only a "$W" that starts a word is replaced, so one in the middle of a word would reach the
  // program as it stands.
  std::vector<std::string> args; // "$W" is the scratch directory
  const char *out;
  int status;
};

const probe_case probe_cases[] = {
    {"PragmaRow", {"doc-url", "#pragma pack"}, "wox/Structure-Layout-Pragmas.html\n", 0},
    {"NegativeOption", {"doc-url", "-fno-inline"}, "wox/Optimize-Options.html#index-finline\n", 0},
    {"Nothing", {"doc-url", ")"}, "(none)\n", 0},
    {"EqualButForAddresses", {"outputs-equal", "$W/a", "$W/b"}, "equal\n", 0},
    {"Different", {"outputs-equal", "$W/a", "$W/c"}, "different\n", 0},
    {"DocUrlMisused", {"doc-url"}, "", 2},
};

class ProbeDocUrl : public testing::TestWithParam<probe_case> {};

TEST_P(ProbeDocUrl, PrintsOneLine) {
  const probe_case &c = GetParam();
  scratch_dir dir;
  // a and b differ only in the hexadecimal number, while a and c differ in the name after "in".
  // The first pair must therefore compare equal and the second different, both with status 0.
  dir.write_file("a", "0x12 in f\nx\n");
  dir.write_file("b", "0xffee in f\nx\n");
  dir.write_file("c", "0x12 in g\nx\n");
  program_run run{.executable = WOX_PROBE_PATH,
                  .argv = {WOX_PROBE_PATH},
                  .capture_dir = dir.path().string(),
                  .pipe_outputs = true};
  // The copy is needed because the table is const and shared by the cases.
  for (std::string arg : c.args) {
    // "$W/a" loses its first two characters and becomes the scratch path followed by "/a".
    if (arg.rfind("$W", 0) == 0)
      arg = dir.path().string() + arg.substr(2);
    run.argv.push_back(arg);
  }
  program_result r = run_program(run);
  // The misuse case expects status 2 and nothing on standard output; standard error is only shown
  // when the status is wrong.
  EXPECT_EQ(r.exit_status, c.status) << r.standard_error;
  EXPECT_EQ(r.standard_output, c.out);
}

INSTANTIATE_TEST_SUITE_P(Commands, ProbeDocUrl, testing::ValuesIn(probe_cases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
