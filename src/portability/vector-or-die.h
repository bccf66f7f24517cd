// Vectors whose size comes from outside input: a size that cannot be
// allocated ends the process with the out-of-memory report, as the other
// allocations do, rather than with an uncaught exception.
#pragma once

#include "portability/alloc-or-die.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

template <typename T> struct or_die_allocator {
  using value_type = T;

  or_die_allocator() = default;
  template <typename U> or_die_allocator(const or_die_allocator<U> &) {}

  T *allocate(std::size_t count) {
    if (count > std::numeric_limits<std::uint64_t>::max() / sizeof(T))
      report_out_of_memory(std::numeric_limits<std::uint64_t>::max());
    return static_cast<T *>(malloc_or_die(count * sizeof(T)));
  }
  void deallocate(T *block, std::size_t) { std::free(block); }

  template <typename U> bool operator==(const or_die_allocator<U> &) const { return true; }
};

template <typename T> using vector_or_die = std::vector<T, or_die_allocator<T>>;

// COUNT, when a vector_or_die<T> can hold that many elements; otherwise the
// out-of-memory report for their bytes (saturated at the largest size).
template <typename T> std::size_t checked_vector_size(std::uint64_t count) {
  if (count > vector_or_die<T>().max_size())
    report_out_of_memory(count > std::numeric_limits<std::uint64_t>::max() / sizeof(T)
                             ? std::numeric_limits<std::uint64_t>::max()
                             : count * sizeof(T));
  return std::size_t(count);
}
