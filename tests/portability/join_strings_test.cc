/*
 * Checks string joining into new blocks, into a block that replaces an old one, and into buffers
 * of the caller. A null pointer ends each argument list, so an empty string can be a piece without
 * ending it.
 */
#include "portability/join-strings.h"

#include "portability/alloc-or-die.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(JoinStrings, NewBlocks) {
  char *joined = join_strings("a", "", "bc", "/def", nullptr);
  EXPECT_STREQ(joined, "abc/def");
  std::free(joined);
  // No pieces still give an allocated empty string, which must be freed.
  char *none = join_strings(nullptr);
  EXPECT_STREQ(none, "");
  std::free(none);
  EXPECT_EQ(join_strings_length("ab", "cde", nullptr), 5u);
  EXPECT_EQ(join_strings_length(nullptr), 0u);
}

TEST(JoinStrings, FreeingMayReuseTheOldString) {
  char *old = strdup_or_die("old");
  // The old block is read before it is freed (the sanitizer build checks).
  char *joined = join_strings_freeing(old, old, "+", old, nullptr);
  EXPECT_STREQ(joined, "old+old");
  // The first argument is given up but not joined, so the result is only x.
  joined = join_strings_freeing(joined, "x", nullptr);
  EXPECT_STREQ(joined, "x");
  char *empty = join_strings_freeing(joined, nullptr);
  EXPECT_STREQ(empty, "");
  std::free(empty);
  char *from_null = join_strings_freeing(nullptr, "y", nullptr);
  EXPECT_STREQ(from_null, "y");
  std::free(from_null);
}

TEST(JoinStrings, IntoBuffers) {
  char buffer[16];
  // The seven letters end at index 6, so the Z shows that the terminator is written.
  buffer[7] = 'Z';
  EXPECT_EQ(join_strings_into(buffer, "abc", "defg", nullptr), buffer);
  EXPECT_STREQ(buffer, "abcdefg");
  EXPECT_STREQ(join_strings_into(buffer, nullptr), "");

  char shared[8];
  join_strings_shared_buffer = shared;
  EXPECT_EQ(join_strings_into_shared_buffer("12", "34", nullptr), shared);
  EXPECT_STREQ(shared, "1234");
  // The global must not keep pointing at a local array after the test returns.
  join_strings_shared_buffer = nullptr;
}

} // namespace
