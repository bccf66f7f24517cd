// wox-specgen refuses definitions that do not make the driver's tables.
#include "../archive-wrappers/run-program.h"
#include "../archive-wrappers/scratch-dir.h"

#include <gtest/gtest.h>

namespace {

// The definitions always go to bad.def, so a second call with the same DIR overwrites the first,
// and messages can be matched against a known path. The arguments are the header, the source and
// then the definitions.
program_result specgen(const scratch_dir &dir, const std::string &definitions) {
  dir.write_file("bad.def", definitions);
  return run_program({.executable = WOX_SPECGEN_PATH,
                      .argv = {WOX_SPECGEN_PATH, dir / "out.h", dir / "out.cc", dir / "bad.def"},
                      .environment = {},
                      .capture_dir = dir.path().string()});
}

TEST(Specgen, CountsAndLanguageRowsAreChecked) {
  scratch_dir dir;
  // One static spec and two rows make the counts 1 and 2 below. Row @y is defined, so only @nope
  // is missing.
  program_result r = specgen(dir, "static cpp\n\tx\nrow .x\n\t@nope\nrow @y cpp\n\ty\n");
  EXPECT_EQ(r.exit_status, 1);
  std::string file = dir / "bad.def";
  EXPECT_EQ(r.standard_error, "wox-specgen: 1 static specs, expected 45\n"
                              "wox-specgen: 0 self specs, expected 6\n"
                              "wox-specgen: 0 asm_cpu_spec texts, expected 1\n"
                              "wox-specgen: 0 link command texts, expected 1\n"
                              "wox-specgen: 2 compilers rows, expected 106\n" +
                                  file +
                                  ":3: row '.x' sends its inputs to the missing row '@nope'\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "out.h"));
}

TEST(Specgen, MalformedRecordsAreReported) {
  scratch_dir dir;
  program_result r = specgen(dir, "# comment\n\n\torphan\n");
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.standard_error, dir / "bad.def" + ":3: a text line without its record\n");
  r = specgen(dir, "row .x sideways\n\t@x\n");
  EXPECT_EQ(r.standard_error, dir / "bad.def" + ":1: unknown row flag 'sideways'\n");
  r = specgen(dir, "static version runtime\n\ttext\n");
  EXPECT_EQ(r.standard_error,
            dir / "bad.def" + ":1: a spec set at run time has no built-in text\n");
}

} // namespace
