// wox-probe aarch64 and cpu-detect, run as separate programs: the messages
// as the driver prints them, and detection from CPU description files.
#include "../../probe/probe-run.h"
#include "config/aarch64/aarch64-isa-tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using probe_run::run_probe;
using probe_run::run_result;

namespace {

// Written out by hand in the order the note prints it, so a new architecture has to be added here
// as well. There is no trailing space, because the expected messages continue directly with a
// newline or "; did you mean".
const char *const arch_list = "armv8-a armv8.1-a armv8.2-a armv8.3-a armv8.4-a armv8.5-a "
                              "armv8.6-a armv8.7-a armv8.8-a armv8.9-a armv8-r armv9-a armv9.1-a "
                              "armv9.2-a armv9.3-a armv9.4-a armv9.5-a armv9.6-a native";

// The space goes before each name but the first, so {"a", "b"} gives "a b" and a count of 0 gives
// an empty string.
std::string join_names(const char *const *names, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; i++)
    out += (i ? " " : "") + std::string(names[i]);
  return out;
}

// A -mcpu value comes out as an architecture plus extensions: cortex-a72 becomes "armv8-a+crc",
// and taking crc away from cortex-a53 leaves plain "armv8-a". A -mtune value comes back as it was
// given.
TEST(Aarch64Probe, Rewrites) {
  scratch_directory dir;
  const struct {
    const char *kind, *value, *out;
  } cases[] = {
      {"march", "armv8.2-a+crypto", "armv8.2-a+crc+crypto\n"},
      {"march", "armv8-a+nofp", "armv8-a+nofp\n"},
      {"mcpu", "cortex-a72", "armv8-a+crc\n"},
      {"mcpu", "cortex-a53+nocrc", "armv8-a\n"},
      {"mcpu", "cortex-r82", "armv8-r\n"},
      {"mtune", "cortex-a72", "cortex-a72\n"},
  };
  for (const auto &c : cases) {
    run_result r = run_probe(dir, {"aarch64", c.kind, c.value});
    EXPECT_EQ(r.status, 0) << c.value;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

// There are two forms of hint. A close name for the same option is appended to the list of valid
// arguments after a semicolon, while a name that belongs to the other option gets a note line of
// its own. A missing name is reported without any list, quoting the whole option as typed.
TEST(Aarch64Probe, Messages) {
  scratch_directory dir;
  // Built from the table, so new cores appear here by themselves. The hint for "cortex-a7" is
  // still a literal and changes if a closer name is added.
  const std::string cores = join_names(aarch64_core_candidates, aarch64_core_candidate_count);
  const struct {
    const char *kind, *value;
    std::string err;
  } cases[] = {
      {"march", "cortex-a72",
       "wox-probe: error: unknown value 'cortex-a72' for '-march'\n"
       "wox-probe: note: valid arguments are: " +
           std::string(arch_list) + "\nwox-probe: note: did you mean '-mcpu=cortex-a72'?\n"},
      {"march", "armv8.2a",
       "wox-probe: error: unknown value 'armv8.2a' for '-march'\n"
       "wox-probe: note: valid arguments are: " +
           std::string(arch_list) + "; did you mean 'armv8.2-a'?\n"},
      {"mcpu", "armv8-a",
       "wox-probe: error: unknown value 'armv8-a' for '-mcpu'\n"
       "wox-probe: note: valid arguments are: " +
           cores + "\nwox-probe: note: did you mean '-march=armv8-a'?\n"},
      {"mtune", "cortex-a7",
       "wox-probe: error: unknown value 'cortex-a7' for '-mtune'\n"
       "wox-probe: note: valid arguments are: " +
           cores + "; did you mean 'cortex-a57'?\n"},
      {"march", "armv8-a+", "wox-probe: error: missing arch name in '-march=armv8-a+'\n"},
      {"march", "+crc", "wox-probe: error: missing arch name in '-march=+crc'\n"},
      {"march", "armv8-a+no", "wox-probe: error: missing arch name in '-march=armv8-a+no'\n"},
      {"mcpu", "", "wox-probe: error: missing cpu name in '-mcpu='\n"},
      {"march", "", "wox-probe: error: missing arch name in '-march='\n"},
      {"mcpu", "cortex-a53+nocrc+",
       "wox-probe: error: missing cpu name in "
       "'-mcpu=cortex-a53+nocrc+'\n"},
  };
  for (const auto &c : cases) {
    run_result r = run_probe(dir, {"aarch64", c.kind, c.value});
    EXPECT_EQ(r.status, 1) << c.value;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

// The extension note lists all 107 names; its hint is the closest one.
TEST(Aarch64Probe, InvalidFeature) {
  scratch_directory dir;
  run_result r = run_probe(dir, {"aarch64", "mcpu", "cortex-a53+crypt"});
  EXPECT_EQ(r.status, 1);
  // Only both ends of the long note are compared. The space that closes this text and the one that
  // opens the other keep a longer name from matching by its beginning or end.
  const std::string first = "wox-probe: error: invalid feature modifier 'crypt' in "
                            "'-mcpu=cortex-a53+crypt'\nwox-probe: note: valid arguments are: rng "
                            "flagm flagm2 lse fp simd ";
  EXPECT_EQ(r.err.substr(0, first.size()), first);
  const std::string last = " f16f32mm f16mm; did you mean 'crypto'?\n";
  // Stops the test on short output, where the subtraction below would wrap and substr would throw.
  ASSERT_GT(r.err.size(), last.size());
  EXPECT_EQ(r.err.substr(r.err.size() - last.size()), last);
  // Spaces stand in for the number of names: 12 up to the first name (7 in the error line, 5 in
  // the note), 106 between 107 names, and 4 in the hint. One more extension raises the 106 by one.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), ' '), 12 + 106 + 4);
}

// Failing to detect anything is not an error: the program prints "(none)" and still exits with 0.
// Without a feature list the cpu request gives nothing, yet tune still names the core. Two kinds
// of core are joined by a dot.
TEST(Aarch64Probe, CpuDetect) {
  scratch_directory dir;
  // The macro must expand to a string literal for this concatenation to compile, and the closing
  // slash is needed because file names are appended directly.
  const std::string fixtures = WOX_TEST_SOURCE_DIR "/config/aarch64/cpuinfo/";
  const struct {
    const char *file, *request, *out;
  } cases[] = {
      {"cortex-a72.txt", "cpu", "-mcpu=cortex-a72+crc+crypto\n"},
      {"cortex-a72.txt", "arch", "-march=armv8-a+crc+crypto\n"},
      {"cortex-a72.txt", "tune", "-mtune=cortex-a72\n"},
      {"big-little.txt", "cpu", "-mcpu=cortex-a72.cortex-a53+crc+crypto\n"},
      {"big-little.txt", "tune", "-mtune=cortex-a72.cortex-a53\n"},
      {"no-features.txt", "cpu", "(none)\n"},
      {"no-features.txt", "tune", "-mtune=cortex-a72\n"},
      {"missing.txt", "cpu", "(none)\n"},
  };
  for (const auto &c : cases) {
    run_result r = run_probe(dir, {"cpu-detect", c.request}, {"WOX_CPUINFO=" + fixtures + c.file});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out) << c.file << " " << c.request;
  }
}

} // namespace
