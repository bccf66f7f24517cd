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
