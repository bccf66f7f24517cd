// The page allocator's free list, growable buffers and the record sort.
#include "backtrace/growable-buffer.h"
#include "backtrace/memory.h"
#include "backtrace/sort-records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace framewalk;

backtrace_state *fresh_state() {
  return create_backtrace_state(nullptr, 0, nullptr, nullptr);
}

// A page of its own, carved into blocks by the tests.
unsigned char *fresh_page(backtrace_state *state) {
  return static_cast<unsigned char *>(block_alloc(state, page_size(), nullptr, nullptr));
}

TEST(BlockAlloc, AlignedAndReusedThroughTheFreeList) {
  backtrace_state *state = fresh_state();
  ASSERT_NE(state, nullptr);
  for (size_t size : {1, 7, 8, 13, 100, 5000}) {
    void *block = block_alloc(state, size, nullptr, nullptr);
    ASSERT_NE(block, nullptr) << size;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 8, 0u) << size;
    std::memset(block, 0xab, size);
  }
}

TEST(BlockFree, SmallBlocksAreDroppedAndSixteenBytesServe) {
  backtrace_state *state = fresh_state();
  unsigned char *page = fresh_page(state);
  state->free_blocks = nullptr; // only the blocks below from here on
  block_free(state, page, 15, nullptr, nullptr);
  EXPECT_EQ(free_block_count(state), 0u);

  block_free(state, page + 64, 16, nullptr, nullptr);
  EXPECT_EQ(free_block_count(state), 1u);
  EXPECT_EQ(block_alloc(state, 16, nullptr, nullptr), page + 64);
  EXPECT_EQ(free_block_count(state), 0u);
}

TEST(BlockFree, SplitsLargerBlocksAndKeepsTheRest) {
  backtrace_state *state = fresh_state();
  unsigned char *page = fresh_page(state);
  state->free_blocks = nullptr;
  block_free(state, page, 256, nullptr, nullptr);
  EXPECT_EQ(block_alloc(state, 10, nullptr, nullptr), page); // raised to 16
  ASSERT_EQ(free_block_count(state), 1u);
  EXPECT_EQ(reinterpret_cast<unsigned char *>(state->free_blocks), page + 16);
  EXPECT_EQ(state->free_blocks->size, 240u);
}

TEST(BlockFree, AFullListKeepsItsLargestBlocks) {
  backtrace_state *state = fresh_state();
  unsigned char *page = fresh_page(state);
  state->free_blocks = nullptr;
  // Sixteen blocks of 32 to 92 bytes, each at its own 128-byte slot.
  for (size_t i = 0; i < max_free_blocks; ++i)
    block_free(state, page + 128 * i, 32 + 4 * i, nullptr, nullptr);
  ASSERT_EQ(free_block_count(state), max_free_blocks);
  free_block *before = state->free_blocks;

  // No larger than the smallest (32): the list stays as it was.
  block_free(state, page + 128 * 16, 32, nullptr, nullptr);
  EXPECT_EQ(state->free_blocks, before);
  EXPECT_EQ(free_block_count(state), max_free_blocks);

  // Larger: it goes in front, and the smallest is lost.
  block_free(state, page + 128 * 17, 40, nullptr, nullptr);
  EXPECT_EQ(reinterpret_cast<unsigned char *>(state->free_blocks), page + 128 * 17);
  EXPECT_EQ(free_block_count(state), max_free_blocks);
  for (free_block *b = state->free_blocks; b; b = b->next)
    EXPECT_NE(reinterpret_cast<unsigned char *>(b), page) << "the 32-byte block stayed";
}

TEST(BlockFree, LargeWholePageBlocksGoBackToTheSystem) {
  backtrace_state *state = fresh_state();
  const size_t size = 16 * page_size() > 65536 ? 16 * page_size() : 65536;
  void *block = block_alloc(state, size, nullptr, nullptr);
  ASSERT_NE(block, nullptr);
  const size_t listed = free_block_count(state);
  block_free(state, block, size, nullptr, nullptr);
  EXPECT_EQ(free_block_count(state), listed);
}

// The "VmFlags" line of the mapping holding ADDRESS in /proc/self/smaps,
// or "" when the system does not show it.
std::string mapping_flags(const void *address) {
  std::ifstream smaps("/proc/self/smaps");
  const uintptr_t at = reinterpret_cast<uintptr_t>(address);
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    unsigned long start = 0, end = 0;
    char dash = 0;
    std::istringstream fields(line);
    if (fields >> std::hex >> start >> dash >> end && dash == '-' &&
        line.find(':') > line.find(' ')) {
      inside = start <= at && at < end;
      continue;
    }
    if (inside && line.rfind("VmFlags:", 0) == 0)
      return line;
  }
  return "";
}

// Decoded sections of several MiB are mapped afresh and written whole:
// they ask for large pages ("hg"), so that writing them faults once for
// each large page rather than once for each page. Smaller blocks do not.
// Only whole large pages can be had: such a block starts on a large-page
// boundary, and the part of its last large page that it does not fill
// does not ask. Freed to the free list, where small blocks are carved
// from it, it asks no more.
TEST(BlockAlloc, LargeMappingsAskForLargePages) {
  static const int seen = 0;
  if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled") || mapping_flags(&seen).empty())
    GTEST_SKIP() << "no large pages or no smaps on this system";
  constexpr size_t large = size_t(2) << 20;
  auto asks = [](const void *address) {
    return mapping_flags(address).find(" hg") != std::string::npos;
  };
  struct {
    size_t size;
    bool large;
  } cases[] = {{size_t(4) << 20, true},
               {(size_t(20) << 20) + 100, true},
               {(size_t(3) << 20) + 4096, true},
               {size_t(1) << 20, false}};
  for (const auto &c : cases) {
    // A state of its own, whose free list holds no piece of another case.
    backtrace_state *state = fresh_state();
    auto *block = static_cast<unsigned char *>(block_alloc(state, c.size, nullptr, nullptr));
    ASSERT_NE(block, nullptr) << c.size;
    EXPECT_EQ(asks(block), c.large) << c.size << ": " << mapping_flags(block);
    if (c.large) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % large, 0u) << c.size;
      const size_t filled = c.size & ~(large - 1);
      EXPECT_TRUE(asks(block + filled - 1)) << c.size;
      if (filled < c.size)
        EXPECT_FALSE(asks(block + filled)) << c.size << ": " << mapping_flags(block + filled);
    }
    // Whole pages go back to the system; other blocks to the free list,
    // and small blocks come from it.
    block_free(state, block, c.size, nullptr, nullptr);
    if (c.size % page_size() == 0)
      continue;
    void *small = block_alloc(state, 64, nullptr, nullptr);
    ASSERT_EQ(small, block) << c.size;
    EXPECT_FALSE(asks(block)) << c.size << ": " << mapping_flags(block);
    EXPECT_FALSE(asks(block + c.size / 2)) << c.size << ": " << mapping_flags(block + c.size / 2);
  }
}

TEST(BlockAlloc, MultiThreadedStatesUseTheLock) {
  backtrace_state *state = create_backtrace_state(nullptr, 1, nullptr, nullptr);
  ASSERT_NE(state, nullptr);
  void *block = block_alloc(state, 100, nullptr, nullptr);
  ASSERT_NE(block, nullptr);
  block_free(state, block, 104, nullptr, nullptr);
  EXPECT_EQ(state->alloc_lock, 0);
  // A held lock: allocations map fresh memory, frees drop the block.
  state->alloc_lock = 1;
  const size_t listed = free_block_count(state);
  void *fresh = block_alloc(state, 100, nullptr, nullptr);
  EXPECT_NE(fresh, block);
  block_free(state, fresh, 104, nullptr, nullptr);
  EXPECT_EQ(free_block_count(state), listed);
  state->alloc_lock = 0;
}

TEST(GrowableBuffer, GrowthSizes) {
  backtrace_state *state = fresh_state();
  const size_t page = page_size();
  struct step {
    size_t n;
    size_t used_after;
    size_t spare_after;
  };
  // From empty: 16 × n; below a page: twice the total, at most a page;
  // from a page on: twice the total in whole pages.
  const step steps[] = {
      {10, 10, 150},  // 160 allocated
      {150, 160, 0},  // fits
      {40, 200, 200}, // 400 allocated
      {page, 200 + page, (2 * (200 + page) + page - 1) / page * page - (200 + page)},
  };
  growable_buffer buffer{};
  for (const step &s : steps) {
    unsigned char *fresh =
        static_cast<unsigned char *>(buffer_grow(state, s.n, nullptr, nullptr, &buffer));
    ASSERT_NE(fresh, nullptr) << s.n;
    EXPECT_EQ(fresh, buffer.base + buffer.used - s.n);
    std::memset(fresh, int(s.n & 0xff), s.n);
    EXPECT_EQ(buffer.used, s.used_after) << s.n;
    EXPECT_EQ(buffer.spare, s.spare_after) << s.n;
  }
  // The contents moved with the buffer.
  EXPECT_EQ(buffer.base[0], 10);
  EXPECT_EQ(buffer.base[159], 150);
  EXPECT_EQ(buffer.base[199], 40);

  growable_buffer small{};
  buffer_grow(state, 200, nullptr, nullptr, &small); // 3200 allocated
  buffer_grow(state, 3000, nullptr, nullptr, &small);
  EXPECT_EQ(small.spare, 0u);
  buffer_grow(state, 1, nullptr, nullptr, &small); // twice 3201, at most a page
  EXPECT_EQ(small.used + small.spare, std::min<size_t>(2 * 3201, page));
}

TEST(GrowableBuffer, FinishAndRelease) {
  backtrace_state *state = fresh_state();
  growable_buffer buffer{};
  auto *first = static_cast<char *>(buffer_grow(state, 5, nullptr, nullptr, &buffer));
  std::memcpy(first, "abcd", 5);
  const size_t spare = buffer.spare;
  char *finished = static_cast<char *>(buffer_finish(state, &buffer, nullptr, nullptr));
  EXPECT_EQ(finished, first);
  EXPECT_EQ(buffer.used, 0u);
  EXPECT_EQ(buffer.spare, spare);
  EXPECT_EQ(buffer.base, reinterpret_cast<unsigned char *>(first) + 5);

  // The next contents follow in the spare bytes.
  auto *second = static_cast<char *>(buffer_grow(state, 3, nullptr, nullptr, &buffer));
  EXPECT_EQ(second, first + 5);
  EXPECT_STREQ(finished, "abcd");

  // The spare bytes go back from the next 8-byte boundary on, so the
  // memory handed out afterwards is still aligned.
  EXPECT_EQ(buffer_release(state, &buffer, nullptr, nullptr), 1);
  EXPECT_EQ(buffer.spare, 0u);
  EXPECT_EQ(buffer.used, 3u);
  EXPECT_EQ(state->free_blocks, reinterpret_cast<free_block *>(first + 8));
  for (size_t size : {8, 16, 24}) {
    void *block = block_alloc(state, size, nullptr, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 8, 0u) << size;
  }
  growable_buffer empty{};
  buffer_grow(state, 8, nullptr, nullptr, &empty);
  buffer_finish(state, &empty, nullptr, nullptr);
  buffer_release(state, &empty, nullptr, nullptr);
  EXPECT_EQ(empty.base, nullptr);
}

int compare_keys(const void *a, const void *b) {
  const int left = *static_cast<const int *>(a);
  const int right = *static_cast<const int *>(b);
  return left < right ? -1 : left > right;
}

struct keyed_record {
  int key;
  int tag; // tells equal keys apart
  char padding[12];
};

TEST(SortRecords, SortsEveryShape) {
  std::mt19937 random(34);
  std::vector<std::vector<int>> inputs = {
      {}, {5}, {2, 1}, {7, 7, 7, 7, 7, 7, 7, 7}, {1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1}};
  std::vector<int> mixed(1000);
  for (int &key : mixed)
    key = int(random() % 50); // many equal keys
  inputs.push_back(mixed);
  std::vector<int> distinct(777);
  for (size_t i = 0; i < distinct.size(); ++i)
    distinct[i] = int((i * 7919) % distinct.size());
  inputs.push_back(distinct);

  for (const std::vector<int> &keys : inputs) {
    std::vector<keyed_record> records;
    for (size_t i = 0; i < keys.size(); ++i)
      records.push_back({keys[i], int(i), {}});
    sort_records(records.data(), records.size(), sizeof(keyed_record), compare_keys);
    std::vector<int> sorted_keys = keys;
    std::sort(sorted_keys.begin(), sorted_keys.end());
    std::vector<int> tags;
    for (size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(records[i].key, sorted_keys[i]) << "input of " << keys.size();
      tags.push_back(records[i].tag);
    }
    // Every record is still there once.
    std::sort(tags.begin(), tags.end());
    for (size_t i = 0; i < tags.size(); ++i)
      EXPECT_EQ(tags[i], int(i));
  }
}

// Comparisons made by the comparators below, and the values the adversary
// hands out.
size_t comparisons = 0;
std::vector<int> adversary_values;
int adversary_candidate = -1;
int adversary_solid = 0;
int adversary_gas = 0;

int counting_compare(const void *a, const void *b) {
  ++comparisons;
  return compare_keys(a, b);
}

// Decides the keys of index records only as the sort asks about them, so
// that each partition comes out as bad as possible: of two undecided
// records, the one that keeps being compared (the pivot) is fixed as the
// smaller, leaving the others to pile up in one part.
int adversary_compare(const void *a, const void *b) {
  ++comparisons;
  const int x = *static_cast<const int *>(a);
  const int y = *static_cast<const int *>(b);
  std::vector<int> &value = adversary_values;
  if (value[x] == adversary_gas && value[y] == adversary_gas)
    value[x == adversary_candidate ? x : y] = adversary_solid++;
  if (value[x] == adversary_gas)
    adversary_candidate = x;
  else if (value[y] == adversary_gas)
    adversary_candidate = y;
  return value[x] < value[y] ? -1 : value[x] > value[y];
}

// Keys an adversary chose against the middle pivot, as a plain input: an
// order a hostile file can spell out.
std::vector<int> adversarial_keys(size_t count) {
  adversary_gas = int(count);
  adversary_values.assign(count, adversary_gas);
  adversary_solid = 0;
  adversary_candidate = -1;
  std::vector<int> indexes(count);
  for (size_t i = 0; i < count; ++i)
    indexes[i] = int(i);
  sort_records(indexes.data(), count, sizeof(int), adversary_compare);
  for (int &value : adversary_values)
    if (value == adversary_gas)
      value = adversary_solid++;
  return adversary_values;
}

TEST(SortRecords, ComparisonsStayWithinNLogNForHostileOrders) {
  constexpr size_t count = 20000;
  const double log2_count = std::log2(double(count));
  const double limit = 8 * double(count) * log2_count;
  std::vector<std::pair<const char *, std::vector<int>>> inputs;
  inputs.emplace_back("all equal", std::vector<int>(count, 7));
  std::vector<int> two_valued(count), sorted(count), reversed(count);
  for (size_t i = 0; i < count; ++i) {
    two_valued[i] = int(i % 2);
    sorted[i] = int(i);
    reversed[i] = int(count - i);
  }
  inputs.emplace_back("two-valued", two_valued);
  inputs.emplace_back("sorted", sorted);
  inputs.emplace_back("reversed", reversed);
  inputs.emplace_back("adversarial order", adversarial_keys(count));
  for (auto &[name, keys] : inputs) {
    std::vector<int> expected = keys;
    std::sort(expected.begin(), expected.end());
    comparisons = 0;
    sort_records(keys.data(), keys.size(), sizeof(int), counting_compare);
    EXPECT_LE(double(comparisons), limit) << name;
    EXPECT_EQ(keys, expected) << name;
  }

  // The adversary itself, deciding keys while the sort runs.
  comparisons = 0;
  const std::vector<int> chosen = adversarial_keys(count);
  EXPECT_LE(double(comparisons), limit);
  EXPECT_EQ(chosen.size(), count);
}

// Rounds of allocations of assorted sizes, all freed again in another
// order, as building and releasing modules does: after the first rounds
// the state maps no more memory, however many rounds follow.
TEST(BlockFree, RepeatedBuildAndReleaseStaysBounded) {
  backtrace_state *state = fresh_state();
  std::mt19937 random(54);
  struct held {
    void *block;
    size_t size;
  };
  auto round = [&] {
    std::vector<held> blocks;
    for (int i = 0; i < 400; ++i) {
      const size_t size = 1 + random() % (i % 10 ? 300 : 6000);
      void *block = block_alloc(state, size, nullptr, nullptr);
      ASSERT_NE(block, nullptr);
      std::memset(block, 0x5a, size);
      blocks.push_back({block, size});
    }
    std::shuffle(blocks.begin(), blocks.end(), random);
    for (const held &h : blocks)
      block_free(state, h.block, h.size, nullptr, nullptr);
  };
  for (int i = 0; i < 200; ++i)
    round();
  const size_t settled = mapped_byte_count(state);
  size_t most = settled;
  for (int i = 0; i < 1000; ++i) {
    round();
    most = std::max(most, mapped_byte_count(state));
  }
  // Without merging, every round left about 100 KB behind for good: 100 MB
  // over these rounds.
  EXPECT_LE(most, settled + (size_t(1) << 20)) << "settled at " << settled;
}

} // namespace
