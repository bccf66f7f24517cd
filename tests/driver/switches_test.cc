// Liveness of switches and the marking of switches that specs name, on
// hand-built switch arrays.
#include "driver-test-support.h"

#include <cstring>

namespace {

class SwitchesTest : public driver_state_test {
protected:
  int add(const char *option, bool known = true) {
    append_switch(option, 0, nullptr, false, known);
    terminate_switches_and_inputs();
    return n_switches - 1;
  }
  const driver_switch &sw(int i) const { return switches[i]; }
};

TEST_F(SwitchesTest, LaterOptimizationLevelCancels) {
  int o2 = add("-O2");
  int o0 = add("-O0");
  EXPECT_FALSE(switch_is_live(o2, 2));
  EXPECT_TRUE(sw(o2).validated);
  EXPECT_EQ(sw(o2).live_flags, SWITCH_CANCELLED);
  // The answer is remembered.
  EXPECT_FALSE(switch_is_live(o2, 2));
  EXPECT_TRUE(switch_is_live(o0, 2));
  EXPECT_EQ(sw(o0).live_flags, SWITCH_LIVE);
}

TEST_F(SwitchesTest, OneLetterTestIsNeverCancelled) {
  int o2 = add("-O2");
  add("-O0");
  EXPECT_TRUE(switch_is_live(o2, 1));
  EXPECT_TRUE(switch_is_live(o2, 0));
  EXPECT_EQ(sw(o2).live_flags, 0u);
  // The length is compared unsigned: -1 is a test of the whole name.
  EXPECT_FALSE(switch_is_live(o2, size_t(-1)));
}

TEST_F(SwitchesTest, NegativeFormsCancelEachOther) {
  int wall = add("-Wall");
  int fno = add("-fno-foo", false);
  int ffoo = add("-ffoo");
  int wno_all = add("-Wno-all");
  int gno = add("-gno-x");
  EXPECT_FALSE(switch_is_live(wall, 4));
  EXPECT_TRUE(sw(wall).validated);
  EXPECT_FALSE(switch_is_live(fno, 5));
  // Only known switches become validated by being cancelled.
  EXPECT_FALSE(sw(fno).validated);
  EXPECT_TRUE(switch_is_live(ffoo, 4));
  EXPECT_TRUE(switch_is_live(wno_all, 7));
  EXPECT_TRUE(switch_is_live(gno, 5));
}

TEST_F(SwitchesTest, OtherLettersAreNotCancelled) {
  int x = add("-xno-y");
  add("-xy");
  int d = add("-dfoo");
  add("-dno-foo");
  EXPECT_TRUE(switch_is_live(x, 5));
  EXPECT_TRUE(switch_is_live(d, 4));
}

TEST_F(SwitchesTest, SuppressedAndCancelledFlagsDecide) {
  int a = add("-Wextra");
  switches[a].live_flags = SWITCH_LIVE | SWITCH_SUPPRESSED_FOR_GOOD;
  EXPECT_FALSE(switch_is_live(a, 7));
  switches[a].live_flags = SWITCH_LIVE | SWITCH_SUPPRESSED;
  EXPECT_TRUE(switch_is_live(a, 7));
}

TEST_F(SwitchesTest, MarkingFollowsConditionsAndBodies) {
  int c = add("-c");
  int o = add("-o");
  int wall = add("-Wall");
  int wno = add("-Wno-x");
  int pedantic = add("-pedantic-errors");
  int unknown = add("-fzz", false);
  int cxx = add("-cxx");
  const char spec[] = "c:x} %{W*&pedantic*} %{.c:%{o*}} %{!fzz:y}";
  const char *end = mark_switches_named_in_spec(spec, false, true);
  EXPECT_EQ(std::string(end), " %{W*&pedantic*} %{.c:%{o*}} %{!fzz:y}");
  EXPECT_TRUE(sw(c).validated);
  // Without '*' the name must end with the atom.
  EXPECT_FALSE(sw(cxx).validated);
  mark_switches_named_in_spec(std::strstr(spec, "W*"), false, true);
  EXPECT_TRUE(sw(wall).validated && sw(wno).validated && sw(pedantic).validated);
  // A suffix test names no switch; the group in its body does.
  mark_switches_named_in_spec(std::strstr(spec, ".c:"), false, true);
  EXPECT_TRUE(sw(o).validated);
  mark_switches_named_in_spec(std::strstr(spec, "!fzz"), false, true);
  EXPECT_FALSE(sw(unknown).validated);
  // A user's spec also validates switches that the option table does not know.
  mark_switches_named_in_spec(std::strstr(spec, "!fzz"), true, true);
  EXPECT_TRUE(sw(unknown).validated);
}

TEST_F(SwitchesTest, MarkingAlternativesAndUnbracedNames) {
  int e = add("-E");
  int mm = add("-MM");
  int dumpdir = add("-dumpdir");
  int m = add("-M");
  const char spec[] = "E|MM:a;:b} rest";
  EXPECT_EQ(std::string(mark_switches_named_in_spec(spec, false, true)), " rest");
  EXPECT_TRUE(sw(e).validated && sw(mm).validated);
  EXPECT_FALSE(sw(m).validated);
  EXPECT_EQ(std::string(mark_switches_named_in_spec("dumpdir %<dumpbase", false, false)),
            "%<dumpbase");
  EXPECT_TRUE(sw(dumpdir).validated);
}

// A driver run again: the new array of as many switches may come back at
// the old one's address (it usually does without the sanitizers), and must
// not be looked up through the index of the old one.
TEST_F(SwitchesTest, ResetForgetsTheIndexOfTheOldArray) {
  add("-fx");
  add("-fno-x");
  EXPECT_FALSE(switch_given("fx"));
  reset_driver_state();
  int fx = add("-fx");
  add("-O2");
  EXPECT_TRUE(switch_given("fx"));
  EXPECT_EQ(sw(fx).live_flags, SWITCH_LIVE);
}

} // namespace
