/*
 * Pins down how a vector grows, edits its elements and owns its storage, for the plain handle vec
 * and for the auto_vec and auto_delete_vec forms that clean up after themselves. Copies of a plain
 * handle share one block that also holds the length, so tests that fill such a handle end with
 * free_storage(). Contents are compared through std::vector copies, and several tests run one body
 * over a table of rows. Misuse is tried in child processes, where the contract check is expected
 * to abort.
 */
#include "vec.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> contents(const vec<int> &v) {
  return std::vector<int>(v.begin(), v.end());
}

// The range includes last, and elements go in through safe_push, so the capacity follows the
// normal growth steps.
void fill(vec<int> &v, int first, int last) {
  for (int i = first; i <= last; i++)
    v.safe_push(i);
}

// The rows trace the rule: from nothing, at least 4; below 16, double; from 16 on, times 3 / 2
// rounded down, as in 81 to 121. Whenever the result is below the desired count, that count is
// taken, as in 16 to 40.
TEST(VecGrowthTest, AllocationRule) {
  struct row {
    uint32_t allocated, desired, expected;
  };
  const row rows[] = {
      {0, 1, 4},
      {0, 9, 9},
      {4, 5, 8},
      {8, 9, 16},
      {15, 16, 30},
      {16, 17, 24},
      {24, 25, 36},
      {36, 37, 54},
      {54, 55, 81},
      {81, 82, 121},
      {16, 40, 40},
      {0x40000000u, 0x40000001u, 0x60000000u},
      // The product wraps on 32 bits; the desired count wins.
      {0xb0000000u, 0xb0000001u, 0xb0000001u},
  };
  for (const row &r : rows)
    EXPECT_EQ(calculate_allocation_1(r.allocated, r.desired), r.expected)
        << r.allocated << " -> " << r.desired;
}

TEST(VecGrowthTest, PushOneAtATimeFollowsTheSequence) {
  vec<int> v;
  std::vector<unsigned> seen;
  for (int i = 0; i < 200; i++) {
    v.safe_push(i);
    // Records a capacity only when it changes. The empty test has to come first, because back()
    // needs an element.
    if (seen.empty() || seen.back() != v.allocated())
      seen.push_back(v.allocated());
  }
  EXPECT_EQ(seen, (std::vector<unsigned>{4, 8, 16, 24, 36, 54, 81, 121, 181, 271}));
  v.free_storage();
}

TEST(VecGrowthTest, ReserveKinds) {
  struct row {
    unsigned initial, reserve;
    bool exact;
    unsigned allocated;
  };
  // An initial count of 0 leaves the handle null before the reservation.
  const row rows[] = {
      {0, 3, false, 4}, {0, 3, true, 3}, {0, 50, false, 50}, {3, 1, false, 6},
      {4, 1, false, 8}, {4, 1, true, 5}, {16, 1, false, 24}, {16, 20, false, 36},
  };
  for (const row &r : rows) {
    vec<int> v;
    // An exact reservation followed by growing to the same count leaves the vector full, so the
    // reservation under test has to reallocate. For {16, 20, false} the growth step gives 24,
    // which is less than the 36 needed, so 36 wins.
    if (r.initial)
      v.reserve(r.initial, true);
    v.safe_grow_cleared(r.initial);
    v.reserve(r.reserve, r.exact);
    EXPECT_EQ(v.allocated(), r.allocated) << r.initial << " + " << r.reserve;
    EXPECT_TRUE(v.space(r.reserve));
    v.free_storage();
  }
}

TEST(VecTest, NullHandleIsEmpty) {
  vec<int> v;
  EXPECT_EQ(v.length(), 0u);
  EXPECT_EQ(v.allocated(), 0u);
  EXPECT_TRUE(v.space(0));
  EXPECT_FALSE(v.space(1));
  EXPECT_EQ(v.begin(), v.end());
  // Operations that walk or release the block must cope with there being none.
  v.reverse();
  v.qsort([](const void *, const void *) { return 0; });
  v.free_storage();
  EXPECT_EQ(v.length(), 0u);
}

TEST(VecTest, PushPopTruncate) {
  vec<int> v;
  fill(v, 5, 7);
  EXPECT_EQ(contents(v), (std::vector<int>{5, 6, 7}));
  EXPECT_EQ(v.allocated(), 4u);
  v.free_storage();

  // The handle can be used again after its storage is freed. Fifteen pushes take the capacity
  // through 4 and 8 to 16.
  fill(v, 5, 19);
  EXPECT_EQ(v.length(), 15u);
  EXPECT_EQ(v.pop(), 19);
  EXPECT_EQ(v.length(), 14u);
  EXPECT_EQ(v.last(), 18);
  v.truncate(5);
  EXPECT_EQ(contents(v), (std::vector<int>{5, 6, 7, 8, 9}));
  v.truncate(0);
  EXPECT_EQ(v.allocated(), 16u) << "truncation keeps the storage";
  v.free_storage();
}

TEST(VecTest, PushOfOwnElementSurvivesReallocation) {
  vec<int> v;
  fill(v, 1, 4);
  // The four elements fill the block, so this push reallocates while its argument refers into the
  // old block. The value has to be read before that block goes away.
  v.safe_push(v[0]);
  // There is room this time, but the insertion shifts the elements under the reference: slot 4
  // would hold 4 by the time it was read, instead of the 1 that was passed.
  v.safe_insert(0, v[4]);
  EXPECT_EQ(contents(v), (std::vector<int>{1, 1, 2, 3, 4, 1}));
  v.free_storage();
}

TEST(VecTest, GrowCleared) {
  vec<int> v;
  v.safe_grow_cleared(50);
  EXPECT_EQ(v.length(), 50u);
  EXPECT_EQ(v.allocated(), 50u);
  for (int x : v)
    EXPECT_EQ(x, 0);
  v.free_storage();
}

TEST(VecTest, QuickPushAfterReserve) {
  vec<int> v;
  // quick_push does not grow the vector, so the room must be reserved first.
  v.reserve(3);
  EXPECT_TRUE(v.space(3));
  v.quick_push(5);
  v.quick_push(6);
  v.quick_push(7);
  EXPECT_EQ(contents(v), (std::vector<int>{5, 6, 7}));
  v.free_storage();
}

// Each row edits a fresh 0 to 9. Inserting at index 10, the length, appends; unordered_remove
// fills the hole with the last element, 9; removing an empty block at the very end is allowed.
TEST(VecTest, EditingOperations) {
  struct row {
    const char *name;
    void (*edit)(vec<int> &);
    std::vector<int> expected;
  };
  const row rows[] = {
      {"safe_insert(5, 42)",
       [](vec<int> &v) { v.safe_insert(5, 42); },
       {0, 1, 2, 3, 4, 42, 5, 6, 7, 8, 9}},
      {"safe_insert at end",
       [](vec<int> &v) { v.safe_insert(10, 42); },
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 42}},
      {"ordered_remove(5)", [](vec<int> &v) { v.ordered_remove(5); }, {0, 1, 2, 3, 4, 6, 7, 8, 9}},
      {"unordered_remove(5)",
       [](vec<int> &v) { v.unordered_remove(5); },
       {0, 1, 2, 3, 4, 9, 6, 7, 8}},
      {"block_remove(5, 3)", [](vec<int> &v) { v.block_remove(5, 3); }, {0, 1, 2, 3, 4, 8, 9}},
      {"block_remove(10, 0)",
       [](vec<int> &v) { v.block_remove(10, 0); },
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"qsort descending",
       [](vec<int> &v) {
         // Subtraction is enough as a comparison here because the values 0 to 9 cannot overflow
         // it.
         v.qsort([](const void *a, const void *b) {
           return *static_cast<const int *>(b) - *static_cast<const int *>(a);
         });
       },
       {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
      {"reverse", [](vec<int> &v) { v.reverse(); }, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
  };
  for (const row &r : rows) {
    vec<int> v;
    fill(v, 0, 9);
    r.edit(v);
    EXPECT_EQ(contents(v), r.expected) << r.name;
    v.free_storage();
  }
}

// Lengths 0 to 4 cover the null handle and both even and odd counts, where an odd one leaves its
// middle element in place.
TEST(VecTest, ReverseSmall) {
  for (int n = 0; n <= 4; n++) {
    vec<int> v;
    std::vector<int> expected;
    for (int i = 0; i < n; i++) {
      v.safe_push(i);
      expected.insert(expected.begin(), i);
    }
    v.reverse();
    EXPECT_EQ(contents(v), expected) << n;
    v.free_storage();
  }
}

// The range is half open: {0, 6} reaches the 5 at index 5 but leaves 7, while {0, 5} removes
// nothing. Elements beyond the end move down to close the gap.
TEST(VecTest, OrderedRemoveIf) {
  auto five_or_seven = [](const int &x) { return x == 5 || x == 7; };
  auto five = [](const int &x) { return x == 5; };
  struct row {
    unsigned start, end;
    bool only_five;
    std::vector<int> expected;
  };
  const row rows[] = {
      {0, 10, false, {0, 1, 2, 3, 4, 6, 8, 9}},      {0, 6, false, {0, 1, 2, 3, 4, 6, 7, 8, 9}},
      {0, 5, false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, {8, 10, false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {0, 10, true, {0, 1, 2, 3, 4, 6, 7, 8, 9}},
  };
  for (const row &r : rows) {
    vec<int> v;
    fill(v, 0, 9);
    if (r.only_five)
      v.ordered_remove_if(r.start, r.end, five);
    else
      v.ordered_remove_if(r.start, r.end, five_or_seven);
    EXPECT_EQ(contents(v), r.expected) << r.start << ".." << r.end;
    v.free_storage();
  }
}

TEST(VecTest, CopiesOfAHandleShareTheBlock) {
  vec<int> a;
  // Room for both pushes is needed up front: if the push through b reallocated, a would still
  // point at the old block.
  a.reserve(4);
  a.quick_push(1);
  vec<int> b = a;
  b.safe_push(2);
  EXPECT_EQ(a.length(), 2u);
  EXPECT_EQ(b.length(), 2u);
  vec<int> c = a.copy();
  c.safe_push(3);
  EXPECT_EQ(a.length(), 2u);
  EXPECT_EQ(contents(c), (std::vector<int>{1, 2, 3}));
  // There are two blocks for three handles. b shares a's block, so freeing it as well would
  // release that block twice.
  c.free_storage();
  a.free_storage();
}

TEST(VecTest, SpliceAndContains) {
  vec<int> a, b;
  fill(a, 0, 2);
  fill(b, 3, 9);
  a.safe_splice(b);
  EXPECT_EQ(contents(a), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_TRUE(a.contains(9));
  EXPECT_FALSE(a.contains(10));
  a.free_storage();
  b.free_storage();
}

TEST(AutoVecTest, InPlaceUntilFull) {
  auto_vec<int, 8> v;
  EXPECT_EQ(v.allocated(), 8u);
  const int *in_place = v.address();
  fill(v, 1, 8);
  EXPECT_EQ(v.address(), in_place);
  // The ninth element moves the contents to the heap. In-place capacity is not a base for growth,
  // so the result is max(4, 9) = 9 and not 16.
  v.safe_push(9);
  EXPECT_NE(v.address(), in_place);
  EXPECT_EQ(v.allocated(), 9u) << "max(4, length + 1)";
  EXPECT_EQ(contents(v), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(AutoVecTest, InPlaceExactReservation) {
  auto_vec<int, 2> v;
  v.safe_push(1);
  v.reserve(2, true);
  EXPECT_EQ(v.allocated(), 3u);
  auto_vec<int, 1> small;
  small.safe_push(1);
  small.safe_push(2);
  EXPECT_EQ(small.allocated(), 4u);
}

// In-place storage is part of the object and cannot be given back, so only the length is reset.
TEST(AutoVecTest, FreeStorageOfInPlaceEmptiesIt) {
  auto_vec<int, 4> v;
  fill(v, 1, 3);
  v.free_storage();
  EXPECT_EQ(v.length(), 0u);
  EXPECT_EQ(v.allocated(), 4u);
}

TEST(AutoVecTest, TryGetLoop) {
  auto_vec<int, 8> v;
  v.safe_push(1);
  v.safe_push(2);
  std::vector<int> seen;
  int out = -1;
  unsigned i = 1;
  // Starting at index 1 skips the first element. The failing call at index 2 sets out to 0, which
  // the last check relies on.
  while (v.try_get(i++, out))
    seen.push_back(out);
  EXPECT_EQ(seen, std::vector<int>{2});
  EXPECT_EQ(out, 0);
}

TEST(AutoVecTest, HeapOnlyFormMoves) {
  auto_vec<int> a(10);
  EXPECT_EQ(a.allocated(), 10u);
  a.safe_push(7);
  auto_vec<int> b(std::move(a));
  // The source must be left empty, or both destructors would release the same block.
  EXPECT_EQ(a.length(), 0u);
  EXPECT_EQ(b.length(), 1u);
}

struct counted {
  static int destroyed;
  ~counted() { destroyed++; }
};
int counted::destroyed = 0;

TEST(AutoVecTest, AutoDeleteVecDeletesElements) {
  // The counter is static, so it is reset in case the test runs more than once in a process.
  counted::destroyed = 0;
  {
    auto_delete_vec<counted> v;
    v.safe_push(new counted);
    // A null element is deleted without effect, so two destructions are counted for three
    // elements.
    v.safe_push(nullptr);
    v.safe_push(new counted);
  }
  EXPECT_EQ(counted::destroyed, 2);
}

using VecDeathTest = testing::Test;

// EXPECT_EXIT runs each row in a child process, so one abort does not end the loop. The limits
// checked are lengths, not capacities: v[1] fails with one element although two would fit.
TEST(VecDeathTest, ContractFailures) {
  struct row {
    const char *name;
    void (*misuse)();
  };
  const row rows[] = {
      {"pop of an empty vector",
       [] {
         vec<int> v;
         v.pop();
       }},
      {"pop of an emptied vector",
       [] {
         auto_vec<int, 2> v;
         v.safe_push(1);
         v.pop();
         v.pop();
       }},
      {"index out of range",
       [] {
         auto_vec<int, 2> v;
         v.safe_push(1);
         v[1] = 0;
       }},
      {"last of an empty vector",
       [] {
         auto_vec<int, 2> v;
         v.last();
       }},
      {"quick_push without room",
       [] {
         auto_vec<int, 1> v;
         v.quick_push(1);
         v.quick_push(2);
       }},
      {"truncate beyond the length",
       [] {
         auto_vec<int, 2> v;
         v.truncate(1);
       }},
      {"safe_grow below the length",
       [] {
         auto_vec<int, 2> v;
         v.safe_push(1);
         v.safe_grow(0);
       }},
      {"quick_insert past the end",
       [] {
         auto_vec<int, 4> v;
         v.quick_insert(1, 0);
       }},
      {"ordered_remove_if past the end",
       [] {
         auto_vec<int, 4> v;
         v.ordered_remove_if(0, 1, [](const int &) { return true; });
       }},
      {"block_remove past the end",
       [] {
         auto_vec<int, 4> v;
         v.safe_push(1);
         v.block_remove(1, 1);
       }},
  };
  for (const row &r : rows)
    EXPECT_EXIT(r.misuse(), testing::KilledBySignal(SIGABRT), "internal compiler error") << r.name;
}

} // namespace
