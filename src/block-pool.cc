/*
 * Recycles obstack chunks of one size: freeing pushes them on a list threaded through the blocks
 * themselves, allocating pops the latest, and shrinking returns the tail to the C library.
 */
#include "block-pool.h"

#include "portability/alloc-or-die.h"
#include "portability/obstack.h"

#include <cstdlib>

constinit pooled_block_allocator block_pool;

void shrink_free_list(pooled_block_allocator &list, int count) {
  // With five blocks and a count of 2 this ends at the second block's link, so three are freed; a
  // count of 0 clears first_free itself.
  pooled_block_allocator::free_block **link = &list.first_free;
  for (int i = 0; i < count; ++i) {
    if (!*link)
      return;
    link = &(*link)->next;
  }
  pooled_block_allocator::free_block *block = *link;
  *link = nullptr;
  while (block) {
    pooled_block_allocator::free_block *next = block->next;
    std::free(block);
    block = next;
  }
}

void pooled_block_allocator::shrink_to(int count) {
  shrink_free_list(block_pool, count);
}

void *obstack_chunk_alloc_pooled(size_t size) {
  if (size == pooled_block_allocator::block_size && block_pool.first_free) {
    pooled_block_allocator::free_block *block = block_pool.first_free;
    block_pool.first_free = block->next;
    return block;
  }
  return malloc_or_die(size);
}

void obstack_chunk_free_pooled(void *chunk) {
  const char *start = static_cast<const char *>(chunk);
  // The size must be read before the link is written below, since that reuses the chunk's first
  // bytes.
  if (size_t(static_cast<obstack_chunk *>(chunk)->limit - start) !=
      pooled_block_allocator::block_size) {
    std::free(chunk);
    return;
  }
  auto *block = static_cast<pooled_block_allocator::free_block *>(chunk);
  block->next = block_pool.first_free;
  block_pool.first_free = block;
}
