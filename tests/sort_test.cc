/*
 * Checks the sort functions against the standard library's, and their comparator check against
 * comparators that break the rules. check_sorts gives records random keys and their starting
 * index, then compares the keys with std::sort for the plain sort, and keys and indexes with
 * std::stable_sort for the stable one. The inconsistent comparators run in child processes, since
 * a failed check ends in abort.
 */
#include "sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

namespace {

int ascending(const void *a, const void *b) {
  const int x = *static_cast<const int *>(a), y = *static_cast<const int *>(b);
  return (x > y) - (x < y);
}

// The difference has the right sign while it fits in an int, as for the values 0 to 9 sorted
// below: 9 against 8 gives -1, so 9 goes first.
int descending(const void *a, const void *b) {
  return *static_cast<const int *>(b) - *static_cast<const int *>(a);
}

int calls = 0;
int counting(const void *a, const void *b) {
  calls++;
  return ascending(a, b);
}

TEST(SortTest, FewerThanTwoElementsCallNothing) {
  int one = 3;
  calls = 0;
  sort_array(nullptr, 0, sizeof(int), counting);
  sort_array(&one, 1, sizeof(int), counting);
  stable_sort_array(&one, 1, sizeof(int), counting);
  EXPECT_EQ(calls, 0);
}

TEST(SortTest, DescendingComparator) {
  std::vector<int> v(10);
  std::iota(v.begin(), v.end(), 0);
  sort_array(v.data(), v.size(), sizeof(int), descending);
  EXPECT_EQ(v, (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
}

// Records of several sizes exercise the word moves, the memcpy moves and the
// networks' piecewise copies.
template <size_t Size> struct __attribute__((packed)) record {
  uint32_t key;
  uint32_t order;
  unsigned char padding[Size - 8];
};
// With Size 8 the padding would be an array of no elements, which standard C++ does not allow, so
// this size has its own form.
template <> struct record<8> {
  uint32_t key;
  uint32_t order;
};
// Unpacked, the alignment of uint32_t would round 41 bytes up to 44.
static_assert(sizeof(record<41>) == 41);

// Leaves order out, so records with equal keys tie and only a stable sort is bound to keep their
// sequence.
template <size_t Size> int by_key(const void *a, const void *b) {
  const auto *x = static_cast<const record<Size> *>(a);
  const auto *y = static_cast<const record<Size> *>(b);
  return (x->key > y->key) - (x->key < y->key);
}

template <size_t Size> int by_key_with_data(const void *a, const void *b, void *data) {
  ++*static_cast<int *>(data);
  return by_key<Size>(a, b);
}

template <size_t Size> void check_sorts(size_t n, uint32_t key_range, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<record<Size>> input(n);
  for (size_t i = 0; i < n; i++) {
    input[i] = {};
    input[i].key = random() % key_range;
    input[i].order = uint32_t(i);
  }
  auto plain = input;
  sort_array(plain.data(), n, Size, by_key<Size>);
  // The unary plus yields a temporary value: the test macros bind references, which a field of a
  // packed struct cannot provide.
  for (size_t i = 1; i < n; i++)
    ASSERT_LE(+plain[i - 1].key, +plain[i].key) << "n=" << n << " size=" << Size;
  std::vector<uint32_t> keys_in, keys_out;
  for (auto &r : input)
    keys_in.push_back(+r.key);
  for (auto &r : plain)
    keys_out.push_back(+r.key);
  // Equal sorted key lists show that no key was lost or doubled. order is not compared, because
  // the plain sort may swap ties.
  std::sort(keys_in.begin(), keys_in.end());
  EXPECT_EQ(keys_in, keys_out);

  auto stable = input;
  int data_calls = 0;
  stable_sort_array_with_data(stable.data(), n, Size, by_key_with_data<Size>, &data_calls);
  EXPECT_TRUE(n < 2 || data_calls > 0);
  auto reference = input;
  std::stable_sort(reference.begin(), reference.end(),
                   [](const auto &a, const auto &b) { return a.key < b.key; });
  for (size_t i = 0; i < n; i++) {
    ASSERT_EQ(+stable[i].key, +reference[i].key) << "n=" << n << " i=" << i;
    ASSERT_EQ(+stable[i].order, +reference[i].order) << "n=" << n << " i=" << i;
  }
}

TEST(SortTest, RandomInputsAgainstReference) {
  const size_t counts[] = {2, 3, 4, 5, 6, 7, 8, 9, 16, 31, 64, 65, 66, 100, 1000};
  // The 15 counts, 3 ranges and 4 sizes use seeds 1 to 180, so a failure can be repeated exactly.
  unsigned seed = 1;
  for (size_t n : counts)
    for (uint32_t range : {2u, 7u, 1000000u}) {
      check_sorts<8>(n, range, seed++);
      check_sorts<12>(n, range, seed++);
      check_sorts<20>(n, range, seed++);
      check_sorts<41>(n, range, seed++);
    }
}

TEST(SortTest, FourByteElements) {
  std::mt19937 random(7);
  for (size_t n : {5u, 64u, 65u, 66u, 129u, 130u, 1000u}) {
    std::vector<int> v(n);
    for (int &x : v)
      x = int(random() % 50);
    // Equal ints cannot be told apart, so the whole result is fixed even for an unstable sort.
    auto reference = v;
    std::sort(reference.begin(), reference.end());
    sort_array(v.data(), n, sizeof(int), ascending);
    EXPECT_EQ(v, reference) << n;
  }
}

int always_one(const void *, const void *) {
  return 1;
}
int always_zero(const void *, const void *) {
  return 0;
}
// Two equivalent elements in one order, not in the other.
int lopsided(const void *a, const void *b) {
  return *static_cast<const int *>(a) == 1 && *static_cast<const int *>(b) == 2 ? -1 : 0;
}
// Orders 0 before 2 but calls 1 equivalent to both.
int intransitive(const void *a, const void *b) {
  const int x = *static_cast<const int *>(a), y = *static_cast<const int *>(b);
  // Among 0, 1 and 2 only the pair of 0 and 2 gets past this line; 1 and 1 also add up to 2 but
  // are stopped by the second test.
  if (x + y != 2 || x == y)
    return 0;
  return x < y ? -1 : 1;
}

TEST(SortTest, ConstantZeroComparatorPassesTheCheck) {
  const std::vector<int> input{3, 1, 2, 5, 4, 9, 8};
  std::vector<int> v = input;
  sort_array(v.data(), v.size(), sizeof(int), always_zero);
  // Every element is equivalent: any order will do, but nothing is lost.
  EXPECT_TRUE(std::is_permutation(v.begin(), v.end(), input.begin(), input.end()));
  std::vector<int> w = input;
  stable_sort_array(w.data(), w.size(), sizeof(int), always_zero);
  EXPECT_EQ(w, input);
}

using SortDeathTest = testing::Test;

void sort_two_with(const int (&input)[2], sort_comparator cmp) {
  int v[2] = {input[0], input[1]};
  sort_array(v, 2, sizeof(int), cmp);
}

void check_lopsided() {
  // The order matters, as qsort_check looks at the array as it stands: 2 against 1 gives 0, which
  // passes for sorted, and the reverse gives -1, hence "0, -1" in the expected message.
  int v[] = {2, 1};
  qsort_check(
      v, 2, sizeof(int), [](const void *a, const void *b, void *) { return lopsided(a, b); },
      nullptr);
}

void check_intransitive() {
  // 0 ties with 1 and 1 with 2, yet 0 against 2 gives -1: the "0, -1, 0" of the expected message.
  int v[] = {0, 1, 2};
  qsort_check(
      v, 3, sizeof(int), [](const void *a, const void *b, void *) { return intransitive(a, b); },
      nullptr);
}

// Without the diagnostics engine (this program does not carry it) the
// failure is printed plainly and the process aborts.
TEST(SortDeathTest, InconsistentComparators) {
  EXPECT_EXIT(sort_two_with({1, 2}, always_one), testing::KilledBySignal(SIGABRT),
              "^error: qsort comparator non-negative on sorted output: 1\n"
              "internal compiler error: qsort checking failed\n$");
  EXPECT_EXIT(check_lopsided(), testing::KilledBySignal(SIGABRT),
              "^error: qsort comparator not anti-symmetric: 0, -1\n"
              "internal compiler error: qsort checking failed\n$");
  EXPECT_EXIT(check_intransitive(), testing::KilledBySignal(SIGABRT),
              "^error: qsort comparator not transitive: 0, -1, 0\n"
              "internal compiler error: qsort checking failed\n$");
}

} // namespace
