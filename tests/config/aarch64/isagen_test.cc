// The generator's checks: definitions that would give wrong tables fail the
// build with a located message.
#include "../../portability/scratch-directory.h"
#include "../../probe/probe-run.h"
#include "../../shell-quote.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

using probe_run::read_file;

namespace {

// A status of -1 means that the run did not end by a normal exit, which keeps it apart from the 1
// of a rejected file.
struct generator_run {
  int status;
  std::string err;
  std::string definitions; // the file the generator read
};

// Runs the generator on the real definitions with FROM replaced by TO.
generator_run run_on_changed(const std::string &from, const std::string &to) {
  scratch_directory dir;
  std::string text = read_file(WOX_ISA_DEFINITIONS);
  if (!from.empty()) {
    // Only the first match is replaced, so FROM must be long enough to hit the intended line.
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
      text.replace(at, from.size(), to);
  }
  const std::string defs = dir.write("isa.def", text);
  const std::string command = shell_quoted(WOX_ISAGEN_PATH) + " " + shell_quoted(dir / "t.h") +
                              " " + shell_quoted(dir / "t.cc") + " " + shell_quoted(defs) + " 2>" +
                              shell_quoted(dir / "err");
  // The command goes through a shell, which is needed for sending the error output to a file and
  // is why each path is quoted.
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(dir / "err"), defs};
}

// The line of the definitions that holds TEXT.
int line_of(const std::string &text) {
  const std::string defs = read_file(WOX_ISA_DEFINITIONS);
  size_t at = defs.find(text);
  // Counts the newlines before TEXT, with lines starting at 1. The unchanged file will do, because
  // a replacement starts at the same offset as the text it replaces.
  return 1 + int(std::count(defs.begin(), defs.begin() + long(at), '\n'));
}

// An empty FROM leaves the definitions as they are. This run shows that they pass, so the failures
// below come from the change alone.
TEST(Aarch64Isagen, AcceptsTheDefinitions) {
  generator_run run = run_on_changed("", "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
}

TEST(Aarch64Isagen, RejectsInconsistentDefinitions) {
  const std::string tail = "wox-aarch64-isagen: the definitions are inconsistent\n";
  // Taking out a whole row breaks only a total, such as 115 cores instead of 116. No single line
  // is to blame, so those messages name just the file.
  const struct {
    std::string from, to;
    std::string message; // after "FILE:LINE: ", LINE being where FROM was
    bool whole_file = false;
  } cases[] = {
      {"core generic-armv9-a 9A 0x00 0x000\n", "", "there are 115 cores, not 116", true},
      {"arch 9_6A armv9.6-a on armv9.5-a adds cmpbr lsui occmo\n", "",
       "there are 17 architectures, not 18", true},
      {"ext f16mm needs simd fp16\n", "", "there are 106 extensions, not 107", true},
      {"ext flagm2 needs flagm ", "ext flagm2 needs flagmx ", "unknown extension 'flagmx'"},
      {"ext flagm2 needs flagm ", "ext flagm needs flagm ", "duplicate extension name 'flagm'"},
      {"ext flagm host", "ext flagm needs flagm2 host", "extension 'flagm' requires itself"},
      {"arch 8_2A armv8.2-a on armv8.1-a", "arch 8_2A armv8.1-a on armv8.1-a",
       "duplicate architecture name 'armv8.1-a'"},
      {"arch 8_2A armv8.2-a on armv8.1-a", "arch 8_2A armv8.2-a on armv8.3-a",
       "'armv8.2-a' is built on a later architecture"},
      {"core cortex-a34 8A", "core cortex-a34 8B", "unknown architecture identifier '8B'"},
      {"core cortex-a35 8A 0x41 0xd04 adds crc", "core cortex-a35 8A 0x41 0xd04 adds crc32",
       "unknown extension 'crc32'"},
      {"ext rng host \"rng\"", "ext rng host \"rng |\"",
       "empty alternative in the host words of 'rng'"},
  };
  for (const auto &c : cases) {
    generator_run run = run_on_changed(c.from, c.to);
    EXPECT_EQ(run.status, 1) << c.message;
    const std::string where =
        c.whole_file ? run.definitions : run.definitions + ":" + std::to_string(line_of(c.from));
    // The full error output is compared, so one wrong definition must give one message and the
    // closing line, with no further errors following from it.
    EXPECT_EQ(run.err, where + ": " + c.message + "\n" + tail);
  }
}

} // namespace
