/*
 * Checks thin wrappers over operating system and stdio services against real pipes and devices:
 * whether a descriptor is open, how much processor time has been used, and opening or reopening
 * streams. The tests share no state and can run in any order.
 */
#include "portability/cpu-time.h"
#include "portability/stdio-streams.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace {

TEST(SystemServices, DescriptorOpen) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_TRUE(descriptor_open_p(fds[0]));
  close(fds[0]);
  EXPECT_FALSE(descriptor_open_p(fds[0]));
  close(fds[1]);
  EXPECT_FALSE(descriptor_open_p(-1));
}

TEST(SystemServices, CpuTimeAdvances) {
  int64_t start = cpu_time_microseconds();
  EXPECT_GE(start, 0);
  volatile uint64_t sink = 0;
  // Spins instead of sleeping, because a sleeping process uses hardly any processor time.
  while (cpu_time_microseconds() - start < 2000)
    sink = sink + 1;
  EXPECT_GE(cpu_time_microseconds() - start, 2000);
}

TEST(SystemServices, StreamsArePlainStdio) {
  unlock_stdio_stream();
  FILE *stream = open_file_unlocked("/dev/null", "r");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(std::fgetc(stream), EOF);
  stream = reopen_file_unlocked("/dev/null", "w", stream);
  ASSERT_NE(stream, nullptr);
  EXPECT_GE(std::fputs("x", stream), 0);
  std::fclose(stream);
  EXPECT_EQ(open_file_unlocked("/nonexistent/file", "r"), nullptr);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  FILE *end = open_descriptor_unlocked(fds[1], "w");
  ASSERT_NE(end, nullptr);
  std::fclose(end);
  // Closing the stream closed its descriptor too, so only the read end remains.
  EXPECT_FALSE(descriptor_open_p(fds[1]));
  close(fds[0]);
}

} // namespace
