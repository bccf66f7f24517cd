/*
 * Checks the simple bitmaps of sbitmap.h against plain vectors of bool. A test builds a vector,
 * turns it into a bitmap with make, runs the word-wise operation, and compares the outcome with a
 * bit-by-bit model, often by reading the bitmap back. Besides the values, the tests watch the
 * storage: the unused bits of the last word must stay clear, and the word count must fit the size.
 * Further tests pin down the text of the dumps and the internal errors raised on misuse. Random
 * inputs come from fixed seeds, so a failure can be repeated.
 */
#include "sbitmap.h"
#include "selftest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using bits = std::vector<bool>;

// The bitmaps are released with std::free, not with delete, so the default deleter of unique_ptr
// would not do.
struct map_deleter {
  void operator()(simple_bitmap_def *map) const { std::free(map); }
};
using owned_map = std::unique_ptr<simple_bitmap_def, map_deleter>;

// Builds the bitmap one bit at a time, so that the word-wise operations under test play no part in
// their own input. The map is cleared first because the loop only sets bits.
owned_map make(const bits &b) {
  owned_map map(sbitmap_create(unsigned(b.size())));
  sbitmap_clear_all(map.get());
  for (size_t i = 0; i < b.size(); i++)
    if (b[i])
      bitmap_set_bit(map.get(), unsigned(i));
  return map;
}

// The reverse of make, again through single-bit access only.
bits read(const_sbitmap map) {
  bits b(map->n_bits);
  for (unsigned i = 0; i < map->n_bits; i++)
    b[i] = bitmap_bit_p(map, i);
  return b;
}

// Every storage bit at and above n_bits must be clear.
bool tail_clear(const_sbitmap map) {
  // With n_bits 70 and two words this looks at bits 70 to 127. It reads the words directly because
  // bitmap_bit_p refuses an index at or beyond n_bits.
  for (unsigned i = map->n_bits; i < map->size * 64u; i++)
    if ((map->words()[i / 64] >> (i % 64)) & 1)
      return false;
  return true;
}

// DENSITY is a percentage: the remainder lies between 0 and 99, so 0 sets no bit and 100 sets
// every one.
bits random_bits(std::mt19937 &random, unsigned n, unsigned density) {
  bits b(n);
  for (unsigned i = 0; i < n; i++)
    b[i] = random() % 100 < density;
  return b;
}

// Both ends are included, as in the range queries it models.
bool reference_any(const bits &b, unsigned start, unsigned end) {
  for (unsigned i = start; i <= end; i++)
    if (b[i])
      return true;
  return false;
}

bool reference_all(const bits &b, unsigned start, unsigned end) {
  for (unsigned i = start; i <= end; i++)
    if (!b[i])
      return false;
  return true;
}

// The rows place bits at the start, the end and both sides of word borders, such as 63, 64 and
// 128, and ask for ranges that just reach or just miss them.
TEST(SbitmapTest, RangeQueryCases) {
  // SET lists the indexes of the set bits, and ANY is the answer expected for START to END, both
  // included.
  struct row {
    unsigned n_bits;
    std::vector<unsigned> set;
    unsigned start, end;
    bool any;
  };
  const row rows[] = {
      {16, {0}, 0, 0, true},
      {16, {0}, 1, 15, false},
      {16, {0, 15}, 1, 14, false},
      {16, {0, 15}, 15, 15, true},
      {1024, {512}, 0, 511, false},
      {1024, {512}, 513, 1023, false},
      {1024, {512}, 512, 512, true},
      {1024, {512}, 508, 512, true},
      {1024, {512}, 508, 513, true},
      {1024, {512}, 508, 511, false},
      {1024, {}, 512, 1023, false},
      {1024, {100}, 512, 1023, false},
      {1024, {100}, 0, 99, false},
      {1024, {100}, 101, 1023, false},
      {1024, {100}, 1, 100, true},
      {1024, {100}, 64, 100, true},
      {1024, {100}, 100, 100, true},
      {64, {63}, 0, 63, true},
      {64, {63}, 1, 63, true},
      {64, {63}, 63, 63, true},
      {1024, {128}, 0, 127, false},
      {1024, {128}, 129, 1023, false},
      {1024, {128}, 0, 128, true},
      {1024, {128}, 1, 128, true},
      {1024, {128}, 128, 255, true},
      {1024, {128}, 128, 254, true},
      {1024, {8}, 0, 8, true},
      {1024, {8}, 0, 12, true},
      {1024, {8}, 0, 63, true},
      {1024, {8}, 0, 127, true},
      {1024, {8}, 0, 512, true},
      {1024, {8}, 8, 8, true},
      {1024, {}, 0, 0, false},
      {1024, {}, 0, 8, false},
      {1024, {}, 0, 63, false},
      {1024, {}, 1, 63, false},
      {1024, {}, 0, 256, false},
      {1024, {0, 16, 32, 48, 64}, 0, 0, true},
      {1024, {0, 16, 32, 48, 64}, 1, 16, true},
      {1024, {0, 16, 32, 48, 64}, 48, 63, true},
      {1024, {0, 16, 32, 48, 64}, 64, 64, true},
      {1024, {0, 16, 32, 48, 64}, 1, 15, false},
      {1024, {0, 16, 32, 48, 64}, 17, 31, false},
      {1024, {0, 16, 32, 48, 64}, 49, 63, false},
      {1024, {0, 16, 32, 48, 64}, 65, 1023, false},
  };
  for (const row &r : rows) {
    bits b(r.n_bits);
    for (unsigned i : r.set)
      b[i] = true;
    owned_map map = make(b);
    EXPECT_EQ(bitmap_any_bit_in_range_p(map.get(), r.start, r.end), r.any)
        << r.n_bits << " bits, " << r.start << ".." << r.end;
    // The model is held to the same hand-written answers, because the random test below relies on
    // it.
    EXPECT_EQ(reference_any(b, r.start, r.end), r.any);
    // The checking variant must give the same answer and also count exactly one passed check,
    // hence the counter is read just before the call.
    const int passes = selftest::selftest_pass_count;
    EXPECT_EQ(bitmap_any_bit_in_range_p_checking(map.get(), r.start, r.end), r.any);
    EXPECT_EQ(selftest::selftest_pass_count, passes + 1);
  }
}

// bitmap_set_range takes a start and a count, while the queries take a start and a last index: 512
// with a count of 64 covers 512 to 575. The bits at 511 and 576 must stay clear.
TEST(SbitmapTest, SetRangeCases) {
  owned_map map(sbitmap_create(1024));
  sbitmap_clear_all(map.get());
  bitmap_set_range(map.get(), 512, 64);
  EXPECT_FALSE(bitmap_any_bit_in_range_p(map.get(), 0, 511));
  EXPECT_FALSE(bitmap_any_bit_in_range_p(map.get(), 576, 1023));
  EXPECT_TRUE(bitmap_any_bit_in_range_p(map.get(), 512, 512));
  EXPECT_TRUE(bitmap_any_bit_in_range_p(map.get(), 575, 575));
  EXPECT_TRUE(bitmap_all_bits_in_range_p(map.get(), 512, 575));
  EXPECT_FALSE(bitmap_all_bits_in_range_p(map.get(), 511, 575));
}

// Every range of a bitmap spanning three words, word-wise against bit by bit.
TEST(SbitmapTest, RangesAgainstBitByBitReference) {
  std::mt19937 random(5);
  // 150 bits fill two words and 22 bits of a third, so ranges fall within one word, across a
  // border, or over a whole middle word.
  const unsigned n = 150;
  // The extremes leave no bit or no gap to find, so a query has to go through the whole range; 3
  // and 97 leave long runs with few exceptions.
  for (unsigned density : {0u, 3u, 50u, 97u, 100u}) {
    const bits b = random_bits(random, n, density);
    owned_map map = make(b);
    for (unsigned start = 0; start < n; start++)
      for (unsigned end = start; end < n; end++) {
        ASSERT_EQ(bitmap_any_bit_in_range_p(map.get(), start, end), reference_any(b, start, end))
            << start << ".." << end;
        ASSERT_EQ(bitmap_all_bits_in_range_p(map.get(), start, end), reference_all(b, start, end))
            << start << ".." << end;
      }
  }
  // Starts move in steps of 7, which gives varied offsets within a word, and the counts run from 0
  // up to the range that ends at the last bit.
  for (unsigned start = 0; start < n; start += 7)
    for (unsigned count = 0; start + count <= n; count++) {
      const bits b = random_bits(random, n, 50);
      // The copies are changed only inside the range, so comparing whole maps also shows a bit
      // disturbed outside it.
      bits set = b, cleared = b;
      for (unsigned i = start; i < start + count; i++) {
        set[i] = true;
        cleared[i] = false;
      }
      owned_map s = make(b), c = make(b);
      bitmap_set_range(s.get(), start, count);
      bitmap_clear_range(c.get(), start, count);
      ASSERT_EQ(read(s.get()), set) << start << "+" << count;
      ASSERT_EQ(read(c.get()), cleared) << start << "+" << count;
      // A range that reaches bit 149 must not spill into the unused bits above it.
      ASSERT_TRUE(tail_clear(s.get()));
    }
}

TEST(SbitmapTest, SetAlgebraAgainstReference) {
  std::mt19937 random(9);
  // The sizes lie on and around the word borders, where the handling of the last word differs.
  for (unsigned n : {1u, 63u, 64u, 65u, 127u, 128u, 130u, 200u}) {
    for (int round = 0; round < 20; round++) {
      const bits a = random_bits(random, n, 50), b = random_bits(random, n, 50),
                 c = random_bits(random, n, 50), d = random_bits(random, n, 50);
      owned_map ma = make(a), mb = make(b), mc = make(c), dst = make(d);
      // Pairs an operation on whole maps with its rule for a single bit; NAME is for messages and
      // for the test on the returned flag.
      struct op {
        const char *name;
        // All operations share the four-map signature, so those with three sources are named
        // directly and the others are wrapped in lambdas that ignore what they do not use.
        bool (*run)(sbitmap, const_sbitmap, const_sbitmap, const_sbitmap);
        bool (*bit)(bool, bool, bool);
      };
      const op ops[] = {
          {"and",
           [](sbitmap o, const_sbitmap x, const_sbitmap y, const_sbitmap) {
             return bitmap_and(o, x, y);
           },
           [](bool x, bool y, bool) { return x && y; }},
          {"or",
           [](sbitmap o, const_sbitmap x, const_sbitmap y, const_sbitmap) {
             return bitmap_or(o, x, y);
           },
           [](bool x, bool y, bool) { return x || y; }},
          {"xor",
           [](sbitmap o, const_sbitmap x, const_sbitmap y, const_sbitmap) {
             return bitmap_xor(o, x, y);
           },
           [](bool x, bool y, bool) { return x != y; }},
          {"or_and", bitmap_or_and, [](bool x, bool y, bool z) { return x || (y && z); }},
          {"and_or", bitmap_and_or, [](bool x, bool y, bool z) { return x && (y || z); }},
          {"or_and_compl", bitmap_or_and_compl,
           [](bool x, bool y, bool z) { return x || (y && !z); }},
          {"and_compl",
           [](sbitmap o, const_sbitmap x, const_sbitmap y, const_sbitmap) {
             bitmap_and_compl(o, x, y);
             // This value only fills the signature; the comparison of the flag below leaves out
             // "and_compl" and "not".
             return true;
           },
           [](bool x, bool y, bool) { return x && !y; }},
          {"not",
           [](sbitmap o, const_sbitmap x, const_sbitmap, const_sbitmap) {
             bitmap_not(o, x);
             return true;
           },
           [](bool x, bool, bool) { return !x; }},
      };
      for (const op &o : ops) {
        bits expected(n);
        for (unsigned i = 0; i < n; i++)
          expected[i] = o.bit(a[i], b[i], c[i]);
        // The destination gets its old contents back before each operation, since the flag is
        // judged against D and not against the previous result.
        bitmap_copy(dst.get(), make(d).get());
        const bool changed = o.run(dst.get(), ma.get(), mb.get(), mc.get());
        ASSERT_EQ(read(dst.get()), expected) << o.name << " n=" << n;
        ASSERT_TRUE(tail_clear(dst.get())) << o.name;
        // The flag tells whether the destination differs from what it held before, which is D.
        if (std::string(o.name) != "and_compl" && std::string(o.name) != "not")
          ASSERT_EQ(changed, expected != d) << o.name;
      }

      bool intersect = false, subset = true;
      unsigned count = 0;
      int first = -1, last = -1;
      for (unsigned i = 0; i < n; i++) {
        intersect |= a[i] && b[i];
        // A is a subset of B unless some bit is set in A and clear in B, so each bit must satisfy
        // "not a, or b".
        subset &= !a[i] || b[i];
        if (a[i]) {
          count++;
          if (first < 0)
            first = int(i);
          last = int(i);
        }
      }
      EXPECT_EQ(bitmap_intersect_p(ma.get(), mb.get()), intersect);
      EXPECT_EQ(bitmap_subset_p(ma.get(), mb.get()), subset);
      // A random pair of 200 bits is almost never a subset, so the union supplies a case that must
      // be true.
      owned_map a_or_b = make(a);
      bitmap_or(a_or_b.get(), ma.get(), mb.get());
      EXPECT_TRUE(bitmap_subset_p(ma.get(), a_or_b.get()));
      EXPECT_EQ(bitmap_count_bits(ma.get()), count);
      EXPECT_EQ(bitmap_first_set_bit(ma.get()), first);
      EXPECT_EQ(bitmap_last_set_bit(ma.get()), last);
      EXPECT_EQ(sbitmap_none_set_p(ma.get()), count == 0);
      // The second map is a fresh one, so equality has to come from the contents and not from the
      // address.
      EXPECT_TRUE(bitmap_equal_p(ma.get(), make(a).get()));
      EXPECT_EQ(bitmap_equal_p(ma.get(), mb.get()), a == b);
    }
  }
}

TEST(SbitmapTest, SingleBits) {
  owned_map map(sbitmap_create(130));
  sbitmap_clear_all(map.get());
  EXPECT_TRUE(sbitmap_none_set_p(map.get()));
  // Setting a set bit and clearing a clear one must change nothing: three calls leave a count of
  // 2. Bit 129 is the last of the map, and 64 is the first of the second word.
  bitmap_set_bit(map.get(), 129);
  bitmap_set_bit(map.get(), 129);
  bitmap_set_bit(map.get(), 64);
  EXPECT_TRUE(bitmap_bit_p(map.get(), 129));
  EXPECT_EQ(bitmap_count_bits(map.get()), 2u);
  bitmap_clear_bit(map.get(), 129);
  bitmap_clear_bit(map.get(), 129);
  EXPECT_FALSE(bitmap_bit_p(map.get(), 129));
  EXPECT_EQ(bitmap_first_set_bit(map.get()), 64);
  bitmap_clear_bit(map.get(), 64);
  EXPECT_TRUE(sbitmap_none_set_p(map.get()));
}

// 70 bits take two words, which leaves 58 unused bits. Were they set as well, the count would be
// 128 and the last set bit 127.
TEST(SbitmapTest, SetAllClearsTheTail) {
  owned_map map(sbitmap_create(70));
  sbitmap_set_all(map.get());
  EXPECT_EQ(map->size, 2u);
  EXPECT_TRUE(tail_clear(map.get()));
  EXPECT_EQ(bitmap_count_bits(map.get()), 70u);
  EXPECT_EQ(bitmap_last_set_bit(map.get()), 69);
  EXPECT_TRUE(bitmap_all_bits_in_range_p(map.get(), 0, 69));
}

// Covers a map without any storage words and a map whose words are all clear; the searches answer
// -1 for both.
TEST(SbitmapTest, EmptyMaps) {
  owned_map none(sbitmap_create(0));
  EXPECT_EQ(none->size, 0u);
  EXPECT_EQ(bitmap_first_set_bit(none.get()), -1);
  EXPECT_EQ(bitmap_last_set_bit(none.get()), -1);
  owned_map clear(sbitmap_create(100));
  sbitmap_clear_all(clear.get());
  EXPECT_EQ(bitmap_first_set_bit(clear.get()), -1);
  EXPECT_EQ(bitmap_last_set_bit(clear.get()), -1);
  // A count of 0 checks no index, even one beyond the map.
  bitmap_set_range(clear.get(), 500, 0);
  bitmap_clear_range(clear.get(), 500, 0);
  EXPECT_TRUE(sbitmap_none_set_p(clear.get()));
}

// The rows grow and shrink across a word border, within one word (10 to 20), and from an empty
// map.
TEST(SbitmapTest, Resize) {
  struct row {
    unsigned from, to;
    bool fill;
  };
  const row rows[] = {{70, 200, true},  {70, 200, false}, {64, 65, true}, {65, 64, true},
                      {200, 70, false}, {130, 10, true},  {0, 100, true}, {10, 20, true}};
  std::mt19937 random(2);
  for (const row &r : rows) {
    bits b = random_bits(random, r.from, 50);
    owned_map map = make(b);
    // The owner gives the pointer up before the call, because the resize may move or free the
    // storage; reset then takes over whatever comes back.
    map.reset(sbitmap_resize(map.release(), r.to, r.fill));
    // vector::resize is the model: old bits stay, and new ones take the fill value.
    b.resize(r.to, r.fill);
    EXPECT_EQ(map->n_bits, r.to);
    // Rounds up to whole words: 64 bits need 1 word, 65 need 2 and 200 need 4.
    EXPECT_EQ(map->size, (r.to + 63) / 64);
    EXPECT_EQ(read(map.get()), b) << r.from << " -> " << r.to;
    EXPECT_TRUE(tail_clear(map.get()));
  }
}

TEST(SbitmapTest, ReallocLowersBitsAndKeepsStorage) {
  owned_map map(sbitmap_create(200));
  sbitmap_set_all(map.get());
  map.reset(sbitmap_realloc(map.release(), 70));
  EXPECT_EQ(map->n_bits, 70u);
  // 70 bits would fit in two words, but the four of the 200-bit map are kept. The bits from 70 up
  // must still be cleared, or they would show up when the map grows again.
  EXPECT_EQ(map->size, 4u);
  EXPECT_TRUE(tail_clear(map.get()));
  EXPECT_EQ(bitmap_count_bits(map.get()), 70u);
  EXPECT_EQ(bitmap_last_set_bit(map.get()), 69);
  // Growing again by resize fills every new bit.
  map.reset(sbitmap_resize(map.release(), 250, true));
  EXPECT_EQ(bitmap_count_bits(map.get()), 250u);
  map.reset(sbitmap_realloc(map.release(), 300));
  // 300 bits no longer fit in four words, which hold 256, so here the storage has to grow.
  EXPECT_EQ(map->size, 5u);
  EXPECT_EQ(map->n_bits, 300u);
}

TEST(SbitmapTest, Vectors) {
  sbitmap *vector = sbitmap_vector_create(3, 100);
  sbitmap_vector_clear_all(vector, 3);
  // Bit 99 is the last of the middle map; its neighbours must not notice it.
  bitmap_set_bit(vector[1], 99);
  EXPECT_TRUE(sbitmap_none_set_p(vector[0]));
  EXPECT_TRUE(sbitmap_none_set_p(vector[2]));
  EXPECT_EQ(bitmap_first_set_bit(vector[1]), 99);
  sbitmap_vector_set_all(vector, 3);
  for (int i = 0; i < 3; i++)
    EXPECT_EQ(bitmap_count_bits(vector[i]), 100u);
  // One call releases the vector with all its maps.
  std::free(vector);
}

// Runs a dump function on a bitmap made from B and returns what it wrote, through a stream that
// writes to memory.
std::string capture(void (*write)(FILE *, const_sbitmap), const bits &b) {
  char *text = nullptr;
  size_t length = 0;
  FILE *stream = open_memstream(&text, &length);
  write(stream, make(b).get());
  // The text and its length are only settled once the stream is closed, and the buffer is then the
  // caller's to free.
  std::fclose(stream);
  std::string result(text, length);
  std::free(text);
  return result;
}

bits with_set(unsigned n, std::initializer_list<unsigned> set) {
  bits b(n);
  for (unsigned i : set)
    b[i] = true;
  return b;
}

TEST(SbitmapTest, Dumps) {
  // The raw dump writes a digit per bit, lowest index first, with a space after ten digits when
  // more follow; exactly ten leave no space at the end.
  EXPECT_EQ(capture(dump_bitmap, with_set(12, {0})), "  1000000000 00\n");
  EXPECT_EQ(capture(dump_bitmap, with_set(10, {9})), "  0000000001\n");
  EXPECT_EQ(capture(dump_bitmap, bits()), "  \n");
  EXPECT_EQ(capture(dump_bitmap_file, with_set(16, {0, 15})), "n_bits = 16, set = {0 15 }\n");
  // Twenty set bits are enough to make the list of indexes wrap, which happens after 16.
  bits many(32);
  for (unsigned i = 0; i < 20; i++)
    many[i] = true;
  EXPECT_EQ(capture(dump_bitmap_file, many),
            "n_bits = 32, set = {0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 \n  17 18 19 }\n");

  sbitmap *vector = sbitmap_vector_create(2, 3);
  sbitmap_vector_clear_all(vector, 2);
  bitmap_set_bit(vector[1], 2);
  char *text = nullptr;
  size_t length = 0;
  FILE *stream = open_memstream(&text, &length);
  dump_bitmap_vector(stream, "title", "map", vector, 2);
  std::fclose(stream);
  EXPECT_EQ(std::string(text, length), "title\nmap 0\n  000\nmap 1\n  001\n\n");
  std::free(text);
  std::free(vector);

  // The five calls write to standard error one after another and are compared as one text. The
  // casts pick the pointer overloads for null, which print "<nil>".
  testing::internal::CaptureStderr();
  debug(static_cast<const simple_bitmap_def *>(nullptr));
  debug_raw(static_cast<const simple_bitmap_def *>(nullptr));
  owned_map map = make(with_set(3, {1}));
  debug(map.get());
  debug_raw(*map);
  debug_bitmap(map.get());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "<nil>\n<nil>\nn_bits = 3, set = {1 }\n  010\nn_bits = 3, set = {1 }\n");
}

using SbitmapDeathTest = testing::Test;

// Each misuse runs in a child process, which must die by SIGABRT with an internal error that names
// the function making the check.
TEST(SbitmapDeathTest, ContractFailures) {
  struct row {
    const char *name;
    void (*misuse)();
    const char *function;
  };
  // The indexes lie just outside the limits: setting 5 bits from 60 reaches bit 64 of a 64-bit
  // map, whose last is 63, and unsigned(-1) is the largest unsigned value.
  const row rows[] = {
      {"bit at n_bits", [] { bitmap_bit_p(make(bits(16)).get(), 16); }, "bitmap_check_index"},
      {"negative index", [] { bitmap_set_bit(make(bits(16)).get(), unsigned(-1)); },
       "bitmap_check_index"},
      {"clear past the end", [] { bitmap_clear_bit(make(bits(64)).get(), 64); },
       "bitmap_check_index"},
      {"range past the end", [] { bitmap_set_range(make(bits(64)).get(), 60, 5); },
       "bitmap_check_index"},
      {"start after end", [] { bitmap_any_bit_in_range_p(make(bits(64)).get(), 5, 4); },
       "bitmap_bit_in_range_p"},
      {"end past the map", [] { bitmap_any_bit_in_range_p(make(bits(64)).get(), 0, 64); },
       "bitmap_check_index"},
      {"sizes differ",
       [] { bitmap_and(make(bits(64)).get(), make(bits(64)).get(), make(bits(65)).get()); },
       "bitmap_check_sizes"},
      // The destination of or_and_compl is checked like every other one.
      {"or_and_compl into a smaller map",
       [] {
         // The destination has one word and the sources five, so without the check the operation
         // would write past its storage.
         bitmap_or_and_compl(make(bits(10)).get(), make(bits(300)).get(), make(bits(300)).get(),
                             make(bits(300)).get());
       },
       "bitmap_check_sizes"},
      {"copy into a smaller map", [] { bitmap_copy(make(bits(64)).get(), make(bits(65)).get()); },
       "bitmap_copy"},
  };
  for (const row &r : rows)
    EXPECT_EXIT(r.misuse(), testing::KilledBySignal(SIGABRT),
                std::string("internal compiler error: in ") + r.function)
        << r.name;
}

} // namespace
