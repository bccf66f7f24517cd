#include "zgc-none.h"

#include "portability/alloc-or-die.h"
#include "wox-assert.h"

#include <cstdlib>

void *zgc_internal_alloc_(size_t size, zgc_finalizer finalizer, size_t, size_t) {
  // Nothing would ever run a finaliser, so accepting one would leak its work.
  wox_assert(!finalizer);
  return malloc_or_die(size);
}

void *zgc_internal_cleared_alloc_(size_t size, zgc_finalizer finalizer, size_t, size_t) {
  wox_assert(!finalizer);
  return calloc_or_die(size, 1);
}

void *zgc_resize(void *block, size_t size) {
  return realloc_or_die(block, size);
}

void zgc_release(void *block) {
  std::free(block);
}

void zgc_collect() {}

void zgc_print_statistics() {}
