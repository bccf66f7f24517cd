// Merge sort whose leaves are sorting networks, and the comparator check run
// after every sort.
#include "sort.h"

#include "portability/alloc-or-die.h"
#include "wox-assert.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Scratch up to this size lives on the stack, so small sorts never touch the
// heap (64 pointers need 32 pointers of scratch).
constexpr size_t stack_scratch_bytes = 256;

// The top bit of an element size asks for a stable sort of elements whose
// size is the complement.
constexpr size_t stable_request_bit = ~(~size_t(0) >> 1);

struct sort_context {
  sort_data_comparator cmp;
  void *data;
  // Destination and element count of the current network step.
  char *out;
  size_t n;
  size_t size;
  // Runs of at most this many elements are sorted by a network.
  size_t network_limit;
};

inline int compare(const sort_context &c, const void *a, const void *b) {
  return c.cmp(a, b, c.data);
}

inline void copy_element(char *dst, const char *src, size_t size) {
  // Fixed sizes become single word moves.
  if (size == 8)
    std::memcpy(dst, src, 8);
  else if (size == 4)
    std::memcpy(dst, src, 4);
  else
    std::memcpy(dst, src, size);
}

// Writes the elements E[0..N-1] in that order at C.OUT. The elements may live
// in the destination itself, so every element's piece at one offset is read
// before any of them is written.
void write_network_result(const sort_context &c, char *const *e) {
  const size_t n = c.n, size = c.size;
  size_t offset = 0;
  for (; offset + 8 <= size; offset += 8) {
    uint64_t piece[5];
    for (size_t i = 0; i < n; i++)
      std::memcpy(&piece[i], e[i] + offset, 8);
    for (size_t i = 0; i < n; i++)
      std::memcpy(c.out + i * size + offset, &piece[i], 8);
  }
  for (; offset < size; offset++) {
    char byte[5];
    for (size_t i = 0; i < n; i++)
      byte[i] = e[i][offset];
    for (size_t i = 0; i < n; i++)
      c.out[i * size + offset] = byte[i];
  }
}

// One compare-exchange of a network: the later element moves in front only
// when it orders strictly before the earlier one.
inline void compare_exchange(const sort_context &c, char **e, int i, int j) {
  if (compare(c, e[j], e[i]) < 0)
    std::swap(e[i], e[j]);
}

// Sorts the C.N (2 to 5) elements at IN into C.OUT.
void network_sort(char *in, sort_context &c) {
  struct exchange {
    int i, j;
  };
  static constexpr exchange net2[] = {{0, 1}};
  static constexpr exchange net3[] = {{0, 1}, {1, 2}, {0, 1}};
  static constexpr exchange net4[] = {{0, 1}, {2, 3}, {0, 2}, {1, 3}, {1, 2}};
  static constexpr exchange net5[] = {{0, 1}, {3, 4}, {2, 4}, {2, 3}, {0, 3},
                                      {1, 4}, {0, 2}, {1, 3}, {1, 2}};
  char *e[5];
  for (size_t i = 0; i < c.n; i++)
    e[i] = in + i * c.size;
  auto run = [&](const auto &net) {
    for (const exchange &x : net)
      compare_exchange(c, e, x.i, x.j);
  };
  switch (c.n) {
  case 1:
    break;
  case 2:
    run(net2);
    break;
  case 3:
    run(net3);
    break;
  case 4:
    run(net4);
    break;
  case 5:
    run(net5);
    break;
  default:
    wox_unreachable();
  }
  if (c.n == 1 && in == c.out)
    return;
  write_network_result(c, e);
}

// Sorts N elements at IN into OUT (which may equal IN), using TMP (room for
// N / 2 elements) as scratch when IN equals OUT.
void merge_sort(char *in, sort_context &c, size_t n, char *out, char *tmp) {
  if (n <= c.network_limit) {
    c.out = out;
    c.n = n;
    network_sort(in, c);
    return;
  }
  const size_t size = c.size;
  const size_t nl = n / 2, nr = n - nl;
  char *mid = in + nl * size;
  char *right = out + nl * size;
  char *left = in == out ? tmp : in;
  merge_sort(mid, c, nr, right, tmp);
  // The right half of IN has been consumed, so it serves as scratch.
  merge_sort(in, c, nl, left, mid);

  char *left_end = left + nl * size;
  char *right_end = out + n * size;
  if (compare(c, right, left_end - size) >= 0) {
    std::memmove(out, left, nl * size);
    return;
  }
  char *o = out;
  while (left < left_end && right < right_end) {
    if (compare(c, right, left) < 0) {
      copy_element(o, right, size);
      right += size;
    } else {
      copy_element(o, left, size);
      left += size;
    }
    o += size;
  }
  // Leftover right elements already sit where they belong.
  if (left < left_end)
    std::memmove(o, left, left_end - left);
}

void sort_entry(void *base, size_t n, size_t size, sort_data_comparator cmp, void *data) {
  if (n < 2)
    return;
  size_t network_limit = 5;
  if (size & stable_request_bit) {
    size = ~size;
    network_limit = 3;
  }
  sort_context c{cmp, data, nullptr, 0, size, network_limit};
  const size_t scratch_bytes = (n / 2) * size;
  alignas(16) char stack_scratch[stack_scratch_bytes];
  char *scratch = stack_scratch;
  if (scratch_bytes > stack_scratch_bytes)
    scratch = static_cast<char *>(malloc_or_die(scratch_bytes));
  merge_sort(static_cast<char *>(base), c, n, static_cast<char *>(base), scratch);
  if (scratch != stack_scratch)
    std::free(scratch);
  qsort_check(base, n, size, cmp, data);
}

// Lets the two-argument comparators share the three-argument machinery.
int call_plain_comparator(const void *a, const void *b, void *data) {
  return (*static_cast<sort_comparator *>(data))(a, b);
}

} // namespace

void sort_array(void *base, size_t n, size_t size, sort_comparator cmp) {
  sort_entry(base, n, size, call_plain_comparator, &cmp);
}

void sort_array_with_data(void *base, size_t n, size_t size, sort_data_comparator cmp, void *data) {
  sort_entry(base, n, size, cmp, data);
}

void stable_sort_array(void *base, size_t n, size_t size, sort_comparator cmp) {
  sort_array(base, n, ~size, cmp);
}

void stable_sort_array_with_data(void *base, size_t n, size_t size, sort_data_comparator cmp,
                                 void *data) {
  sort_array_with_data(base, n, ~size, cmp, data);
}

void qsort_check(void *base, size_t n, size_t size, sort_data_comparator cmp, void *data) {
  if (n < 2)
    return;
  char *b = static_cast<char *>(base);
  auto at = [&](size_t i) { return b + i * size; };
  auto cmp_at = [&](size_t i, size_t j) { return cmp(at(i), at(j), data); };
  auto fail = [&](size_t p1, size_t p2, const void *p3) {
    report_qsort_check_failure(at(p1), at(p2), p3, cmp, data);
  };
  // Checks beyond a few neighbours add little, so longer stretches are
  // sampled logarithmically.
  auto lim = [](size_t k) -> size_t { return k <= 16 ? k : 12 + std::bit_width(k) - 1; };

  size_t i1 = 0;
  while (i1 < n) {
    size_t i2 = i1 + 1;
    for (; i2 < n && cmp_at(i1, i2) == 0; i2++)
      if (cmp_at(i2, i1) != 0)
        fail(i1, i2, nullptr);
    for (size_t i = i1 + 1; i + 1 < i2; i++)
      for (size_t j = i + 1; j < i1 + lim(i2 - i1); j++) {
        if (cmp_at(i, j) != 0)
          fail(i, i1, at(j));
        if (cmp_at(j, i) != 0)
          fail(i, j, nullptr);
      }
    for (size_t i = i1; i < i2; i++)
      for (size_t j = i2; j < i2 + lim(n - i2); j++) {
        if (cmp_at(i, j) >= 0)
          fail(i, i1, at(j));
        if (cmp_at(j, i) <= 0)
          fail(i, j, nullptr);
      }
    i1 = i2;
  }
}

void report_qsort_check_failure(const void *p1, const void *p2, const void *p3,
                                sort_data_comparator cmp, void *data) {
  char text[128];
  if (!p3)
    std::snprintf(text, sizeof text, "qsort comparator not anti-symmetric: %d, %d",
                  cmp(p1, p2, data), cmp(p2, p1, data));
  else if (p1 == p2)
    std::snprintf(text, sizeof text, "qsort comparator non-negative on sorted output: %d",
                  cmp(p1, p3, data));
  else
    std::snprintf(text, sizeof text, "qsort comparator not transitive: %d, %d, %d",
                  cmp(p1, p2, data), cmp(p2, p3, data), cmp(p1, p3, data));
  report_contract_failure(text, "qsort checking failed");
}
