// The words a self spec produces, decoded as further options.
#include "driver-test-support.h"

#include <string>

namespace {

class SelfSpecsTest : public driver_state_test {
protected:
  std::string names() const {
    std::string text;
    for (int i = 0; i < n_switches; i++)
      text += std::string(switches[i].name) + (switches[i].validated ? "+ " : " ");
    return text;
  }
};

TEST_F(SelfSpecsTest, WordsBecomeSwitches) {
  const char *words[] = {"-O2", "-o", "x", "-pipe", "-fcompare-debug-second"};
  apply_self_spec_words(words, 5);
  // -o and -fcompare-debug-second are stored once, not handled a second
  // time; -o still names the output, as it would on the command line.
  EXPECT_EQ(names(), "O2 o pipe+ fcompare-debug-second ");
  ASSERT_NE(switches[1].arguments, nullptr);
  EXPECT_STREQ(switches[1].arguments[0], "x");
  EXPECT_STREQ(output_file, "x");
  EXPECT_FALSE(compare_debug_second);
  EXPECT_EQ(switches[n_switches].name, nullptr);
}

TEST_F(SelfSpecsTest, CompareDebugSwitchSetKeepsTheOutput) {
  // The second compilation of -fcompare-debug writes elsewhere; the run's
  // output and stages stay those of the command line.
  const char *words[] = {"-S", "-o", "x"};
  apply_self_spec_words(words, 3, self_spec_kind::compare_debug);
  EXPECT_EQ(names(), "S o ");
  EXPECT_EQ(output_file, nullptr);
  EXPECT_FALSE(have_c);
}

TEST_F(SelfSpecsTest, NoWordsNoSwitches) {
  apply_self_specs("%{fdump-final-insns:-fdump-final-insns=.} %<fdump-final-insns");
  EXPECT_EQ(n_switches, 0);
}

using SelfSpecsDeathTest = SelfSpecsTest;

TEST_F(SelfSpecsDeathTest, InputWordsAreFatal) {
  const char *plain[] = {"foo.c"};
  EXPECT_EXIT(apply_self_spec_words(plain, 1), testing::ExitedWithCode(1),
              "^z\\+\\+: fatal error: switch 'foo.c' does not start with '-'\n");
  const char *dash[] = {"-"};
  EXPECT_EXIT(apply_self_spec_words(dash, 1), testing::ExitedWithCode(1),
              "^z\\+\\+: fatal error: spec-generated switch is just '-'\n");
}

} // namespace
