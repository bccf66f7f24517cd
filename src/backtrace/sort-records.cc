#include "backtrace/sort-records.h"

namespace framewalk {
namespace {

void swap_records(unsigned char *a, unsigned char *b, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    const unsigned char byte = a[i];
    a[i] = b[i];
    b[i] = byte;
  }
}

} // namespace

// Quicksort with the middle record as pivot. Only the smaller part is
// sorted by recursion, the larger one by going round the loop again, so the
// stack stays logarithmic even for unlucky inputs.
void sort_records(void *records, size_t count, size_t size, record_compare compare) {
  unsigned char *base = static_cast<unsigned char *>(records);
  while (count >= 2) {
    swap_records(base, base + (count / 2) * size, size);
    size_t lower = 0;
    for (size_t i = 1; i < count; ++i) {
      if (compare(base, base + i * size) > 0) {
        ++lower;
        if (i != lower)
          swap_records(base + lower * size, base + i * size, size);
      }
    }
    if (lower != 0)
      swap_records(base, base + lower * size, size);
    // The pivot now sits at index LOWER; records equal to it are above.
    unsigned char *upper = base + (lower + 1) * size;
    const size_t upper_count = count - lower - 1;
    if (lower < upper_count) {
      sort_records(base, lower, size, compare);
      base = upper;
      count = upper_count;
    } else {
      sort_records(upper, upper_count, size, compare);
      count = lower;
    }
  }
}

} // namespace framewalk
