// The exit status that compute_exit_code derives from what happened.
#include "driver-test-support.h"

namespace {

class ExitCodeTest : public driver_state_test {};

TEST_F(ExitCodeTest, Statuses) {
  EXPECT_EQ(compute_exit_code(), 0);
  set_error_count(1);
  EXPECT_EQ(compute_exit_code(), 1);
  // The greatest status starts at 1, so -pass-exit-codes never gives 0
  // after errors.
  pass_exit_codes = true;
  EXPECT_EQ(compute_exit_code(), 1);
  greatest_status = 3;
  EXPECT_EQ(compute_exit_code(), 3);
  signal_count = 1;
  EXPECT_EQ(compute_exit_code(), 2);
}

TEST_F(ExitCodeTest, SorryCountsAsError) {
  global_context->m_diagnostic_counters[diagnostics::kind::sorry] = 1;
  EXPECT_TRUE(errors_seen());
  EXPECT_EQ(compute_exit_code(), 1);
}

} // namespace
