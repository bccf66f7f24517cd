/*
 * Checks the open-addressing hash table from its prime table up to its allocators and hash
 * functions. Most table tests insert small integers posing as pointers whose hash is their own
 * value, so the first slot of an entry is its value modulo the slot count and the layout can be
 * worked out by hand. The delete callback and the logging allocators write to globals, which have
 * to be cleared before a test reads them. Tests also look directly at the table's counters and
 * entries, so they depend on its field layout and probe order.
 */
#include "portability/hashtab.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Entries are small integers (2 and up) stored as pointers; the hash of an
// entry is its value, so tests can place entries on chosen probe paths.
void *entry(uintptr_t value) {
  // The pointer is only compared and hashed, never dereferenced. Values 0 and 1 are not used as
  // entries because the table needs marks for empty and deleted slots.
  return reinterpret_cast<void *>(value);
}
uint32_t value_hash(const void *e) {
  return uint32_t(reinterpret_cast<uintptr_t>(e));
}
// Identity is enough, as equal values give equal pointers.
int value_equal(const void *a, const void *b) {
  return a == b;
}

// Values passed to the delete callback, in call order. The Hashtab fixture empties it before each
// of its tests.
std::vector<uintptr_t> deleted;
void record_delete(void *e) {
  deleted.push_back(reinterpret_cast<uintptr_t>(e));
}

// A found slot is only reserved: the caller has to store the entry in it, or the table would count
// an element that is not there. ASSERT_NE leaves just this helper on failure, not the calling
// test.
void insert(hashtab *table, uintptr_t value) {
  void **slot = hashtab_find_slot(table, entry(value), HASHTAB_INSERT);
  ASSERT_NE(slot, nullptr);
  *slot = entry(value);
}

bool is_prime_by_division(uint64_t n) {
  if (n < 2)
    return false;
  // The 64-bit divisor matters for n near 2^32: in 32 bits 65536 * 65536 would wrap to 0 and the
  // loop would not end there.
  for (uint64_t d = 2; d * d <= n; ++d)
    if (n % d == 0)
      return false;
  return true;
}

TEST(HashtabPrimes, EachRowIsTheLargestPrimeBelowItsPowerOfTwo) {
  for (unsigned row = 0; row < hashtab_prime_count; ++row) {
    // Row 0 stands for 2^3 = 8 and the prime 7, row 5 for 256 and 251. The last row needs 2^32,
    // hence the 64-bit type.
    uint64_t power = uint64_t(1) << (row + 3);
    uint32_t prime = hashtab_primes[row].prime;
    EXPECT_TRUE(is_prime_by_division(prime)) << prime;
    EXPECT_LT(prime, power);
    // Finding no prime between this one and the power proves it is the largest. The 32-bit prime +
    // 1 cannot wrap, because the power is at most 2^32 and the largest prime below that is
    // 4294967291.
    for (uint64_t n = prime + 1; n < power; ++n)
      EXPECT_FALSE(is_prime_by_division(n)) << n;
    // The shift is the position of the prime's highest set bit: 7 has 29 leading zeros in 32 bits,
    // so 32 - 29 - 1 = 2.
    EXPECT_EQ(hashtab_primes[row].shift, 32u - __builtin_clz(prime) - 1) << prime;
  }
  EXPECT_EQ(hashtab_primes[0].prime, 7u);
  EXPECT_EQ(hashtab_primes[5].prime, 251u);
  EXPECT_EQ(hashtab_primes[28].prime, 2147483647u);
  EXPECT_EQ(hashtab_primes[29].inverse, 6u);
  EXPECT_EQ(hashtab_primes[29].inverse_m2, 8u);
}

TEST(HashtabPrimes, ReductionMatchesRemainderForEveryPrime) {
  // The fixed seed gives the same hashes on each run, so a failure can be repeated.
  std::mt19937 random(12345);
  for (uint32_t row = 0; row < hashtab_prime_count; ++row) {
    uint32_t p = hashtab_primes[row].prime;
    std::vector<uint32_t> hashes = {0, 1,     2,          p - 3,      p - 2,      p - 1,
                                    p, p + 1, 0x7fffffff, 0x80000000, 0xfffffffe, 0xffffffff};
    // Neighbours of multiples of p and p - 2 at the top of the range.
    for (uint32_t d : {p, p - 2}) {
      // The largest multiple of d that fits in 32 bits. For d = 7 the remainder of 4294967295 is
      // 3, so top is 4294967292. A quotient that is off by one shows up right at such multiples.
      // For large d the sum d * 2 - 1 wraps, which still gives a valid hash to try.
      uint32_t top = 0xffffffffu - 0xffffffffu % d;
      hashes.insert(hashes.end(), {top, top - 1, top - d, top - d + 1, d * 2 - 1});
    }
    for (int i = 0; i < 100000; ++i)
      hashes.push_back(uint32_t(random()));
    for (uint32_t h : hashes) {
      ASSERT_EQ(hashtab_mod(h, row), h % p) << "hash " << h << " prime " << p;
      ASSERT_EQ(hashtab_mod_m2(h, row), h % (p - 2)) << "hash " << h << " prime " << p;
    }
  }
}

TEST(HashtabPrimes, IndexIsTheFirstPrimeAtLeastN) {
  // The cases sit on both sides of a prime: 13 still fits row 1, while 14 moves on to row 2 with
  // 31 slots.
  struct {
    uint64_t n;
    uint32_t index;
  } cases[] = {{0, 0},   {7, 0},   {8, 1},   {13, 1},           {14, 2},
               {100, 4}, {128, 5}, {251, 5}, {2147483648u, 29}, {4294967291u, 29}};
  for (auto c : cases)
    EXPECT_EQ(hashtab_prime_index(c.n), c.index) << c.n;
}

// EXPECT_EXIT runs the statement in a child process, so the abort does not end the test program.
// 4294967292 is one more than the last prime in the table.
TEST(HashtabPrimesDeathTest, NoPrimeLargeEnoughAborts) {
  EXPECT_EXIT(hashtab_prime_index(4294967292u), ::testing::KilledBySignal(SIGABRT),
              "^Cannot find prime bigger than 4294967292\n$");
  // The message shows the full 64-bit request; cut to 32 bits, 2^40 would be 0 and would fit the
  // smallest prime.
  EXPECT_EXIT(hashtab_create(uint64_t(1) << 40, value_hash, value_equal, nullptr),
              ::testing::KilledBySignal(SIGABRT),
              "^Cannot find prime bigger than 1099511627776\n$");
}

class Hashtab : public ::testing::Test {
protected:
  void SetUp() override { deleted.clear(); }
  void TearDown() override {
    // The fixture owns the table. A test that deletes it must set the pointer to null or make a
    // new one, or it would be deleted twice.
    if (table)
      hashtab_delete(table);
  }
  void make(uint64_t n, hashtab_delete_fn del = nullptr) {
    table = hashtab_create(n, value_hash, value_equal, del);
  }
  hashtab *table = nullptr;
};

TEST_F(Hashtab, CreationSizes) {
  // A request is rounded up to the next prime: 100 gives 127, and 128 just misses that and gives
  // 251.
  for (auto [n, size] : {std::pair{13, 13}, {100, 127}, {0, 7}, {128, 251}}) {
    hashtab *t = hashtab_create(n, value_hash, value_equal, nullptr);
    EXPECT_EQ(hashtab_slot_count(t), uint64_t(size)) << n;
    EXPECT_EQ(hashtab_element_count(t), 0u);
    hashtab_delete(t);
  }
}

TEST_F(Hashtab, GrowsWhenTheInsertionFindsThreeQuartersFull) {
  make(13);
  // Ten entries go in without growth: the last of them finds nine, and 9 * 4 = 36 is still below
  // 13 * 3 = 39.
  for (uintptr_t v = 2; v < 12; ++v)
    insert(table, v);
  ASSERT_EQ(hashtab_slot_count(table), 13u);
  // A lookup without insertion never resizes.
  EXPECT_EQ(hashtab_find_slot(table, entry(99), HASHTAB_NO_INSERT), nullptr);
  EXPECT_EQ(hashtab_slot_count(table), 13u);
  // Ten elements: 40 is at least 39.
  insert(table, 50);
  EXPECT_EQ(hashtab_slot_count(table), 31u);
  EXPECT_EQ(table->prime_index, 2u);
  for (uintptr_t v : {2, 5, 11, 50})
    EXPECT_EQ(hashtab_lookup(table, entry(v)), entry(v));
  EXPECT_EQ(hashtab_element_count(table), 11u);
}

TEST_F(Hashtab, DeletedSlotIsReused) {
  make(13, record_delete);
  // 3 and 16 share their first slot; 16 lies further along the path.
  insert(table, 3);
  insert(table, 16);
  // The slot gets a deleted mark and does not become empty, because an empty slot would end the
  // search for 16 at slot 3.
  hashtab_remove_element(table, entry(3));
  EXPECT_EQ(deleted, std::vector<uintptr_t>{3});
  EXPECT_EQ(table->entries[3], HASHTAB_DELETED_ENTRY);
  EXPECT_EQ(hashtab_lookup(table, entry(16)), entry(16));
  EXPECT_EQ(hashtab_lookup(table, entry(3)), nullptr);
  EXPECT_EQ(table->deleted_count, 1u);
  // The raw element_count still includes the deleted slot; hashtab_element_count leaves such slots
  // out.
  EXPECT_EQ(table->element_count, 2u);

  // 29 modulo 13 is 3 again, so the search passes the deleted slot and hands it back for reuse.
  // The mark is replaced by the empty value and deleted_count drops, while element_count stays at
  // 2 because the slot was already counted.
  void **slot = hashtab_find_slot(table, entry(29), HASHTAB_INSERT);
  EXPECT_EQ(slot, &table->entries[3]);
  EXPECT_EQ(*slot, HASHTAB_EMPTY_ENTRY);
  EXPECT_EQ(table->deleted_count, 0u);
  EXPECT_EQ(table->element_count, 2u);
  *slot = entry(29);
  EXPECT_EQ(hashtab_element_count(table), 2u);

  // Clearing a slot by address.
  slot = hashtab_find_slot(table, entry(16), HASHTAB_NO_INSERT);
  hashtab_clear_slot(table, slot);
  EXPECT_EQ(*slot, HASHTAB_DELETED_ENTRY);
  EXPECT_EQ(deleted, (std::vector<uintptr_t>{3, 16}));
  EXPECT_EQ(hashtab_element_count(table), 1u);
  EXPECT_GT(hashtab_collision_rate(table), 0.0);
}

TEST_F(Hashtab, LookupCountsSearchesAndCollisions) {
  make(13);
  // With no searches yet the rate is 0.0 and not the result of dividing zero by zero.
  EXPECT_EQ(hashtab_collision_rate(table), 0.0);
  insert(table, 3);
  insert(table, 16);
  // The insertions have counted searches of their own, so the counters start afresh. Finding 16
  // then meets 3 in slot 3 and takes one further step: one search, one collision.
  table->searches = table->collisions = 0;
  EXPECT_EQ(hashtab_find_with_hash(table, entry(16), 16), entry(16));
  EXPECT_EQ(table->searches, 1u);
  EXPECT_EQ(table->collisions, 1u);
  EXPECT_EQ(hashtab_collision_rate(table), 1.0);
}

TEST_F(Hashtab, TraverseShrinksSparseTablesFirst) {
  make(100);
  ASSERT_EQ(hashtab_slot_count(table), 127u);
  for (uintptr_t v = 2; v < 12; ++v)
    insert(table, v);
  std::vector<uintptr_t> seen;
  auto collect = [](void **slot, void *data) {
    static_cast<std::vector<uintptr_t> *>(data)->push_back(reinterpret_cast<uintptr_t>(*slot));
    return 1;
  };
  // Ten entries in 127 slots are sparse enough to be moved to a smaller array before the first
  // callback, so slot addresses taken earlier would no longer be valid. In 31 slots each entry
  // lies at its own value, which gives the ascending order.
  hashtab_traverse(table, collect, &seen);
  EXPECT_EQ(hashtab_slot_count(table), 31u);
  EXPECT_EQ(seen, (std::vector<uintptr_t>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));

  // A table of 31 slots is never shrunk; a callback returning 0 stops.
  hashtab_remove_element(table, entry(5));
  seen.clear();
  hashtab_traverse(table, collect, &seen);
  EXPECT_EQ(hashtab_slot_count(table), 31u);
  auto stop_at_4 = [](void **slot, void *data) {
    static_cast<std::vector<uintptr_t> *>(data)->push_back(reinterpret_cast<uintptr_t>(*slot));
    // The value is recorded before the stop is signalled, so 4 is still among those seen.
    return *slot == entry(4) ? 0 : 1;
  };
  seen.clear();
  hashtab_traverse_fixed(table, stop_at_4, &seen);
  EXPECT_EQ(seen, (std::vector<uintptr_t>{2, 3, 4}));
}

TEST_F(Hashtab, RemoveAllZeroFillsOrShrinksHugeTables) {
  make(131071, record_delete);
  ASSERT_EQ(hashtab_slot_count(table), 131071u);
  insert(table, 7);
  insert(table, 70000);
  hashtab_remove_all(table);
  // The callback runs from the last slot to the first, so 70000 comes before 7.
  EXPECT_EQ(deleted, (std::vector<uintptr_t>{70000, 7}));
  EXPECT_EQ(hashtab_slot_count(table), 131071u);
  EXPECT_EQ(hashtab_element_count(table), 0u);
  EXPECT_EQ(hashtab_lookup(table, entry(7)), nullptr);
  // The pointer is overwritten by the next make, so the first table has to be deleted here. It is
  // already empty and adds no callbacks.
  hashtab_delete(table);

  deleted.clear();
  // One more than 131071 moves to the next prime, 262139. The two sizes are neighbours in the
  // prime table, so the limit for shrinking lies between them.
  make(131072, record_delete);
  ASSERT_EQ(hashtab_slot_count(table), 262139u);
  for (uintptr_t v = 2; v < 100; ++v)
    insert(table, v * 1000);
  hashtab_remove_all(table);
  EXPECT_EQ(deleted.size(), 98u);
  EXPECT_EQ(hashtab_slot_count(table), 251u);
  EXPECT_EQ(table->prime_index, 5u);
  EXPECT_EQ(table->element_count, 0u);
  EXPECT_EQ(table->deleted_count, 0u);
  // Probes must stay inside the new, smaller array.
  for (uintptr_t v = 2; v < 150; ++v)
    insert(table, v * 4099);
  // The 148 entries stay below the growth limit, as 148 * 4 = 592 is less than 251 * 3 = 753, so
  // the size checked at the end is unchanged.
  for (uintptr_t v = 2; v < 150; ++v)
    EXPECT_EQ(hashtab_lookup(table, entry(v * 4099)), entry(v * 4099));
  EXPECT_EQ(hashtab_slot_count(table), 251u);
}

TEST_F(Hashtab, DeleteCallsTheCallbackFromTheLastSlot) {
  make(13, record_delete);
  for (uintptr_t v : {9, 4, 12})
    insert(table, v);
  // This records 4 at once and leaves a mark in its slot. The later delete skips the mark, so 4 is
  // reported only once.
  hashtab_remove_element(table, entry(4));
  hashtab_delete(table);
  // Keeps TearDown from deleting the table again.
  table = nullptr;
  EXPECT_EQ(deleted, (std::vector<uintptr_t>{4, 12, 9}));
}

// Allocators that log which pair served each block.
struct allocation_log {
  std::vector<void *> plain_allocated, plain_freed, argument_allocated, argument_freed;
  // When set, both allocators return null and log nothing, which imitates running out of memory.
  bool refuse = false;
} alloc_log;

void *plain_alloc(size_t count, size_t size) {
  if (alloc_log.refuse)
    return nullptr;
  void *block = std::calloc(count, size);
  alloc_log.plain_allocated.push_back(block);
  return block;
}
void plain_free(void *block) {
  alloc_log.plain_freed.push_back(block);
  std::free(block);
}
void *argument_alloc(void *argument, size_t count, size_t size) {
  // Shows that the table passes the registered argument through unchanged.
  EXPECT_EQ(argument, &alloc_log);
  if (alloc_log.refuse)
    return nullptr;
  void *block = std::calloc(count, size);
  alloc_log.argument_allocated.push_back(block);
  return block;
}
void argument_free(void *argument, void *block) {
  EXPECT_EQ(argument, &alloc_log);
  alloc_log.argument_freed.push_back(block);
  std::free(block);
}

TEST(HashtabAllocators, EachArrayGoesBackThroughThePairThatMadeIt) {
  alloc_log = {};
  hashtab *table =
      hashtab_create_with_allocator(5, value_hash, value_equal, nullptr, plain_alloc, plain_free);
  // Creation makes two blocks, first the table record and then its array of entries; the indexes
  // below rely on that order.
  ASSERT_EQ(alloc_log.plain_allocated.size(), 2u);
  void *record = alloc_log.plain_allocated[0];
  void *first_entries = alloc_log.plain_allocated[1];
  EXPECT_EQ(record, table);

  hashtab_set_callbacks_with_argument(table, value_hash, value_equal, nullptr, &alloc_log,
                                      argument_alloc, argument_free);
  // Eight entries cause exactly one resize. With 7 slots the limit is reached at six elements,
  // since 24 is at least 21, so the seventh insertion grows the table to 13 slots, where there is
  // room for the eighth.
  for (uintptr_t v = 2; v < 10; ++v)
    insert(table, v);
  // The resize took its array from the argument pair and gave the old one
  // back to the plain freer.
  ASSERT_EQ(alloc_log.argument_allocated.size(), 1u);
  EXPECT_EQ(alloc_log.plain_freed, std::vector<void *>{first_entries});
  void *second_entries = alloc_log.argument_allocated[0];
  hashtab_delete(table);
  EXPECT_EQ(alloc_log.argument_freed, std::vector<void *>{second_entries});
  // The record goes last and through the plain freer, although the callbacks were changed after it
  // was made.
  EXPECT_EQ(alloc_log.plain_freed, (std::vector<void *>{first_entries, record}));
}

TEST(HashtabAllocators, ArgumentFormUsesOnlyTheArgumentPair) {
  alloc_log = {};
  hashtab *table = hashtab_create_with_argument(5, value_hash, value_equal, nullptr, &alloc_log,
                                                argument_alloc, argument_free);
  for (uintptr_t v = 2; v < 10; ++v)
    insert(table, v);
  hashtab_delete(table);
  // The three blocks are the record, the first array and the array from the single resize.
  EXPECT_EQ(alloc_log.argument_allocated.size(), 3u);
  EXPECT_EQ(alloc_log.argument_freed.size(), 3u);
  EXPECT_TRUE(alloc_log.plain_allocated.empty());
}

TEST(HashtabAllocators, FailedAllocationsReturnNull) {
  alloc_log = {};
  // The record is allocated but its array is refused, so creation has to give the record back
  // before it returns null.
  hashtab *table = hashtab_create_with_allocators(
      5, value_hash, value_equal, nullptr, plain_alloc,
      [](size_t, size_t) -> void * { return nullptr; }, plain_free);
  EXPECT_EQ(table, nullptr);
  ASSERT_EQ(alloc_log.plain_allocated.size(), 1u);
  EXPECT_EQ(alloc_log.plain_freed, alloc_log.plain_allocated);

  alloc_log = {};
  table =
      hashtab_create_with_allocator(5, value_hash, value_equal, nullptr, plain_alloc, plain_free);
  for (uintptr_t v = 2; v < 8; ++v)
    insert(table, v);
  alloc_log.refuse = true;
  // Six elements in 7 slots call for a resize, which is refused. The insertion returns null and
  // leaves the size and the entries as they were.
  EXPECT_EQ(hashtab_find_slot(table, entry(9), HASHTAB_INSERT), nullptr);
  EXPECT_EQ(hashtab_slot_count(table), 7u);
  EXPECT_EQ(hashtab_element_count(table), 6u);
  // An existing entry still needs the resize first, so it is not found.
  alloc_log.refuse = false;
  // Asking with HASHTAB_INSERT grows the table to 13 slots even though the entry is already
  // present and nothing is added.
  EXPECT_EQ(*hashtab_find_slot(table, entry(3), HASHTAB_INSERT), entry(3));
  EXPECT_EQ(hashtab_slot_count(table), 13u);
  hashtab_delete(table);
}

TEST(HashtabDeathTest, ClearingABadSlotAborts) {
  hashtab *table = hashtab_create(13, value_hash, value_equal, nullptr);
  insert(table, 3);
  void *outside = nullptr;
  // Three kinds of slot are refused: an address outside the array, an empty slot and one already
  // deleted. Each abort happens in a child process, so the table here stays usable.
  EXPECT_EXIT(hashtab_clear_slot(table, &outside), ::testing::KilledBySignal(SIGABRT), "");
  EXPECT_EXIT(hashtab_clear_slot(table, &table->entries[4]), ::testing::KilledBySignal(SIGABRT),
              "");
  hashtab_remove_element(table, entry(3));
  EXPECT_EXIT(hashtab_clear_slot(table, &table->entries[3]), ::testing::KilledBySignal(SIGABRT),
              "");
  hashtab_delete(table);
}

TEST(HashtabHashes, StringHash) {
  EXPECT_EQ(hashtab_hash_string(""), 0u);
  // Each step multiplies the hash by 67 and adds the byte minus 113. For 'a' that is 97 - 113 =
  // -16, or 4294967280 modulo 2^32.
  EXPECT_EQ(hashtab_hash_string("a"), 4294967280u);
  EXPECT_EQ(hashtab_hash_string("ab"), 4294966209u);
  // Bytes count as unsigned.
  EXPECT_EQ(hashtab_hash_string("\xff"), 255u - 113);
  EXPECT_TRUE(hashtab_string_equal("ab", "ab"));
  EXPECT_FALSE(hashtab_string_equal("ab", "abc"));
  int x;
  // Only the address of x is used, so it needs no value.
  EXPECT_TRUE(hashtab_pointer_equal(&x, &x));
  EXPECT_FALSE(hashtab_pointer_equal(&x, nullptr));
}

TEST(HashtabHashes, Lookup2) {
  const char *four = "Four score and seven years ago";
  struct {
    const char *text;
    uint32_t initial;
    uint32_t expected;
  } cases[] = {
      {"", 0, 0xbd49d10d},
      {"a", 0, 0x29eec818},
      {"abcdefghijk", 0, 0xe52b8e4c},
      {"abcdefghijkl", 7, 0xc187ab7b},
      {four, 0, 0x50f2424b},
      {four, 1, 0x89deae7e},
  };
  for (auto c : cases) {
    uint32_t length = uint32_t(std::strlen(c.text));
    EXPECT_EQ(jenkins_lookup2_hash(c.text, length, c.initial), c.expected) << c.text;
    // The same bytes at every misalignment give the same hash.
    for (int offset = 1; offset < 4; ++offset) {
      // The extra bytes keep the copy in bounds and leave a valid address even for the empty text.
      std::vector<char> shifted(length + offset);
      std::memcpy(shifted.data() + offset, c.text, length);
      EXPECT_EQ(jenkins_lookup2_hash(shifted.data() + offset, length, c.initial), c.expected);
    }
  }
}

TEST(HashtabHashes, PointerHash) {
  EXPECT_EQ(hashtab_pointer_hash(nullptr), 121126613u);
  EXPECT_EQ(hashtab_pointer_hash(reinterpret_cast<void *>(0x1000)), 897038790u);
  // The expected values need 64-bit pointers; this address has bits set above the low 32.
  EXPECT_EQ(hashtab_pointer_hash(reinterpret_cast<void *>(0x7fff12345678)), 3767567555u);
  // The high half is shifted arithmetically.
  EXPECT_EQ(hashtab_pointer_hash(reinterpret_cast<void *>(intptr_t(-8))), 3840253486u);
}

} // namespace
