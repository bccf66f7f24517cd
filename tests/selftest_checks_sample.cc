/*
 * Expands each self-test macro inside plain functions, so that a program built on another test
 * framework can call them and watch them pass or fail.
 */
#include "selftest_checks_sample.h"

#include "selftest-checks.h"

namespace selftest_sample {

void run_passing_checks() {
  ASSERT_TRUE(true);
  ASSERT_FALSE(false);
  ASSERT_EQ(1, 1);
  ASSERT_NE(1, 2);
  ASSERT_GT(2, 1);
  ASSERT_LT(1, 2);
  ASSERT_STREQ("test", "test");
  ASSERT_STR_CONTAINS("foo bar baz", "bar");
}

void run_failing_check() {
  ASSERT_EQ(1, 2);
}

void run_failing_streq(const char *a, const char *b) {
  ASSERT_STREQ(a, b);
}

} // namespace selftest_sample
