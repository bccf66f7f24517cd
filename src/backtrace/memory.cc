#include "backtrace/memory.h"

#include <cerrno>
#include <sys/mman.h>
#include <unistd.h>

namespace framewalk {
namespace {

constexpr size_t unmap_threshold = 65536;

// Taken by an atomic exchange, so a thread that finds the lock held can go
// on at once (mapping fresh memory, or dropping a block) instead of waiting.
bool try_lock(backtrace_state *state) {
  if (!state->multi_threaded)
    return true;
  return __atomic_exchange_n(&state->alloc_lock, 1, __ATOMIC_ACQUIRE) == 0;
}

void unlock(backtrace_state *state) {
  if (state->multi_threaded)
    __atomic_store_n(&state->alloc_lock, 0, __ATOMIC_RELEASE);
}

// Rounds SIZE up to a multiple of UNIT (a power of two); 0 on overflow.
size_t round_up(size_t size, size_t unit) {
  if (size > SIZE_MAX - (unit - 1))
    return 0;
  return (size + unit - 1) & ~(unit - 1);
}

void block_free_locked(backtrace_state *state, void *memory, size_t size) {
  if (size < min_free_block)
    return;
  size_t count = 0;
  free_block **smallest = nullptr;
  for (free_block **link = &state->free_blocks; *link; link = &(*link)->next) {
    ++count;
    if (!smallest || (*link)->size < (*smallest)->size)
      smallest = link;
  }
  if (count >= max_free_blocks) {
    if (size <= (*smallest)->size)
      return;
    *smallest = (*smallest)->next;
  }
  free_block *block = static_cast<free_block *>(memory);
  block->next = state->free_blocks;
  block->size = size;
  state->free_blocks = block;
}

// First fit from the free list; a remainder big enough to hold a list
// record goes back on the list.
void *take_free_block(backtrace_state *state, size_t size) {
  for (free_block **link = &state->free_blocks; *link; link = &(*link)->next) {
    free_block *block = *link;
    if (block->size < size)
      continue;
    *link = block->next;
    if (block->size - size >= min_free_block)
      block_free_locked(state, reinterpret_cast<unsigned char *>(block) + size, block->size - size);
    return block;
  }
  return nullptr;
}

} // namespace

size_t page_size() {
  static const size_t size = size_t(getpagesize());
  return size;
}

void *block_alloc(backtrace_state *state, size_t size, error_callback on_error, void *data) {
  // An empty request still gets a distinct block; a size that overflows
  // when rounded up can never be mapped.
  size = round_up(size ? size : 1, 8);
  if (size == 0) {
    if (on_error)
      on_error(data, "mmap", ENOMEM);
    return nullptr;
  }
  if (try_lock(state)) {
    void *found = take_free_block(state, size);
    unlock(state);
    if (found)
      return found;
  }
  const size_t mapped = round_up(size, page_size());
  void *memory =
      mapped ? mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
             : MAP_FAILED;
  if (memory == MAP_FAILED) {
    if (on_error)
      on_error(data, "mmap", mapped ? errno : ENOMEM);
    return nullptr;
  }
  if (mapped > size)
    block_free(state, static_cast<unsigned char *>(memory) + size, mapped - size, on_error, data);
  return memory;
}

void block_free(backtrace_state *state, void *memory, size_t size, error_callback, void *) {
  const size_t page = page_size();
  if (size >= unmap_threshold && reinterpret_cast<uintptr_t>(memory) % page == 0 &&
      size % page == 0 && munmap(memory, size) == 0)
    return;
  if (!try_lock(state))
    return;
  block_free_locked(state, memory, size);
  unlock(state);
}

size_t free_block_count(const backtrace_state *state) {
  size_t count = 0;
  for (const free_block *block = state->free_blocks; block; block = block->next)
    ++count;
  return count;
}

} // namespace framewalk
