// The library's own memory: whole pages from the system, handed out in
// pieces and reused through a short free list. The heap may be corrupt when
// a backtrace is wanted, so nothing here touches it.
#pragma once

#include "backtrace/state.h"

namespace framewalk {

// A freed block keeps this record in its own first bytes.
struct free_block {
  free_block *next;
  size_t size;
};

// A freed block the free list had no room for: [start, end).
struct spilled_block {
  uintptr_t start;
  uintptr_t end;
};

inline constexpr size_t min_free_block = sizeof(free_block);
inline constexpr size_t max_free_blocks = 16;

// SIZE bytes aligned to 8, or null after reporting "mmap" (with a null
// ON_ERROR nothing is reported).
void *block_alloc(backtrace_state *state, size_t size, error_callback on_error, void *data);

// Gives SIZE bytes at MEMORY back: large whole-page blocks to the system,
// the rest to the free list. Blocks the list has no room for are kept
// aside and merged with their neighbours from time to time, and the whole
// pages that come free that way go back to the system, so building and
// releasing data again and again does not grow the process.
void block_free(backtrace_state *state, void *memory, size_t size, error_callback on_error,
                void *data);

// Bytes the state has mapped and not given back; for tests that memory
// stays bounded.
size_t mapped_byte_count(const backtrace_state *state);

// Entries on the free list; for tests of the list's limits.
size_t free_block_count(const backtrace_state *state);

// The system page size.
size_t page_size();

} // namespace framewalk
