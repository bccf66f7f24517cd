// The bytes the program holds on the heap, for tests that run something
// many times and check that nothing piles up between the runs.
#pragma once

#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WOX_LIVE_HEAP_FROM_SANITIZER 1
#endif
#endif

#ifdef WOX_LIVE_HEAP_FROM_SANITIZER
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

// Allocated and not yet freed; under AddressSanitizer its allocator's
// count, since the C library's heap is not the one in use then.
inline size_t live_heap_bytes() {
#ifdef WOX_LIVE_HEAP_FROM_SANITIZER
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// What the heap grew by over COUNTED calls RUN(number), numbered on from
// SETTLING calls made first to fill the caches a first run fills once.
template <typename run_fn> size_t heap_growth_over_runs(run_fn &&run, int settling, int counted) {
  int number = 0;
  while (number < settling)
    run(number++);
  const size_t settled = live_heap_bytes();
  while (number < settling + counted)
    run(number++);
  const size_t now = live_heap_bytes();
  return now > settled ? now - settled : 0;
}
