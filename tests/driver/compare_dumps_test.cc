// The comparison of the two final-insns dumps of -fcompare-debug.
#include "../archive-wrappers/scratch-dir.h"
#include "../replace-all.h"
#include "driver-test-support.h"
#include "named-case.h"

#include <string>

namespace {

using named_cases::PrintTo;

// Runs compare_debug_dumps on pairs of files written into a scratch directory and checks three
// results together: the returned verdict, the exact text on stderr, and whether the driver counts
// an error. A table drives the file contents, from equal dumps to a missing one, and a separate
// test passes a directory as a dump. Each run gets its own directory, so the expected paths are
// filled in after it exists.
struct dumps_case {
  const char *name;
  const char *first; // null: no such file
  const char *second;
  bool same;
  const char *message; // "$1"/"$2" stand for the two paths
};

// Equal lengths with other bytes give the plain failure ("abc\n" and "abd\n", 4 bytes each); 4
// against 5 bytes adds "(length)".
const dumps_case cases[] = {
    {"Equal", "abc\n", "abc\n", true, ""},
    {"BothEmpty", "", "", true, ""},
    {"SameLengthDifferent", "abc\n", "abd\n", false,
     "z++: error: in.c: '-fcompare-debug' failure\n"},
    {"DifferentLength", "abc\n", "abcd\n", false,
     "z++: error: in.c: '-fcompare-debug' failure (length)\n"},
    {"FirstMissing", nullptr, "x", false,
     "z++: error: in.c: could not determine length of compare-debug file $1\n"},
    {"SecondMissing", "x", nullptr, false,
     "z++: error: in.c: could not determine length of compare-debug file $2\n"},
};

// driver_state_test already brings in testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would add a second Test base.
class CompareDumpsTest : public driver_state_test,
                         public testing::WithParamInterface<dumps_case> {};

std::string substitute(const std::string &text, const std::string &a, const std::string &b) {
  return test_text::replace_all(text, {{"$1", a}, {"$2", b}});
}

TEST_P(CompareDumpsTest, Compare) {
  const dumps_case &c = GetParam();
  scratch_dir dir;
  std::string first = dir / "first.gkd", second = dir / "second.gkd";
  // Null leaves the file unwritten, while "" creates an empty one; BothEmpty and the missing rows
  // depend on that difference.
  if (c.first)
    dir.write_file("first.gkd", c.first);
  if (c.second)
    dir.write_file("second.gkd", c.second);
  testing::internal::CaptureStderr();
  bool same = compare_debug_dumps("in.c", first.c_str(), second.c_str());
  // Text still buffered in stderr would be missing from the captured string.
  std::fflush(stderr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(same, c.same);
  EXPECT_EQ(err, substitute(c.message, first, second));
  EXPECT_EQ(errors_seen(), !c.same);
}

INSTANTIATE_TEST_SUITE_P(Dumps, CompareDumpsTest, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<dumps_case> &info) {
                           return std::string(info.param.name);
                         });

// The second path is a readable empty file, so the message has to name the directory.
TEST_F(driver_state_test, DirectoryIsNoDump) {
  scratch_dir dir;
  dir.make_dir("d");
  dir.write_file("f", "");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(compare_debug_dumps("in.c", (dir / "d").c_str(), (dir / "f").c_str()));
  std::fflush(stderr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "z++: error: in.c: could not determine length of compare-debug file " + (dir / "d") +
                "\n");
}

} // namespace
