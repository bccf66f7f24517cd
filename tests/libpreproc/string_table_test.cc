// The string table: hashing, probing, deleted-slot reuse, growth, purging,
// traversal and the statistics text.

#include "libpreproc/include/string-table.h"

#include "portability/alloc-or-die.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Entries are plain heads, kept in a list the fixture frees.
std::vector<string_table_entry *> *allocated_entries;

// Hands the table a zeroed entry and notes it in the list of the running fixture, so SetUp must
// have set that list before the first insertion.
string_table_entry *alloc_entry(string_table *) {
  auto *entry = static_cast<string_table_entry *>(calloc_or_die(1, sizeof(string_table_entry)));
  allocated_entries->push_back(entry);
  return entry;
}

const unsigned char *bytes(const char *text) {
  return reinterpret_cast<const unsigned char *>(text);
}

// A test calls make() first, then fills and queries the table through insert() and find(). The
// entries come from the test's own allocator and the table does not free them, so the fixture
// does.
class string_table_test : public testing::Test {
protected:
  void SetUp() override { allocated_entries = &entries; }
  // The table goes first, while the entries its slots point to still exist. It may be null when a
  // test ends without calling make().
  void TearDown() override {
    if (table)
      string_table_destroy(table);
    for (string_table_entry *entry : entries)
      free(entry);
  }
  // ORDER is the base-2 logarithm of the number of slots: 3 gives 8 and 13 gives 8192. The
  // allocator must be in place before the first insertion, which calls it.
  string_table *make(unsigned order) {
    table = string_table_create(order);
    table->alloc_entry = alloc_entry;
    return table;
  }
  // Returns the existing entry when the spelling is already there. The length comes from strlen,
  // so spellings with a NUL inside have to call the lookup directly.
  string_table_entry *insert(const char *text) {
    return string_table_lookup(table, bytes(text), std::uint32_t(std::strlen(text)), true);
  }
  // Null when the spelling is absent; the table gains no entry.
  string_table_entry *find(const char *text) {
    return string_table_lookup(table, bytes(text), std::uint32_t(std::strlen(text)), false);
  }
  // The slot that holds ENTRY, or -1.
  long slot_of(const string_table_entry *entry) const {
    // Compares pointers slot by slot without using the hash, so it shows where probing really put
    // an entry.
    for (std::uint32_t i = 0; i < table->slot_count; i++)
      if (table->entries[i] == entry)
        return long(i);
    return -1;
  }

  std::vector<string_table_entry *> entries;
  string_table *table = nullptr;
};

// The arithmetic wraps at 32 bits, so a negative sum shows as a large value: "a" gives -16 + 1 =
// -15, which is 0xfffffff1.
TEST(string_table_hash, Values) {
  struct hash_case {
    const char *text;
    std::uint32_t hash;
  };
  // h = h * 67 + (c - 113) over the bytes, then + length.
  const hash_case cases[] = {
      {"", 0x00000000},       {"a", 0xfffffff1}, // 97 - 113 + 1
      {"q", 0x00000001},                         // 113 - 113 + 1
      {"ab", 0xfffffbc3},                        // (-16 * 67) + (98 - 113) + 2
      {"\xff", 0x0000008f},                      // 255 - 113 + 1, bytes taken unsigned
      {"define", 0xdb3a9f1d},
  };
  for (const hash_case &c : cases)
    EXPECT_EQ(string_table_hash(bytes(c.text), std::uint32_t(std::strlen(c.text))), c.hash)
        << c.text;
  // Hashing byte by byte from 0 and adding the length at the end must agree with hashing the whole
  // spelling, or a caller that hashes while it reads would look in the wrong slot.
  std::uint32_t running = 0;
  for (const char *p = "define"; *p; p++)
    running = string_table_hash_step(running, static_cast<unsigned char>(*p));
  EXPECT_EQ(string_table_hash_finish(running, 6), 0xdb3a9f1du);
}

TEST_F(string_table_test, SameSpellingSameEntryDifferentSpellingsApart) {
  make(4);
  string_table_entry *abc = insert("abc");
  EXPECT_EQ(insert("abc"), abc);
  EXPECT_EQ(find("abc"), abc);
  string_table_entry *ab = insert("ab");
  string_table_entry *abd = insert("abd");
  EXPECT_NE(ab, abc);
  EXPECT_NE(abd, abc);
  EXPECT_STREQ(reinterpret_cast<const char *>(abc->str), "abc");
  EXPECT_EQ(abc->len, 3u);
  EXPECT_EQ(abc->hash_value, string_table_hash(bytes("abc"), 3));
  // Four insertions but three entries, as the second "abc" returned the first one's.
  EXPECT_EQ(table->element_count, 3u);
  // Spellings with embedded NULs compare by length and bytes.
  string_table_entry *nul = string_table_lookup(table, bytes("a\0b"), 3, true);
  // These lookups pass the length 3 themselves; measured with strlen both spellings would be just
  // "a" and share an entry.
  EXPECT_NE(nul, string_table_lookup(table, bytes("a\0c"), 3, true));
  EXPECT_EQ(nul, string_table_lookup(table, bytes("a\0b"), 3, false));
}

// A search is counted even when it finds nothing. Meeting an empty slot at once is no collision.
TEST_F(string_table_test, LookupWithoutInsertionOnAnEmptyTableCountsOneSearch) {
  make(3);
  EXPECT_EQ(find("x"), nullptr);
  EXPECT_EQ(table->searches, 1u);
  EXPECT_EQ(table->collisions, 0u);
  EXPECT_EQ(table->element_count, 0u);
}

TEST_F(string_table_test, CollisionsFollowTheOddStep) {
  make(3); // 8 slots, mask 7
  // Same hash, so the same home slot and step: "ab" and "ba" differ.
  std::uint32_t hash = 0x11;
  string_table_entry *first = string_table_lookup_hashed(table, bytes("x"), 1, hash, true);
  // The home slot 1 is held by another spelling with the same hash, so the probe moves on by its
  // step and counts one collision. The step is made odd because an odd step visits each slot of a
  // power-of-two table before it repeats.
  string_table_entry *second = string_table_lookup_hashed(table, bytes("y"), 1, hash, true);
  EXPECT_EQ(slot_of(first), long(hash & 7));
  // step = ((0x11 * 17) & 7) | 1 = (289 & 7) | 1 = 1.
  EXPECT_EQ(slot_of(second), long((hash + 1) & 7));
  EXPECT_EQ(table->collisions, 1u);
  // Finding the entry again walks the same path past slot 1, which adds a second collision.
  EXPECT_EQ(string_table_lookup_hashed(table, bytes("y"), 1, hash, false), second);
  EXPECT_EQ(table->collisions, 2u);
}

TEST_F(string_table_test, GrowsAtThreeQuartersAndKeepsEveryEntry) {
  make(13);
  std::vector<std::pair<std::string, string_table_entry *>> inserted;
  // Three quarters of 8192 is 6144, so 6143 entries are the most the table holds at this size. The
  // next insertion doubles it.
  for (int i = 0; i < 6143; i++) {
    std::string name = "id" + std::to_string(i);
    inserted.push_back({name, insert(name.c_str())});
  }
  EXPECT_EQ(table->slot_count, 8192u);
  inserted.push_back({"last", insert("last")});
  EXPECT_EQ(table->element_count, 6144u);
  EXPECT_EQ(table->slot_count, 16384u);
  EXPECT_TRUE(table->entries_owned);
  // Growth moves entries to other slots but not in memory, so pointers handed out before it remain
  // valid.
  for (auto &[name, entry] : inserted)
    ASSERT_EQ(find(name.c_str()), entry) << name;
}

// A nonzero result tells the purge to remove the entry.
int purge_names_starting_with_p(void *, string_table_entry *entry, void *) {
  return entry->str[0] == 'p';
}

TEST_F(string_table_test, PurgedSpellingsAreGoneAndTheirSlotsReused) {
  make(3);
  const std::uint32_t hash = 0x20; // home slot 0, step ((0x20 * 17) & 7) | 1 = 1
  string_table_entry *p1 = string_table_lookup_hashed(table, bytes("p1"), 2, hash, true);
  string_table_entry *keep = string_table_lookup_hashed(table, bytes("k"), 1, hash, true);
  string_table_entry *p2 = string_table_lookup_hashed(table, bytes("p2"), 2, hash, true);
  ASSERT_EQ(slot_of(p1), 0);
  ASSERT_EQ(slot_of(keep), 1);
  ASSERT_EQ(slot_of(p2), 2);
  string_table_purge(table, purge_names_starting_with_p, nullptr);
  EXPECT_EQ(table->entries[0], STRING_TABLE_DELETED);
  EXPECT_EQ(table->entries[2], STRING_TABLE_DELETED);
  // The probe goes over the deleted slot 0, "k" in slot 1 and the deleted slot 2, and ends at the
  // empty slot 3.
  EXPECT_EQ(string_table_lookup_hashed(table, bytes("p1"), 2, hash, false), nullptr);
  // A deleted slot must not end a probe as an empty one does, or "k" could no longer be reached
  // from its home slot 0.
  EXPECT_EQ(string_table_lookup_hashed(table, bytes("k"), 1, hash, false), keep);
  // Purging does not lower the element count.
  EXPECT_EQ(table->element_count, 3u);

  // Home slot 1 holds "k": the deleted slot 2 on the probe is passed over
  // and the empty slot 3 taken.
  string_table_entry *m = string_table_lookup_hashed(table, bytes("m"), 1, 0x21, true);
  // The hash 0x21 has the step ((0x21 * 17) & 7) | 1 = (561 & 7) | 1 = 1, so the probe visits
  // slots 1, 2 and 3. A deleted slot is reused only if the home slot itself is deleted.
  EXPECT_EQ(slot_of(m), 3);
  // Home slot 0 is deleted: the last deleted slot met on the probe (2)
  // takes the new entry.
  string_table_entry *n = string_table_lookup_hashed(table, bytes("n"), 1, hash, true);
  // The probe meets deleted slot 0, "k", deleted slot 2 and "m" before an empty slot shows that
  // "n" is not in the table.
  EXPECT_EQ(slot_of(n), 2);
  EXPECT_EQ(table->entries[0], STRING_TABLE_DELETED);
}

int count_and_stop(void *, string_table_entry *, void *data) {
  ++*static_cast<int *>(data);
  return 0;
}

// Also checks that the table's owner is handed to the callback as its first argument.
int count_all(void *owner, string_table_entry *, void *data) {
  EXPECT_EQ(owner, reinterpret_cast<void *>(0x1234));
  ++*static_cast<int *>(data);
  return 1;
}

TEST_F(string_table_test, TraversalStopsAtTheFirstZero) {
  make(4);
  // A made-up pointer that serves just for comparison; the callbacks here never dereference it.
  table->owner = reinterpret_cast<void *>(0x1234);
  insert("a");
  insert("b");
  insert("c");
  int calls = 0;
  string_table_for_each(table, count_and_stop, &calls);
  EXPECT_EQ(calls, 1);
  calls = 0;
  string_table_for_each(table, count_all, &calls);
  EXPECT_EQ(calls, 3);
}

TEST_F(string_table_test, LoadReplacesTheEntries) {
  make(2);
  insert("a");
  // Zeroed slots are empty slots, so this is a valid table of 16 without entries. The last
  // argument of the load hands the array to the table, and the test does not free it.
  auto **saved =
      static_cast<string_table_entry **>(calloc_or_die(16, sizeof(string_table_entry *)));
  string_table_load(table, saved, 16, 0, true);
  EXPECT_EQ(table->slot_count, 16u);
  // The entry for "a" can no longer be found, but it is still in the fixture's list and is freed
  // from there.
  EXPECT_EQ(find("a"), nullptr);
  string_table_entry *b = insert("b");
  // In an empty table an entry lands in its home slot. The hash of "b" is 98 - 113 + 1 = -14,
  // whose low four bits give slot 2.
  EXPECT_EQ(table->entries[b->hash_value & 15], b);
}

// The statistics go to stderr, so the capture has to start before the call and be collected after
// it.
std::string dump(string_table *table) {
  testing::internal::CaptureStderr();
  string_table_dump_statistics(table);
  return testing::internal::GetCapturedStderr();
}

TEST_F(string_table_test, StatisticsText) {
  make(3);
  insert("ab");
  insert("abcd");
  find("zz");
  insert("p");
  // After the purge, entries still counts 3 while identifiers counts 2.
  string_table_purge(table, purge_names_starting_with_p, nullptr);
  // The 6 bytes are those of the live spellings "ab" and "abcd". Their terminators and the purged
  // "p" therefore count as overhead.
  const std::uint64_t overhead = obstack_total_bytes(&table->spellings) - 6;
  // Large figures are printed scaled, with a unit. The expected text below has the plain byte
  // count, so the overhead must stay small enough for that.
  ASSERT_LT(overhead, 10240u);
  // 4 searches (3 insertions, 1 failed lookup) for 3 elements; lengths 2
  // and 4 over 3 elements: average 2.00, deviation sqrt(20 / 3 - 4) = 1.63.
  char expected[1024];
  std::snprintf(expected, sizeof expected,
                "\nString pool\n"
                "entries:                        3\n"
                "identifiers:                    2 (66.67%%)\n"
                "slots:                          8\n"
                "deleted:                        1\n"
                "obstack bytes:                  6  (%lu  overhead)\n"
                "table size:                     64 \n"
                "coll/search:                    %.4f\n"
                "ins/search:                     0.7500\n"
                "avg. entry:                     2.00 bytes (+/- 1.63)\n"
                "longest entry:                  4\n",
                (unsigned long)overhead, table->collisions / 4.0);
  EXPECT_EQ(dump(table), expected);
}

// A table with nothing in it has no averages: each ratio over a zero count
// prints as 0, before any search and after one that found nothing.
TEST_F(string_table_test, StatisticsOfAnEmptyTable) {
  make(3);
  // Both rounds use the same table, so the one without a search has to come first. The second has
  // one search and still no elements.
  for (bool searched : {false, true}) {
    if (searched)
      find("zz");
    char expected[1024];
    std::snprintf(expected, sizeof expected,
                  "\nString pool\n"
                  "entries:                        0\n"
                  "identifiers:                    0 (0.00%%)\n"
                  "slots:                          8\n"
                  "deleted:                        0\n"
                  "obstack bytes:                  0  (%lu  overhead)\n"
                  "table size:                     64 \n"
                  "coll/search:                    0.0000\n"
                  "ins/search:                     0.0000\n"
                  "avg. entry:                     0.00 bytes (+/- 0.00)\n"
                  "longest entry:                  0\n",
                  (unsigned long)obstack_total_bytes(&table->spellings));
    EXPECT_EQ(dump(table), expected) << "searched: " << searched;
  }
}

// The allocator callback receives nothing but a size, so its running total is reached through this
// pointer, which a test must set first.
std::uint64_t *spelling_bytes;
void *counting_spelling_alloc(std::uint64_t bytes) {
  *spelling_bytes += bytes;
  return malloc_or_die(bytes);
}

TEST_F(string_table_test, StatisticsWithASpellingAllocator) {
  make(3);
  std::uint64_t asked = 0;
  spelling_bytes = &asked;
  table->alloc_spelling = counting_spelling_alloc;
  string_table_entry *a = insert("abc");
  // The allocator is asked for the three characters and the terminator. The statistics count the
  // spelling alone and print 3.
  EXPECT_EQ(asked, 4u);
  const std::string text = dump(table);
  EXPECT_NE(text.find("\nZGC bytes:                      3 \ntable size:"), std::string::npos)
      << text;
  // The spelling came from the test's allocator, so the test frees it and not the table.
  free(const_cast<unsigned char *>(a->str));
}

TEST_F(string_table_test, StatisticsScaleUnitsAfterGrowth) {
  make(10);
  for (int i = 0; i < 20000; i++)
    insert(("identifier_" + std::to_string(i)).c_str());
  // Three quarters of 16384 is 12288, fewer than the 20000 entries, while three quarters of 32768
  // is 24576. Growth from 1024 slots therefore stops here.
  EXPECT_EQ(table->slot_count, 32768u);
  const std::string text = dump(table);
  // 32768 slots of 8 bytes: 262144 bytes, shown as 256k.
  EXPECT_NE(text.find("\ntable size:                     256k\n"), std::string::npos) << text;
  // 10 one-digit, 90 two-digit, 900 three-, 9000 four- and 10000
  // five-digit suffixes after 11 bytes of prefix: 308890 bytes, 301k.
  EXPECT_NE(text.find("\nobstack bytes:                  301k ("), std::string::npos) << text;
  // Eleven bytes of prefix and five digits.
  EXPECT_NE(text.find("\nlongest entry:                  16\n"), std::string::npos) << text;
}

// Zero must come out exactly, the rest within a tolerance. For 0.25 the root is larger than the
// input, unlike for the inputs above 1.
TEST(approx_sqrt, Values) {
  EXPECT_EQ(approx_sqrt(0), 0);
  EXPECT_NEAR(approx_sqrt(2), 1.41421, 0.0001);
  EXPECT_NEAR(approx_sqrt(1e6), 1000, 0.0001);
  EXPECT_NEAR(approx_sqrt(0.25), 0.5, 0.0001);
}

} // namespace
