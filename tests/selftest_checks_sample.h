// Checks written with the self-test macros, which cannot share a file with
// the test framework's own macros of the same names.
#pragma once

namespace selftest_sample {

// Runs eight passing checks.
void run_passing_checks();
// Fails ASSERT_EQ.
void run_failing_check();
void run_failing_streq(const char *a, const char *b);

} // namespace selftest_sample
