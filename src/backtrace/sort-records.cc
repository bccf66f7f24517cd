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

// Moves the record at ROOT down the max-heap of COUNT records at BASE.
void sift_down(unsigned char *base, size_t root, size_t count, size_t size,
               record_compare compare) {
  for (;;) {
    size_t child = 2 * root + 1;
    if (child >= count)
      return;
    if (child + 1 < count && compare(base + child * size, base + (child + 1) * size) < 0)
      ++child;
    if (compare(base + root * size, base + child * size) >= 0)
      return;
    swap_records(base + root * size, base + child * size, size);
    root = child;
  }
}

// The fallback once quicksort has gone too deep: n log n whatever the keys.
void heap_sort(unsigned char *base, size_t count, size_t size, record_compare compare) {
  for (size_t i = count / 2; i-- > 0;)
    sift_down(base, i, count, size, compare);
  for (size_t end = count; end-- > 1;) {
    swap_records(base, base + end * size, size);
    sift_down(base, 0, end, size, compare);
  }
}

// Partitions round the middle record and returns where the pivot ends up:
// smaller records before it, the others (equal ones too) after it.
size_t partition(unsigned char *base, size_t count, size_t size, record_compare compare) {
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
  return lower;
}

// Quicksort while the partitions stay useful; after DEPTH rounds the rest
// is heap-sorted, so runs of equal keys, or an order chosen against the
// middle pivot, cost n log n rather than n squared. Only the smaller part
// is sorted by recursion, so the stack stays logarithmic.
void intro_sort(unsigned char *base, size_t count, size_t size, record_compare compare,
                unsigned depth) {
  while (count >= 2) {
    if (depth == 0) {
      heap_sort(base, count, size, compare);
      return;
    }
    --depth;
    const size_t lower = partition(base, count, size, compare);
    unsigned char *upper = base + (lower + 1) * size;
    const size_t upper_count = count - lower - 1;
    if (lower < upper_count) {
      intro_sort(base, lower, size, compare, depth);
      base = upper;
      count = upper_count;
    } else {
      intro_sort(upper, upper_count, size, compare, depth);
      count = lower;
    }
  }
}

} // namespace

void sort_records(void *records, size_t count, size_t size, record_compare compare) {
  unsigned log2 = 0;
  for (size_t n = count; n > 1; n >>= 1)
    ++log2;
  intro_sort(static_cast<unsigned char *>(records), count, size, compare, 2 * log2 + 2);
}

} // namespace framewalk
