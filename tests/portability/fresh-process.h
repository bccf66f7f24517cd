// Tests of process-wide cached state run their bodies in a child process
// that re-executes the test program, so no earlier test in the same program
// can have filled the cache.
#pragma once

#include <gtest/gtest.h>

class FreshProcessTest : public testing::Test {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};
