// Comparing the outputs of crash-reproduction runs: leading addresses of
// lines are ignored, everything else must match.
#include "../archive-wrappers/scratch-dir.h"
#include "named-case.h"
#include "wox-crash-report.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using named_cases::PrintTo;

// Each table row gives two texts and the expected verdict; the parameterized test writes both into
// a fresh scratch directory and compares the files in both argument orders. A separate test covers
// a path where no file exists.
struct equal_case {
  const char *name;
  std::string a, b;
  bool equal;
};

// At 300 characters this outgrows the 255-character filler used below, so the letter appended to
// it lies far from the line's start.
const std::string long_line(300, 'x');

// Unequal rows differ only in the part under test, so wrongly skipping it would make them equal:
// the 17-digit values differ in their last digit alone, and after 255 fillers the 0x12 and 0x34
// start at offset 255, not at the line's start.
const equal_case equal_cases[] = {
    {"Identical", "one\ntwo\n", "one\ntwo\n", true},
    {"BothEmpty", "", "", true},
    {"DifferentAddresses", "0x1234 in f\n0xdeadbeef in g\n", "0xabcd in f\n0x1 in g\n", true},
    {"AddressNotAtLineStart", "at 0x12 f\n", "at 0x34 f\n", false},
    {"DigitsNotFollowedByBlank", "0x12:f\n", "0x34:f\n", false},
    {"UppercaseDigitsAreNotAddressDigits", "0xAB f\n", "0xCD f\n", false},
    {"NoDigitsAfterPrefix", "0x f\n", "0x g\n", false},
    {"OnlyOneSideHasAnAddress", "0x12 f\n", "f\n", false},
    {"RestDiffers", "0x12 f\n", "0x12 g\n", false},
    {"SeventeenDigitsAreTooMany", "0x12345678901234567 f\n", "0x12345678901234568 f\n", false},
    {"LongLinesCompareInPieces", long_line + "a\n", long_line + "a\n", true},
    {"LongLinesDifferLate", long_line + "a\n", long_line + "b\n", false},
    {"AddressRuleOnlyAtTheStartOfALongLine", std::string(255, 'y') + "0x12 z\n",
     std::string(255, 'y') + "0x34 z\n", false},
    {"FirstShorter", "one\n", "one\ntwo\n", false},
    {"SecondShorter", "one\ntwo\n", "one\n", false},
};

class OutputsEqual : public testing::TestWithParam<equal_case> {};

TEST_P(OutputsEqual, ComparesTheFiles) {
  const equal_case &c = GetParam();
  scratch_dir dir;
  dir.write_file("a", c.a);
  dir.write_file("b", c.b);
  EXPECT_EQ(outputs_equal_ignoring_addresses((dir / "a").c_str(), (dir / "b").c_str()), c.equal);
  // Swapping the arguments catches a comparison that stops at the end of one particular file.
  EXPECT_EQ(outputs_equal_ignoring_addresses((dir / "b").c_str(), (dir / "a").c_str()), c.equal);
}

INSTANTIATE_TEST_SUITE_P(Files, OutputsEqual, testing::ValuesIn(equal_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(OutputsEqual, MissingFileIsNotEqual) {
  scratch_dir dir;
  dir.write_file("a", "x\n");
  EXPECT_FALSE(outputs_equal_ignoring_addresses((dir / "a").c_str(), (dir / "none").c_str()));
}

} // namespace
