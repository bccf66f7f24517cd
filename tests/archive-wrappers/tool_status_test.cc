/*
 * Hands prepared wait statuses to tool_exit_status and checks the returned exit code together with
 * the exact text written to standard error, so no real tool has to run.
 */
#include "archive-wrappers/tool-status.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>

namespace {

struct status_case {
  // An encoded status, not an exit code: W_EXITCODE(3, 0) is 3 << 8, or 768, from which the call
  // must return 3.
  int wait_status;
  int expected;
  const char *message;
};

TEST(ToolExitStatus, FollowsTheWaitStatus) {
  const status_case cases[] = {
      {0, 0, ""},
      {W_EXITCODE(3, 0), 3, ""},
      {W_EXITCODE(255, 0), 255, ""},
      {SIGSEGV, 1, "/x/ar terminated with signal 11 [Segmentation fault]\n"},
      {SIGSEGV | WCOREFLAG, 1,
       "/x/ar terminated with signal 11 [Segmentation fault], core dumped\n"},
      {SIGKILL, 1, "/x/ar terminated with signal 9 [Killed]\n"},
      // Stopped and continued tools end the wrapper silently.
      {W_STOPCODE(SIGSTOP), 1, ""},
      {0xffff, 1, ""},
  };
  for (const status_case &c : cases) {
    testing::internal::CaptureStderr();
    int result = tool_exit_status("/x/ar", c.wait_status);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << std::hex << c.wait_status;
    EXPECT_EQ(result, c.expected) << std::hex << c.wait_status;
  }
}

} // namespace
