/*
 * Checks a free list of memory blocks of one fixed size that sits behind an allocate and free pair
 * for obstack chunks. A block given back goes to the front of block_pool, and the next request for
 * exactly block_size bytes takes it from there, while other sizes go past the list. The list
 * outlives a single test, so the fixture empties it before and after each one. Blocks come from
 * malloc, so a test that takes one out of the list frees it itself.
 */
#include "block-pool.h"

#include "portability/obstack.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr size_t block_size = pooled_block_allocator::block_size;

size_t pool_length(const pooled_block_allocator &list) {
  size_t length = 0;
  for (auto *block = list.first_free; block; block = block->next)
    ++length;
  return length;
}

// A block laid out as an obstack chunk whose limit lies `size` bytes after
// its start.
void *fake_chunk(size_t size) {
  auto *chunk = static_cast<obstack_chunk *>(std::malloc(size));
  chunk->limit = reinterpret_cast<char *>(chunk) + size;
  chunk->previous = nullptr;
  return chunk;
}

class BlockPool : public ::testing::Test {
protected:
  void SetUp() override { pooled_block_allocator::shrink_to(0); }
  void TearDown() override { pooled_block_allocator::shrink_to(0); }
};

TEST_F(BlockPool, LastFreedBlockIsReusedFirst) {
  void *first = obstack_chunk_alloc_pooled(block_size);
  void *second = obstack_chunk_alloc_pooled(block_size);
  // The free function gets no size and has to work it out from the chunk's limit, which a fresh
  // block does not have yet. An obstack would fill it in; here it is done by hand.
  static_cast<obstack_chunk *>(first)->limit = static_cast<char *>(first) + block_size;
  static_cast<obstack_chunk *>(second)->limit = static_cast<char *>(second) + block_size;
  obstack_chunk_free_pooled(first);
  obstack_chunk_free_pooled(second);
  EXPECT_EQ(pool_length(block_pool), 2u);
  EXPECT_EQ(obstack_chunk_alloc_pooled(block_size), second);
  EXPECT_EQ(obstack_chunk_alloc_pooled(block_size), first);
  EXPECT_EQ(pool_length(block_pool), 0u);
  std::free(first);
  std::free(second);
}

TEST_F(BlockPool, OtherSizesNeverTouchThePool) {
  obstack_chunk_free_pooled(fake_chunk(block_size));
  ASSERT_EQ(pool_length(block_pool), 1u);
  void *pooled = block_pool.first_free;
  for (size_t size : {size_t(1), block_size - 1, block_size + 1, size_t(4064)}) {
    void *block = obstack_chunk_alloc_pooled(size);
    EXPECT_NE(block, pooled);
    EXPECT_EQ(pool_length(block_pool), 1u);
    std::free(block);
  }
  // Chunks one byte short of or past the block size go back to the C library.
  obstack_chunk_free_pooled(fake_chunk(block_size - 1));
  // With the chunk above, this brackets the block size from both sides, so the match must be
  // exact.
  obstack_chunk_free_pooled(fake_chunk(block_size + 1));
  EXPECT_EQ(pool_length(block_pool), 1u);
  EXPECT_EQ(block_pool.first_free, pooled);
}

TEST_F(BlockPool, ShrinkKeepsTheFirstBlocks) {
  std::vector<void *> blocks;
  for (int i = 0; i < 3; ++i) {
    blocks.push_back(fake_chunk(block_size));
    obstack_chunk_free_pooled(blocks.back());
  }
  pooled_block_allocator::shrink_to(3);
  pooled_block_allocator::shrink_to(5);
  EXPECT_EQ(pool_length(block_pool), 3u);
  pooled_block_allocator::shrink_to(1);
  EXPECT_EQ(pool_length(block_pool), 1u);
  // Blocks are pushed at the front, so the one freed last, blocks[2], is the one that stays.
  EXPECT_EQ(block_pool.first_free, blocks[2]);
  // A negative limit acts like zero and empties the list.
  pooled_block_allocator::shrink_to(-4);
  EXPECT_EQ(block_pool.first_free, nullptr);

  // The same on a list of one's own; reset forgets without freeing.
  pooled_block_allocator list;
  void *own = fake_chunk(block_size);
  list.first_free = static_cast<pooled_block_allocator::free_block *>(own);
  list.first_free->next = nullptr;
  shrink_free_list(list, 1);
  EXPECT_EQ(list.first_free, own);
  pooled_block_allocator::reset(list);
  EXPECT_EQ(list.first_free, nullptr);
  // The reset only cleared first_free, so the block still belongs to the test.
  std::free(own);
  shrink_free_list(list, 0);
}

TEST_F(BlockPool, ObstackWithPoolSizedChunksRecyclesThem) {
  obstack stack;
  obstack_initialize(&stack, block_size, 0, obstack_chunk_alloc_pooled, obstack_chunk_free_pooled);
  void *first = stack.chunk;
  obstack_new_object(&stack, 100);
  obstack_new_object(&stack, block_size - 200);
  // The second chunk is larger than a block and is not pooled.
  obstack_release(&stack, nullptr);
  EXPECT_EQ(pool_length(block_pool), 1u);
  EXPECT_EQ(block_pool.first_free, first);

  obstack_initialize(&stack, block_size, 0, obstack_chunk_alloc_pooled, obstack_chunk_free_pooled);
  EXPECT_EQ(static_cast<void *>(stack.chunk), first);
  EXPECT_EQ(pool_length(block_pool), 0u);
  // The chunk goes back to the pool here, and TearDown empties that.
  obstack_release(&stack, nullptr);
}

} // namespace
