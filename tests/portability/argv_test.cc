/*
 * Checks that an argument vector is counted, deeply copied and freed, with empty and null vectors
 * included.
 */
#include "portability/argv.h"

#include <gtest/gtest.h>

namespace {

TEST(ArgumentVectors, CopyCountAndFree) {
  char a[] = "one", b[] = "", c[] = "three";
  char *vector[] = {a, b, c, nullptr};
  EXPECT_EQ(count_arguments(vector), 3);
  char **copy = copy_argument_vector(vector);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(count_arguments(copy), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(copy[i], vector[i]);
    // Equal text at a different address proves that each string was duplicated, not just the
    // pointer array.
    EXPECT_NE(copy[i], vector[i]);
  }
  EXPECT_EQ(copy[3], nullptr);
  free_argument_vector(copy);

  char *empty[] = {nullptr};
  copy = copy_argument_vector(empty);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy[0], nullptr);
  free_argument_vector(copy);

  // Null passes through all three functions: null copy, count 0, harmless free.
  EXPECT_EQ(copy_argument_vector(nullptr), nullptr);
  EXPECT_EQ(count_arguments(nullptr), 0);
  free_argument_vector(nullptr);
}

} // namespace
