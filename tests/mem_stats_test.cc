/*
 * Checks usage counts grouped by allocation site, the scaling of sizes, the text and hashing of
 * sites, and the dumped table. A block is known by its address alone, so the addresses of local
 * ints serve as blocks, and registering the same address again reaches the same usage. Vector
 * calls go through the process-wide vector_allocation_statistics, which a test replaces for its
 * duration, while the dump tests fill a description of their own.
 */
#include "mem-stats.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Closing the stream completes text and length, so it comes before the string is built; the buffer
// must then be freed here.
std::string dumped(allocation_description<vector_usage> &description, int origin) {
  char *text = nullptr;
  size_t length = 0;
  FILE *stream = open_memstream(&text, &length);
  description.dump(origin, stream);
  std::fclose(stream);
  std::string result(text, length);
  std::free(text);
  return result;
}

const std::string dashes = std::string(140, '-') + "\n";

// Swaps a fresh vector description in for the process-wide one while it
// lives, so that counts start from nothing.
class fresh_vector_statistics {
public:
  fresh_vector_statistics() : m_saved(vector_allocation_statistics) {
    vector_allocation_statistics = &m_fresh;
  }
  // This body runs before m_fresh is destroyed, so the global pointer never refers to a dead
  // description. Nested instances unwind correctly because each restores what it found.
  ~fresh_vector_statistics() { vector_allocation_statistics = m_saved; }

private:
  allocation_description<vector_usage> m_fresh;
  allocation_description<vector_usage> *m_saved;
};

TEST(MemStatsTest, VectorBlocksShareTheEmptySite) {
  fresh_vector_statistics fresh;
  int a, b;
  // The calls carry no site, so both blocks land in one usage: 4 * 8 + 10 * 8 = 112 bytes over two
  // instances.
  vector_usage *first = register_vector_overhead(&a, 4, 8);
  vector_usage *second = register_vector_overhead(&b, 10, 8);
  EXPECT_EQ(first, second);
  EXPECT_EQ(vector_allocation_statistics->site_count(), 1u);
  const uint64_t allocated = first->allocated;
  EXPECT_EQ(first->instances, 2u);
  EXPECT_EQ(allocated, 4u * 8 + 10u * 8);
  EXPECT_EQ(first->element_size, 8u);
  // Growing a known block adds to the same usage without a new instance.
  const uint64_t instances = first->instances;
  register_vector_overhead(&a, 4, 8);
  EXPECT_EQ(first->instances, instances);
  EXPECT_EQ(first->allocated, allocated + 32);
  // Three registrations have brought in 4 + 10 + 4 = 18 elements and 112 + 32 = 144 bytes.
  const uint64_t items = first->items;
  // A release takes total bytes, then elements, and returns the elements left: 18 - 8 = 10. The
  // bytes fall to 144 - 64 = 80, which is 32 below the 112 noted earlier. The next release takes
  // out the last 10.
  EXPECT_EQ(release_vector_overhead(&a, 64, 8, true), items - 8);
  EXPECT_EQ(first->allocated, allocated - 32);
  EXPECT_EQ(release_vector_overhead(&b, 80, 10, true), items - 18);
}

TEST(MemStatsTest, SizeAmounts) {
  struct row {
    uint64_t bytes, value;
    char label;
  };
  // The rows sit on both sides of each change of unit. A size keeps its unit until it reaches ten
  // of the next one: 10239 stays in bytes, 10240 becomes 10k. Division rounds down, so 10485759 is
  // 10239k and one byte more is 10M.
  const row rows[] = {{0, 0, ' '},         {10239, 10239, ' '},
                      {10240, 10, 'k'},    {10485759, 10239, 'k'},
                      {10485760, 10, 'M'}, {1u << 31, 2048, 'M'}};
  for (const row &r : rows) {
    const size_amount amount(r.bytes);
    EXPECT_EQ(amount.value, r.value) << r.bytes;
    EXPECT_EQ(amount.label, r.label) << r.bytes;
  }
}

TEST(MemStatsTest, LocationText) {
  struct row {
    allocation_site site;
    const char *expected;
  };
  // The first path loses everything through its last "wox/"; the third has no such directory and
  // keeps its path. That path is 48 characters long and with the terminator fills the 49-byte
  // buffer, so the line and function are cut off. Null names print as "<unknown>".
  const row rows[] = {
      {{"/src/wox/build/wox/vec.h", "grow", 12, origin_heap_vector, false}, "vec.h:12 (grow)"},
      {{"vec.h", "f", 1, origin_heap_vector, false}, "vec.h:1 (f)"},
      {{"/a/very/long/directory/name/that/goes/on/file.cc", "function", 1234, 3, false},
       "/a/very/long/directory/name/that/goes/on/file.cc"},
      {{nullptr, nullptr, 0, origin_heap_vector, false}, "<unknown>:0 (<unknown>)"},
  };
  for (const row &r : rows) {
    char buffer[49];
    EXPECT_EQ(std::string(r.site.location_text(buffer)), r.expected);
  }
}

TEST(MemStatsTest, SiteHashAndEquality) {
  static const char file[] = "f.cc", function[] = "g";
  allocation_site a = {file, function, 3, origin_heap_vector, false};
  allocation_site b = a, c = a, d = a;
  // Each copy differs from a in one member, so a failure points at that member. Equal sites must
  // also hash alike, or a table lookup would miss them.
  b.zgc = true;
  c.line = 4;
  d.origin = origin_hash_map;
  EXPECT_TRUE(allocation_site_hash::equal(&a, &b)) << "the zgc flag does not count";
  EXPECT_EQ(allocation_site_hash::hash(&a), allocation_site_hash::hash(&b));
  EXPECT_FALSE(allocation_site_hash::equal(&a, &c));
  EXPECT_NE(allocation_site_hash::hash(&a), allocation_site_hash::hash(&c));
  EXPECT_FALSE(allocation_site_hash::equal(&a, &d));
}

TEST(MemStatsTest, DumpRowsAscendingWithTotals) {
  allocation_description<vector_usage> description;
  static const char file[] = "/home/wox/src/wox/tree.cc";
  int blocks[5];
  struct registration {
    int line;
    uint32_t count;
    uint64_t element_size;
  };
  // Lines 1 and 2 end with the same bytes allocated; line 2 had the higher
  // peak, so it counts as the larger site.
  const registration registrations[] = {{1, 1000, 16}, {2, 8000, 4}, {3, 10, 8}, {4, 700000, 16}};
  // Bytes registered by line: 16000, 32000, 80 and 11200000.
  for (int i = 0; i < 4; i++) {
    const registration &r = registrations[i];
    allocation_site site = {file, "build", r.line, origin_heap_vector, false};
    description.find_or_register(&blocks[i], site)->register_overhead(r.count, r.element_size);
  }
  vector_usage *line2 = description.find_or_register(&blocks[1], {});
  line2->release_overhead(16000);
  // The release above was given bytes only, so the element count is lowered by hand, from 8000 to
  // 4000.
  line2->items -= 4000;
  // A site of another origin: its 25 bytes must appear neither in a row nor in the totals.
  allocation_site other = {file, "other", 9, origin_hash_map, false};
  description.find_or_register(&blocks[4], other)->register_overhead(5, 5);

  const std::string header =
      "Heap vectors                                      sizeof(T)       Leak            Peak"
      "     Times       Leak items Peak items\n";
  // Totals: 11232080 bytes (10M), 4 times, 705010 items (688k).
  const std::string expected =
      "\n" + dashes + header + dashes +
      "tree.cc:3 (build)                                         8        80 : 0.0%       80 "
      "         1:25.0%        10         10 \n"
      "tree.cc:1 (build)                                        16        15k: 0.1%       15k"
      "         1:25.0%      1000       1000 \n"
      "tree.cc:2 (build)                                         4        15k: 0.1%       31k"
      "         1:25.0%      4000       8000 \n"
      "tree.cc:4 (build)                                        16        10M:99.7%       10M"
      "         1:25.0%       683k       683k\n" +
      dashes + header + dashes +
      "Total                                                              10M                "
      "        4              688k\n" +
      dashes + "\n";
  EXPECT_EQ(dumped(description, origin_heap_vector), expected);
}

TEST(MemStatsTest, DumpOfAnEmptyOrigin) {
  allocation_description<vector_usage> description;
  // With nothing registered, the heading for the origin and a zero total are still printed.
  const std::string out = dumped(description, origin_bitmap);
  EXPECT_NE(out.find("Bitmaps "), std::string::npos);
  EXPECT_NE(out.find("Total" + std::string(63, ' ') + "0 "), std::string::npos);
}

TEST(MemStatsTest, HashTableStatisticsAreMadeOnce) {
  // The accessor must hand out one shared object, or counts registered through one call would be
  // lost to the next.
  EXPECT_EQ(&hash_table_allocation_statistics(), &hash_table_allocation_statistics());
  int block;
  allocation_usage *usage = hash_table_allocation_statistics().find_or_register(
      &block, {nullptr, nullptr, 0, origin_hash_table, false});
  usage->register_overhead(100);
  EXPECT_EQ(usage->peak, 100u);
}

using MemStatsDeathTest = testing::Test;

// The statement runs in a child process, so neither the abort nor the registered block reaches the
// other tests. Releasing 8 bytes where 4 were registered must stop the program with this message.
TEST(MemStatsDeathTest, ReleasingMoreThanAllocated) {
  EXPECT_EXIT(
      {
        int block;
        register_vector_overhead(&block, 1, 4);
        release_vector_overhead(&block, 8, 1, true);
      },
      testing::KilledBySignal(SIGABRT), "internal compiler error: in release_overhead");
}

} // namespace
