// A process-wide free list of 65536-byte blocks, handed out again as obstack
// chunks so that obstacks with that chunk size do not go back to the C
// library for every chunk.
#pragma once

#include <cstddef>

class pooled_block_allocator {
public:
  static constexpr size_t block_size = 65536;

  // Empties `list` without freeing anything.
  static void reset(pooled_block_allocator &list) { list.first_free = nullptr; }

  // Keeps the first `count` blocks of the process-wide pool and frees the rest.
  static void shrink_to(int count);

  // A free block's first word links to the next free block.
  struct free_block {
    free_block *next;
  };
  free_block *first_free = nullptr;
};

// The process-wide pool. Constant initialisation leaves it empty before any
// start-up code can free a chunk into it.
extern constinit pooled_block_allocator block_pool;

// Keeps the first `count` blocks of `list` and frees the rest; a count of 0
// or less frees every block.
void shrink_free_list(pooled_block_allocator &list, int count);

// The chunk allocator and freer for obstack_initialize. The freer reads the
// size from the obstack chunk header, so it is only for obstack chunks.
void *obstack_chunk_alloc_pooled(size_t size);
void obstack_chunk_free_pooled(void *chunk);
