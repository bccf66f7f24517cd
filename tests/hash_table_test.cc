/*
 * Checks the hash table and the containers built on it, using small keys whose slots can be worked
 * out by hand. Prime selection and modular reduction come first, since slot positions and growth
 * rest on them; growth, shrinking, deleted markers and verification follow, then the sets and
 * maps. The last two arguments of int_hash are the key values reserved for an empty and a deleted
 * slot, so keys start at 2 where 0 and 1 are taken. Calls that must abort run as death tests in a
 * child process, which leaves the state of the test program as it was.
 */
#include "hash-map.h"
#include "hash-set.h"
#include "hash-table.h"
#include "ordered-hash-map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using uint_set = hash_set<int_hash<unsigned, 0, 1>>;

// The index found is that of the first prime not below n: 7 still gives index 0, while 8 moves on
// to 13. The pairs 65521 and 65522, and 2147483647 and 2147483648, pin both sides of a step.
TEST(HashTablePrimeTest, HigherPrimeIndex) {
  struct row {
    uint64_t n;
    uint32_t index;
    uint32_t prime;
  };
  const row rows[] = {
      {0, 0, 7},
      {1, 0, 7},
      {7, 0, 7},
      {8, 1, 13},
      {13, 1, 13},
      {14, 2, 31},
      {32, 3, 61},
      {64, 4, 127},
      {65521, 13, 65521},
      {65522, 14, 131071},
      {2147483647, 28, 2147483647u},
      {2147483648u, 29, 4294967291u},
      {4294967291u, 29, 4294967291u},
  };
  for (const row &r : rows) {
    EXPECT_EQ(hash_table_higher_prime_index(r.n), r.index) << r.n;
    EXPECT_EQ(hashtab_primes[r.index].prime, r.prime);
  }
  // Each row holds the largest prime below a power of two, 2^3 to 2^32.
  for (uint32_t k = 0; k < hashtab_prime_count; k++) {
    const uint64_t prime = hashtab_primes[k].prime;
    // For k = 0 this checks 4 < 7 < 8, and for k = 29 that 4294967291 lies between 2^31 and 2^32.
    // The shift is done in 64 bits because 2^32 does not fit in a uint32_t.
    EXPECT_LT(prime, uint64_t(1) << (k + 3));
    EXPECT_GT(prime, uint64_t(1) << (k + 2));
  }
}

TEST(HashTablePrimeTest, ReductionIsExact) {
  std::mt19937 random(11);
  for (uint32_t index = 0; index < hashtab_prime_count; index++) {
    const uint32_t p = hashtab_primes[index].prime;
    // The values next to p and the ends of the 32-bit range are where an inexact reduction would
    // be off by one. For the largest prime 2 * p - 1 wraps around to 4294967285, which is still a
    // valid input since the expected value is computed from the same h.
    std::vector<uint32_t> hashes = {0, 1, p - 1, p, p + 1, 2 * p - 1, UINT32_MAX, UINT32_MAX - 1};
    for (int i = 0; i < 2000; i++)
      hashes.push_back(uint32_t(random()));
    for (uint32_t h : hashes) {
      ASSERT_EQ(hash_table_mod1(h, index), h % p) << "h=" << h << " p=" << p;
      // The second reduction is the probe step and lies between 1 and p - 2. It is never zero and
      // shares no factor with the prime p, so repeated steps reach every slot before they return
      // to the first.
      ASSERT_EQ(hash_table_mod2(h, index), 1 + h % (p - 2)) << "h=" << h << " p=" << p;
    }
  }
}

using HashTableDeathTest = testing::Test;

TEST(HashTableDeathTest, NoPrimeLargeEnough) {
  // The argument is one above the largest prime in the table, 4294967291, so it is the smallest
  // request that must abort.
  EXPECT_EXIT(hash_table_higher_prime_index(4294967292u), testing::KilledBySignal(SIGABRT),
              "internal compiler error: in hash_table_higher_prime_index");
}

// A table of s slots is rebuilt before an insertion once 4 * elements reaches 3 * s. With 13
// slots, 9 elements give 36 < 39 and 10 give 40, so the eleventh key triggers the growth. The new
// size is the first prime not below twice the elements: 20 leads to 31, and later 48 leads to 61.
TEST(HashTableTest, ExpandsBeforeThreeQuartersFull) {
  uint_set set;
  EXPECT_EQ(set.table().size(), 13u);
  // (elements present before the insertion, size after it)
  std::vector<std::pair<uint64_t, uint64_t>> changes;
  uint64_t size = set.table().size();
  for (unsigned key = 2; key < 2000; key++) {
    // Read before the insertion, because the decision to grow depends on the count without the new
    // key.
    const uint64_t before = set.elements();
    set.add(key);
    if (set.table().size() != size) {
      size = set.table().size();
      changes.emplace_back(before, size);
    }
  }
  const std::vector<std::pair<uint64_t, uint64_t>> expected = {
      {10, 31}, {24, 61}, {46, 127}, {96, 251}, {189, 509}, {382, 1021}, {766, 2039}, {1530, 4093}};
  EXPECT_EQ(changes, expected);
  EXPECT_EQ(set.elements(), 1998u);
}

TEST(HashTableTest, ExpansionShrinksOrOnlyDropsDeletedMarkers) {
  struct row {
    uint64_t initial, inserted, removed, size_after;
  };
  // Deleted markers count towards the load, so 96 used slots of 127 force a rebuild although 10
  // keys are live, and twice 10 leads to 31 slots. The second table is rebuilt at its own size
  // with 3 live keys, which only clears the markers. The third stays below the limit, as 4 * 9 =
  // 36 < 39.
  const row rows[] = {{127, 96, 86, 31}, {31, 24, 21, 31}, {13, 9, 0, 13}};
  for (const row &r : rows) {
    uint_set set(r.initial);
    for (unsigned key = 2; key < 2 + r.inserted; key++)
      set.add(key);
    for (unsigned key = 2; key < 2 + r.removed; key++)
      set.remove(key);
    // Nothing has been rebuilt so far: removal leaves markers behind and does not shrink the
    // table. The insertion below is what triggers the change.
    EXPECT_EQ(set.table().size(), r.initial);
    EXPECT_EQ(set.table().elements_with_deleted(), r.inserted);
    EXPECT_EQ(set.table().deleted(), r.removed);
    set.add(100000);
    EXPECT_EQ(set.table().size(), r.size_after) << r.initial;
    EXPECT_EQ(set.table().deleted(), 0u);
    EXPECT_EQ(set.elements(), r.inserted - r.removed + 1);
    // A rebuild has to carry over each live key and must not bring a removed one back.
    for (unsigned key = 2; key < 2 + r.inserted; key++)
      EXPECT_EQ(set.contains(key), key >= 2 + r.removed) << key;
  }
}

TEST(HashTableTest, DeletedMarkersAreSkippedAndReused) {
  // With 7 slots and the identity hash, 6 and 13 both start at slot 6; 13
  // steps by 1 + 13 % 5 = 4 and wraps to slot 3.
  uint_set set(7);
  set.add(6);
  set.add(13);
  std::vector<unsigned> order(set.begin(), set.end());
  // Iteration goes by slot number and not by insertion, so 13 in slot 3 comes before 6 in slot 6.
  EXPECT_EQ(order, (std::vector<unsigned>{13, 6}));
  EXPECT_EQ(set.table().collisions(), 1u);

  set.remove(6);
  EXPECT_EQ(set.table().deleted(), 1u);
  EXPECT_TRUE(set.contains(13)) << "the lookup passes the deleted marker";
  EXPECT_FALSE(set.contains(6));
  // The probe for 20 passes the marker in slot 6 and goes on by 1 + 20 % 5 = 1 to slot 0, which is
  // empty. Only then is 20 known to be absent, and it goes into the marker's slot. Used slots
  // therefore stay at 2 while the deleted count drops to 0.
  EXPECT_FALSE(set.add(20)) << "20 starts at slot 6 too";
  EXPECT_EQ(set.table().deleted(), 0u);
  EXPECT_EQ(set.table().elements_with_deleted(), 2u);
  order.assign(set.begin(), set.end());
  EXPECT_EQ(order, (std::vector<unsigned>{13, 20}));
  EXPECT_TRUE(set.add(20));
}

// Equal for any two keys, while the hash tells them apart.
struct inconsistent {
  using value_type = unsigned;
  using compare_type = unsigned;
  static constexpr bool empty_zero_p = true;
  static hashval_t hash(unsigned v) { return v; }
  static bool equal(unsigned, unsigned) { return true; }
  static void mark_empty(unsigned &v) { v = 0; }
  static void mark_deleted(unsigned &v) { v = 1; }
  static bool is_empty(unsigned v) { return v == 0; }
  static bool is_deleted(unsigned v) { return v == 1; }
};

TEST(HashTableTest, VerificationIsInertWithLimitZero) {
  // All three keys leave 5 when divided by 13, so their probes meet the same entry at once.
  hash_table<inconsistent> table(13, false, true);
  *table.lookup_slot(5, true) = 5;
  // 18 and 31 start at the slot of 5, where the equality claims a match
  // that the hash denies; nothing checks it.
  EXPECT_EQ(*table.lookup_slot(18, true), 5u);
  EXPECT_EQ(table.lookup(31), 5u);
}

TEST(HashTableDeathTest, VerificationWithALimit) {
  // The limit is set inside the statement, so it changes in the child process only and other tests
  // keep theirs. Key 6 starts at slot 6 and its own probe would not meet the 5 in slot 5; the
  // mismatch is found by comparing it with stored entries.
  EXPECT_EXIT(
      {
        hash_table_verification_limit = 100;
        hash_table<inconsistent> table(13, false, true);
        *table.lookup_slot(5, true) = 5;
        table.lookup(6);
      },
      testing::KilledBySignal(SIGABRT),
      "hash table checking failed: equal operator returns true for a pair of values with a "
      "different hash value\n.*hashtab_chk_error");
}

TEST(HashTableDeathTest, UnfilledInsertion) {
  // Asking for a slot with insertion counts the element at once, and the caller must store a value
  // there before the next operation. Here the slot stays empty, which the following lookup
  // detects.
  EXPECT_EXIT(
      {
        uint_set set;
        set.table().lookup_slot(5, true);
        set.contains(6);
      },
      testing::KilledBySignal(SIGABRT), "check_complete_insertion");
}

TEST(HashTableTest, ZgcEntries) {
  hash_table<int_hash<unsigned, 0, 1>> table(13, true);
  for (unsigned key = 2; key < 100; key++)
    *table.lookup_slot(key, true) = key;
  EXPECT_EQ(table.elements(), 98u);
  EXPECT_EQ(table.lookup(50), 50u);
  EXPECT_EQ(table.lookup(500), 0u) << "an empty entry for a missing key";
}

TEST(HashMapTest, IntegerKeysWithNonZeroMarkers) {
  hash_map<int_hash<int, -1, -2>, int> map;
  // Key 0 is an ordinary key here because the markers are -1 and -2. The result of put tells
  // whether the key was already there.
  for (int key = 0; key < 100; key++)
    EXPECT_FALSE(map.put(key, key * 10));
  EXPECT_TRUE(map.put(7, 77));
  EXPECT_EQ(map.elements(), 100u);
  ASSERT_NE(map.get(7), nullptr);
  EXPECT_EQ(*map.get(7), 77);
  EXPECT_EQ(*map.get(0), 0);
  EXPECT_EQ(map.get(100), nullptr);
  map.remove(7);
  EXPECT_EQ(map.get(7), nullptr);
  EXPECT_EQ(map.elements(), 99u);
  // Starts as true so that the check below proves the call wrote false. The sum of 5 also shows
  // that a new value starts from zero.
  bool existed = true;
  map.get_or_insert(1000, &existed) += 5;
  EXPECT_FALSE(existed);
  EXPECT_EQ(*map.get(1000), 5);
  int sum = 0;
  for (auto &e : map)
    sum += e.key;
  EXPECT_EQ(sum, 99 * 100 / 2 - 7 + 1000);
  map.empty();
  EXPECT_TRUE(map.is_empty());
  EXPECT_EQ(map.begin(), map.end());
}

TEST(HashMapTest, LocationKeysHashTheirLowBits) {
  hash_map<int_hash<uint64_t, 0, 1>, int> map(64, false, true);
  EXPECT_EQ(map.table().size(), 127u);
  // Both keys have 2 in their low 32 bits and differ only above them, so equal hashes must still
  // be told apart by comparing the full 64 bits.
  map.put(uint64_t(5) << 32 | 2, 1);
  map.put(uint64_t(6) << 32 | 2, 2);
  EXPECT_EQ(*map.get(uint64_t(5) << 32 | 2), 1);
  EXPECT_EQ(*map.get(uint64_t(6) << 32 | 2), 2);
}

TEST(HashMapTest, StringKeysCompareByContents) {
  hash_map<string_hash, int> map;
  // Two strings with separate buffers, so a comparison of addresses would treat them as different
  // keys.
  std::string a = "alpha", b = "alpha";
  map.put(a.c_str(), 1);
  EXPECT_TRUE(map.put(b.c_str(), 2));
  EXPECT_EQ(*map.get("alpha"), 2);
  EXPECT_EQ(map.get("beta"), nullptr);
  EXPECT_EQ(map.elements(), 1u);
}

TEST(HashMapTest, PointerKeys) {
  int objects[20];
  hash_map<pointer_hash<int>, int> map;
  for (int i = 0; i < 20; i++)
    map.put(&objects[i], i);
  for (int i = 0; i < 20; i++)
    EXPECT_EQ(*map.get(&objects[i]), i);
}

// A function of its own, since the commas between the template arguments would split the argument
// of a macro.
void put_deleted_marker() {
  hash_map<int_hash<int, -1, -2>, int> map;
  map.put(-2, 0);
}

void add_empty_marker() {
  hash_set<int_hash<int, 0, 1>> set;
  set.add(0);
}

TEST(HashMapDeathTest, ReservedKeys) {
  EXPECT_EXIT(put_deleted_marker(), testing::KilledBySignal(SIGABRT), "internal compiler error");
  EXPECT_EXIT(add_empty_marker(), testing::KilledBySignal(SIGABRT), "internal compiler error");
}

TEST(HashSetTest, AgainstReference) {
  hash_set<int_hash<int, 0, 1>> set;
  std::set<int> reference;
  std::mt19937 random(3);
  for (int i = 0; i < 5000; i++) {
    // Keys run from 2 to 601, a range small enough that 5000 steps often hit present, removed and
    // absent keys. The fixed seed repeats the same sequence in each run.
    const int key = int(random() % 600) + 2;
    if (random() % 3 == 0) {
      set.remove(key);
      reference.erase(key);
    } else {
      // The two results have opposite senses: add reports that the key was present, while the
      // reference reports that it was new.
      EXPECT_EQ(set.add(key), !reference.insert(key).second);
    }
  }
  EXPECT_EQ(set.elements(), reference.size());
  std::set<int> seen(set.begin(), set.end());
  EXPECT_EQ(seen, reference);
  for (int key = 2; key < 602; key++)
    ASSERT_EQ(set.contains(key), reference.count(key) == 1) << key;
}

TEST(OrderedHashMapTest, IteratesInFirstInsertionOrder) {
  ordered_hash_map<string_hash, int> map;
  const char *names[] = {"zeta", "alpha", "mu", "beta", "omega"};
  for (int i = 0; i < 5; i++)
    EXPECT_FALSE(map.put(names[i], i));
  EXPECT_TRUE(map.put("alpha", 10)) << "a new value keeps the key's place";
  map.remove("mu");
  map.remove("absent");
  std::vector<std::string> keys;
  std::vector<int> values;
  for (auto e : map) {
    keys.push_back(e.key);
    values.push_back(e.value);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"zeta", "alpha", "beta", "omega"}));
  EXPECT_EQ(values, (std::vector<int>{0, 10, 3, 4}));
  EXPECT_EQ(map.elements(), 4u);
  map.empty();
  EXPECT_EQ(map.elements(), 0u);
  EXPECT_EQ(map.begin(), map.end());
  map.put("mu", 1);
  EXPECT_EQ(*map.get("mu"), 1);
}

// Removals leave the order of the other keys as it was, across the
// compactions that many removals cause; a key put again goes to the end.
TEST(OrderedHashMapTest, ManyRemovalsKeepTheOrder) {
  // The 34 multiples of 3 stay, from 0 to 99. Key 0 is then removed and put back with the value 7,
  // which moves it from the front of the expected order to its end.
  ordered_hash_map<int_hash<int, -1, -2>, int> map;
  std::vector<int> expected;
  for (int key = 0; key < 100; key++)
    map.put(key, key * 10);
  for (int key = 0; key < 100; key++) {
    if (key % 3 != 0)
      map.remove(key);
    else
      expected.push_back(key);
  }
  map.remove(0);
  map.put(0, 7);
  expected.erase(expected.begin());
  expected.push_back(0);
  std::vector<int> keys;
  for (auto e : map) {
    keys.push_back(e.key);
    EXPECT_EQ(e.value, e.key == 0 ? 7 : e.key * 10) << e.key;
  }
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(map.elements(), expected.size());
  for (int key : expected)
    map.remove(key);
  EXPECT_EQ(map.begin(), map.end());
  EXPECT_EQ(map.elements(), 0u);
}

} // namespace
