// Tests of process-wide cached state run their bodies in a child process
// that re-executes the test program, so no earlier test in the same program
// can have filled the cache.
#pragma once

#include <gtest/gtest.h>

#include <string>

class FreshProcessTest : public testing::Test {
protected:
  void SetUp() override {
    saved_style_ = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
  void TearDown() override { GTEST_FLAG_SET(death_test_style, saved_style_); }

private:
  std::string saved_style_;
};
