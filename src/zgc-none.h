// The zgc allocation interface in a build without automatic reclamation:
// allocations forward to the allocation-or-die helpers, finalisers are
// refused, and owners release blocks themselves with zgc_release.
#pragma once

#include <cstddef>

using zgc_finalizer = void (*)(void *);

// FINALIZER must be null. The element size and count describe the block to
// a collecting allocator; they are not needed here.
void *zgc_internal_alloc_(size_t size, zgc_finalizer finalizer, size_t element_size = 0,
                          size_t count = 1);
// As zgc_internal_alloc_, zero-filled.
void *zgc_internal_cleared_alloc_(size_t size, zgc_finalizer finalizer, size_t element_size = 0,
                                  size_t count = 1);
void *zgc_resize(void *block, size_t size);
void zgc_release(void *block);

// Entry points of a collecting allocator that have nothing to do here.
void zgc_collect();
void zgc_print_statistics();
