#include "backtrace/memory.h"

#include "backtrace/sort-records.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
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

// Mappings this large are mostly the decoders' outputs and the DWARF
// reader's tables, which are written whole: asked to be backed by large
// pages, they take one page fault for each 2 MiB instead of one for each
// page, which more than halved the processor time of decoding 100 MB and
// of reading a line program of four million rows. Only whole large pages
// can be had, so such a mapping starts on a large-page boundary, and only
// the large pages the request fills are asked for: the tail of its last
// page goes to the free list without the advice.
constexpr size_t large_page = size_t(2) << 20;

void count_mapped(backtrace_state *state, size_t size) {
  const size_t mapped = __atomic_add_fetch(&state->mapped_bytes, size, __ATOMIC_RELAXED);
  size_t peak = __atomic_load_n(&state->mapped_peak, __ATOMIC_RELAXED);
  while (mapped > peak && !__atomic_compare_exchange_n(&state->mapped_peak, &peak, mapped, true,
                                                       __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
  }
}

void *map_anonymous(size_t size) {
  return mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
}

// SIZE bytes (whole pages) starting on a large-page boundary, or anywhere
// when the larger mapping that takes cannot be had.
void *map_aligned(size_t size) {
  const size_t slack = large_page - page_size();
  if (size <= SIZE_MAX - slack) {
    void *memory = map_anonymous(size + slack);
    if (memory != MAP_FAILED) {
      const uintptr_t start = reinterpret_cast<uintptr_t>(memory);
      const uintptr_t aligned = (start + large_page - 1) & ~(large_page - 1);
      if (aligned > start)
        munmap(memory, aligned - start);
      if (start + slack > aligned)
        munmap(reinterpret_cast<void *>(aligned + size), start + slack - aligned);
      return reinterpret_cast<void *>(aligned);
    }
  }
  return map_anonymous(size);
}

// Gives ADVICE for the whole large pages of the SIZE bytes at MEMORY.
void advise_large_pages(void *memory, size_t size, int advice) {
  const uintptr_t start = reinterpret_cast<uintptr_t>(memory);
  const uintptr_t first = (start + large_page - 1) & ~(large_page - 1);
  const uintptr_t end = (start + size) & ~(large_page - 1);
  if (size >= large_page && first < end)
    madvise(reinterpret_cast<void *>(first), end - first, advice);
}

// Maps SIZE bytes (whole pages) of which the first WANTED are asked for.
void *map_pages(backtrace_state *state, size_t size, size_t wanted) {
  void *memory = wanted >= large_page ? map_aligned(size) : map_anonymous(size);
  if (memory == MAP_FAILED)
    return memory;
#ifdef MADV_HUGEPAGE
  // Only advice: where the system has no large pages the mapping is as
  // good as before.
  advise_large_pages(memory, wanted, MADV_HUGEPAGE);
#endif
  count_mapped(state, size);
  return memory;
}

// A block that goes to the free list is carved into small ones: the
// large pages its mapping asked for are not wanted for those.
void forget_large_pages(void *memory, size_t size) {
#ifdef MADV_NOHUGEPAGE
  advise_large_pages(memory, size, MADV_NOHUGEPAGE);
#else
  (void)memory;
  (void)size;
#endif
}

bool unmap_pages(backtrace_state *state, void *memory, size_t size) {
  if (munmap(memory, size) != 0)
    return false;
  __atomic_fetch_sub(&state->mapped_bytes, size, __ATOMIC_RELAXED);
  return true;
}

void spill_block(backtrace_state *state, void *memory, size_t size);

void push_free_block(backtrace_state *state, void *memory, size_t size) {
  free_block *block = static_cast<free_block *>(memory);
  block->next = state->free_blocks;
  block->size = size;
  state->free_blocks = block;
}

// Where the block of SIZE bytes at MEMORY really ends: every block is
// handed out from an 8-byte boundary in a multiple of 8 bytes, and is
// given back with the size it was asked for, so up to 7 bytes after it
// belong to it too.
uintptr_t block_end(const void *memory, size_t size) {
  return (reinterpret_cast<uintptr_t>(memory) + size + 7) & ~uintptr_t(7);
}

void block_free_locked(backtrace_state *state, void *memory, size_t size) {
  if (size < min_free_block) {
    spill_block(state, memory, size);
    return;
  }
  size_t count = 0;
  free_block **smallest = nullptr;
  for (free_block **link = &state->free_blocks; *link; link = &(*link)->next) {
    ++count;
    if (!smallest || (*link)->size < (*smallest)->size)
      smallest = link;
  }
  if (count >= max_free_blocks) {
    if (size <= (*smallest)->size) {
      spill_block(state, memory, size);
      return;
    }
    free_block *evicted = *smallest;
    *smallest = evicted->next;
    // Spilled only once the list is whole again: spilling may compact,
    // which gathers the whole list.
    push_free_block(state, memory, size);
    spill_block(state, evicted, evicted->size);
    return;
  }
  push_free_block(state, memory, size);
}

int compare_spilled(const void *a, const void *b) {
  const uintptr_t left = static_cast<const spilled_block *>(a)->start;
  const uintptr_t right = static_cast<const spilled_block *>(b)->start;
  return left < right ? -1 : left > right;
}

bool grow_spilled(backtrace_state *state);

// The whole pages of RUN, when they are at least MINIMUM bytes.
bool whole_pages(const spilled_block &run, uintptr_t minimum, uintptr_t *first_page,
                 uintptr_t *last_page) {
  const uintptr_t page = page_size();
  *first_page = (run.start + page - 1) & ~(page - 1);
  *last_page = run.end & ~(page - 1);
  return *first_page < *last_page && *last_page - *first_page >= minimum;
}

// Gives the whole pages of the spilled runs back to the system where they
// span MINIMUM bytes or more; what is left of a run stays spilled.
void unmap_spilled_pages(backtrace_state *state, uintptr_t minimum) {
  const size_t runs = state->spilled_count;
  size_t splits = 0;
  for (size_t i = 0; i < runs; ++i) {
    const spilled_block &run = state->spilled[i];
    uintptr_t first_page, last_page;
    splits += whole_pages(run, minimum, &first_page, &last_page) && run.start < first_page &&
              last_page < run.end;
  }
  // A run whose middle goes back leaves two pieces.
  while (runs + splits > state->spilled_capacity)
    if (!grow_spilled(state)) {
      splits = 0; // then only runs that leave one piece go back
      break;
    }
  spilled_block *blocks = state->spilled;
  // From the last run down, so that pieces never overwrite runs not yet
  // looked at; the pieces then move to the front.
  size_t out = runs + splits;
  for (size_t i = runs; i-- > 0;) {
    const spilled_block run = blocks[i];
    uintptr_t first_page, last_page;
    if (whole_pages(run, minimum, &first_page, &last_page) &&
        (splits || run.start == first_page || last_page == run.end) &&
        unmap_pages(state, reinterpret_cast<void *>(first_page), last_page - first_page)) {
      if (last_page < run.end)
        blocks[--out] = {last_page, run.end};
      if (run.start < first_page)
        blocks[--out] = {run.start, first_page};
    } else {
      blocks[--out] = run;
    }
  }
  state->spilled_count = runs + splits - out;
  std::memmove(blocks, blocks + out, state->spilled_count * sizeof *blocks);
}

// Merges the spilled blocks and the free list's blocks that touch, and
// puts the largest pieces back on the free list. Free pages go back to
// the system: stretches as long as a freed block must be to go back at
// once, and all the whole pages of the pieces that stay spilled, as they
// serve nothing before the next merge. Runs when the spill array is full,
// so its n log n cost is spread over the frees that filled it.
void compact_spilled(backtrace_state *state) {
  size_t count = state->spilled_count;
  for (free_block *block = state->free_blocks; block; block = block->next)
    state->spilled[count++] = {reinterpret_cast<uintptr_t>(block), block_end(block, block->size)};
  state->free_blocks = nullptr;
  spilled_block *blocks = state->spilled;
  sort_records(blocks, count, sizeof(spilled_block), compare_spilled);
  size_t runs = 0;
  for (size_t i = 0; i < count;) {
    spilled_block run = blocks[i++];
    while (i < count && blocks[i].start <= run.end) {
      if (blocks[i].end > run.end)
        run.end = blocks[i].end;
      ++i;
    }
    blocks[runs++] = run;
  }
  state->spilled_count = runs;
  unmap_spilled_pages(state, unmap_threshold);
  blocks = state->spilled;
  size_t kept = state->spilled_count;
  for (size_t n = 0; n < max_free_blocks; ++n) {
    size_t best = kept;
    for (size_t i = 0; i < kept; ++i)
      if (blocks[i].end - blocks[i].start >= min_free_block &&
          (best == kept || blocks[i].end - blocks[i].start > blocks[best].end - blocks[best].start))
        best = i;
    if (best == kept)
      break;
    push_free_block(state, reinterpret_cast<void *>(blocks[best].start),
                    blocks[best].end - blocks[best].start);
    blocks[best] = blocks[--kept];
  }
  state->spilled_count = kept;
  unmap_spilled_pages(state, page_size());
}

// Room for the spill array, mapped directly: the allocator cannot serve
// itself here.
bool grow_spilled(backtrace_state *state) {
  const size_t capacity =
      state->spilled_capacity ? 2 * state->spilled_capacity : page_size() / sizeof(spilled_block);
  void *memory = map_pages(state, capacity * sizeof(spilled_block), 0);
  if (memory == MAP_FAILED)
    return false;
  if (state->spilled) {
    std::memcpy(memory, state->spilled, state->spilled_count * sizeof(spilled_block));
    unmap_pages(state, state->spilled, state->spilled_capacity * sizeof(spilled_block));
  }
  state->spilled = static_cast<spilled_block *>(memory);
  state->spilled_capacity = capacity;
  return true;
}

// Keeps a block the free list has no room for. The array keeps room for
// the free list's entries, which join the spilled blocks when they are
// compacted; when compacting leaves it more than half full, it grows.
void spill_block(backtrace_state *state, void *memory, size_t size) {
  if (size == 0)
    return;
  const uintptr_t start = reinterpret_cast<uintptr_t>(memory);
  const uintptr_t end = block_end(memory, size);
  // Merged when the array is full, or when what came in since the last
  // merge amounts to a quarter of all that is mapped (at least 256 KiB).
  const size_t byte_trigger = std::max(state->mapped_bytes / 4, size_t(256) << 10);
  if (state->spilled_count + max_free_blocks >= state->spilled_capacity ||
      state->spilled_since_merge + (end - start) >= byte_trigger) {
    if (state->spilled_capacity)
      compact_spilled(state);
    state->spilled_since_merge = 0;
    if (state->spilled_count + max_free_blocks >= state->spilled_capacity / 2)
      grow_spilled(state);
    if (state->spilled_count + max_free_blocks >= state->spilled_capacity)
      return; // no memory for the array: dropped, as the free list would
  }
  state->spilled[state->spilled_count++] = {start, end};
  state->spilled_since_merge += end - start;
}

// First fit from the free list. A remainder big enough to hold a list
// record goes back on the list; a smaller one is spilled, so that it can
// still merge with its neighbours.
void *take_free_block(backtrace_state *state, size_t size) {
  for (free_block **link = &state->free_blocks; *link; link = &(*link)->next) {
    free_block *block = *link;
    if (block->size < size)
      continue;
    *link = block->next;
    unsigned char *rest = reinterpret_cast<unsigned char *>(block) + size;
    if (block->size - size >= min_free_block)
      block_free_locked(state, rest, block->size - size);
    else
      spill_block(state, rest, block->size - size);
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
  void *memory = mapped ? map_pages(state, mapped, size) : MAP_FAILED;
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
      size % page == 0 && unmap_pages(state, memory, size))
    return;
  forget_large_pages(memory, size);
  if (!try_lock(state))
    return;
  block_free_locked(state, memory, size);
  unlock(state);
}

size_t mapped_byte_count(const backtrace_state *state) {
  return __atomic_load_n(&state->mapped_bytes, __ATOMIC_RELAXED);
}

size_t free_block_count(const backtrace_state *state) {
  size_t count = 0;
  for (const free_block *block = state->free_blocks; block; block = block->next)
    ++count;
  return count;
}

} // namespace framewalk
