/*
 * Checks that blocks come zeroed on request, keep their contents when resized and are released by
 * hand, and that passing a finaliser aborts.
 */
#include "zgc-none.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Only its address matters, because both allocators refuse a finaliser.
void finalize(void *) {}

TEST(ZgcNoneTest, ClearedAllocationIsZero) {
  auto *block = static_cast<unsigned char *>(zgc_internal_cleared_alloc_(24, nullptr));
  for (int i = 0; i < 24; i++)
    EXPECT_EQ(block[i], 0) << i;
  zgc_release(block);
}

TEST(ZgcNoneTest, AllocateResizeRelease) {
  auto *block = static_cast<char *>(zgc_internal_alloc_(4, nullptr));
  std::memcpy(block, "abc", 4);
  // Resizing may move the block, so the old pointer is replaced.
  block = static_cast<char *>(zgc_resize(block, 4096));
  EXPECT_STREQ(block, "abc");
  zgc_release(block);
  zgc_release(nullptr);
  zgc_collect();
  zgc_print_statistics();
}

using ZgcNoneDeathTest = testing::Test;

TEST(ZgcNoneDeathTest, FinalisersAreRefused) {
  EXPECT_EXIT(zgc_internal_cleared_alloc_(24, finalize), testing::KilledBySignal(SIGABRT),
              "internal compiler error: in zgc_internal_cleared_alloc_");
  EXPECT_EXIT(zgc_internal_alloc_(24, finalize), testing::KilledBySignal(SIGABRT),
              "internal compiler error: in zgc_internal_alloc_");
}

} // namespace
