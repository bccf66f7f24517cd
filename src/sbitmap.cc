/*
 * Implements bitmaps with a fixed number of bits, each stored as a small header followed by 64-bit
 * words. The header holds n_bits, the bits in use, and size, the words of storage, which can be
 * more than n_bits needs. Scans and counts read all the storage, so the code keeps bits at and
 * above n_bits clear, and operations that could set them trim afterwards. A new bitmap has no
 * defined contents and must be cleared, set or copied into before it is read. Set operations on
 * several bitmaps expect equal n_bits and may write into one of their own operands.
 */
#include "sbitmap.h"

#include "portability/alloc-or-die.h"
#include "selftest-checks.h"

#include <bit>
#include <cstring>

namespace {

constexpr uint64_t all_ones = ~uint64_t(0);

uint32_t words_for(unsigned n_bits) {
  // Rounds up: 0 bits need 0 words, 64 need 1 and 65 need 2. The sum is taken in 64 bits because a
  // count near the top of unsigned would wrap.
  return (uint64_t(n_bits) + sbitmap_word_bits - 1) / 64;
}

uint64_t block_bytes(uint32_t words) {
  return sizeof(simple_bitmap_def) + uint64_t(words) * 8;
}

// The bits LOW to HIGH inclusive of one word.
uint64_t bit_mask(unsigned low, unsigned high) {
  // Bit 63 has its own case because shifting a 64-bit value by 64 is undefined. For LOW 2 and HIGH
  // 4, 0x1F and the shifted mask leave 0x1C.
  const uint64_t up_to_high = high == 63 ? all_ones : (uint64_t(1) << (high + 1)) - 1;
  return up_to_high & (all_ones << low);
}

// Clears the bits of the last word in use at and above n_bits.
void clear_tail(sbitmap map) {
  // When n_bits is a multiple of 64, the last word is full and the index below would name a word
  // past it. For 70 bits, word 1 keeps its lowest 6.
  if (const unsigned used = map->n_bits % sbitmap_word_bits)
    map->words()[map->n_bits / sbitmap_word_bits] &= ~(all_ones << used);
}

// Words that hold bits below n_bits: the operations over several bitmaps of
// equal n_bits stay within every operand's storage.
uint32_t words_in_use(const_sbitmap map) {
  return words_for(map->n_bits);
}

void check_sizes(const_sbitmap a, const_sbitmap b, const_sbitmap c) {
  bitmap_check_sizes(a, b);
  bitmap_check_sizes(a, c);
}

void check_sizes(const_sbitmap a, const_sbitmap b, const_sbitmap c, const_sbitmap d) {
  check_sizes(a, b, c);
  bitmap_check_sizes(a, d);
}

// Writes COMBINE(i) into every word of DST in use; whether any changed.
template <typename Combine> bool combine_into(sbitmap dst, Combine combine) {
  uint64_t changed = 0;
  uint64_t *d = dst->words();
  const uint32_t n = words_in_use(dst);
  for (uint32_t i = 0; i < n; i++) {
    // Computed before d[i] is written, so DST may also be one of the operands.
    const uint64_t word = combine(i);
    changed |= d[i] ^ word;
    d[i] = word;
  }
  return changed != 0;
}

// COUNT must not be 0, as the subtraction would wrap. The 64-bit sum catches a range that runs
// past the top of unsigned; after that, checking the last bit covers the ones before it.
void check_range(const_sbitmap map, unsigned start, unsigned count) {
  wox_assert(uint64_t(start) + count - 1 <= UINT32_MAX);
  bitmap_check_index(map, start + count - 1);
}

} // namespace

// Fills in the header only. For 0 bits the block is just the header.
sbitmap sbitmap_create(unsigned n_bits) {
  const uint32_t words = words_for(n_bits);
  auto *map = static_cast<sbitmap>(malloc_or_die(block_bytes(words)));
  map->n_bits = n_bits;
  map->size = words;
  return map;
}

sbitmap *sbitmap_vector_create(unsigned count, unsigned n_bits) {
  const uint32_t words = words_for(n_bits);
  const uint64_t each = block_bytes(words);
  // One block holds the pointer table and then the bitmaps themselves, so freeing the vector
  // releases them together. An element must not be freed or reallocated on its own.
  auto *block = static_cast<char *>(malloc_or_die(count * sizeof(sbitmap) + count * each));
  auto *vector = reinterpret_cast<sbitmap *>(block);
  char *maps = block + count * sizeof(sbitmap);
  for (unsigned i = 0; i < count; i++) {
    vector[i] = reinterpret_cast<sbitmap>(maps + i * each);
    vector[i]->n_bits = n_bits;
    vector[i]->size = words;
  }
  return vector;
}

// Changes the bit count and gives added bits DEFAULT_VALUE, unlike sbitmap_realloc. The block may
// move, so the caller must go on with the returned pointer.
sbitmap sbitmap_resize(sbitmap map, unsigned n_bits, bool default_value) {
  const uint32_t words = words_for(n_bits);
  // Words past those in use hold no bits (sbitmap_realloc keeps them clear),
  // so new bits start from the first word not in use.
  const uint32_t old_used = words_in_use(map);
  const unsigned old_bits = map->n_bits;
  if (words > map->size)
    map = static_cast<sbitmap>(realloc_or_die(map, block_bytes(words)));
  uint64_t *w = map->words();
  if (n_bits > old_bits) {
    // Growing from 70 to 130 bits with true fills word 2 here, sets bits 6 to 63 of word 1 below,
    // and clear_tail then cuts word 2 down to 2 bits.
    if (words > old_used)
      std::memset(w + old_used, default_value ? 0xff : 0, uint64_t(words - old_used) * 8);
    // With false, nothing is needed in the old last word, since its bits above the old count are
    // already clear.
    if (default_value && old_bits % sbitmap_word_bits)
      w[old_bits / sbitmap_word_bits] |= all_ones << (old_bits % sbitmap_word_bits);
  }
  map->n_bits = n_bits;
  map->size = words;
  clear_tail(map);
  return map;
}

// Reuses the block when it is large enough and leaves size alone, so a bitmap can shrink and grow
// again without a new allocation. The caller must use the returned pointer.
sbitmap sbitmap_realloc(sbitmap map, unsigned n_bits) {
  const uint32_t words = words_for(n_bits);
  // Words gained by growing are not filled in, so the caller has to clear or set the bitmap before
  // reading it.
  if (words > map->size) {
    map = static_cast<sbitmap>(realloc_or_die(map, block_bytes(words)));
    map->size = words;
    map->n_bits = n_bits;
    return map;
  }
  const uint32_t old_used = words_in_use(map);
  const bool lowered = n_bits < map->n_bits;
  map->n_bits = n_bits;
  if (lowered) {
    // The scans read every word of storage, so no stale bit may remain.
    clear_tail(map);
    std::memset(map->words() + words, 0, uint64_t(old_used - words) * 8);
  }
  return map;
}

void sbitmap_clear_all(sbitmap map) {
  // Covers all storage, not just the words in use, because the scans read all of it.
  std::memset(map->words(), 0, uint64_t(map->size) * 8);
}

void sbitmap_set_all(sbitmap map) {
  std::memset(map->words(), 0xff, uint64_t(map->size) * 8);
  // Storage beyond the words in use stays clear too.
  const uint32_t used = words_in_use(map);
  // With 70 bits in 3 words, word 2 goes back to 0 here and clear_tail leaves the lowest 6 bits in
  // word 1.
  std::memset(map->words() + used, 0, uint64_t(map->size - used) * 8);
  clear_tail(map);
}

void sbitmap_vector_clear_all(sbitmap *vector, unsigned count) {
  for (unsigned i = 0; i < count; i++)
    sbitmap_clear_all(vector[i]);
}

void sbitmap_vector_set_all(sbitmap *vector, unsigned count) {
  for (unsigned i = 0; i < count; i++)
    sbitmap_set_all(vector[i]);
}

void bitmap_copy(sbitmap dst, const_sbitmap src) {
  // DST may have more storage than SRC; the words beyond SRC's and DST's own n_bits stay as they
  // are.
  wox_assert(src->size <= dst->size);
  std::memcpy(dst->words(), src->words(), uint64_t(src->size) * 8);
}

bool bitmap_equal_p(const_sbitmap a, const_sbitmap b) {
  bitmap_check_sizes(a, b);
  // Whole words are compared, which works only because the bits above n_bits are kept clear in
  // both.
  return std::memcmp(a->words(), b->words(), uint64_t(words_in_use(a)) * 8) == 0;
}

bool sbitmap_none_set_p(const_sbitmap map) {
  for (uint32_t i = 0; i < map->size; i++)
    if (map->words()[i])
      return false;
  return true;
}

unsigned bitmap_count_bits(const_sbitmap map) {
  unsigned count = 0;
  for (uint32_t i = 0; i < map->size; i++)
    count += std::popcount(map->words()[i]);
  return count;
}

int bitmap_first_set_bit(const_sbitmap map) {
  for (uint32_t i = 0; i < map->size; i++)
    if (const uint64_t word = map->words()[i])
      return int(i * sbitmap_word_bits + std::countr_zero(word));
  return -1;
}

int bitmap_last_set_bit(const_sbitmap map) {
  // The test comes before the decrement, so the unsigned index stops at 0 and a bitmap without
  // storage gives -1.
  for (uint32_t i = map->size; i-- > 0;)
    if (const uint64_t word = map->words()[i])
      return int(i * sbitmap_word_bits + 63 - std::countl_zero(word));
  return -1;
}

namespace {

// Sets (VALUE true) or clears COUNT bits from START: a partial first word,
// whole words by one fill, then a partial last word.
void write_range(sbitmap map, unsigned start, unsigned count, bool value) {
  if (count == 0)
    return;
  check_range(map, start, count);
  auto apply = [value](uint64_t &word, uint64_t mask) {
    if (value)
      word |= mask;
    else
      word &= ~mask;
  };
  // For START 60 and COUNT 80, the first step takes bits 60 to 63 of word 0, the fill covers word
  // 1, and the last step takes bits 0 to 11 of word 2.
  uint64_t *w = map->words() + start / sbitmap_word_bits;
  const unsigned offset = start % sbitmap_word_bits;
  if (offset) {
    // A range can end inside its first word: START 3 and COUNT 5 touch bits 3 to 7 and leave
    // nothing for the later steps.
    const unsigned in_first = count < 64 - offset ? count : 64 - offset;
    apply(*w++, bit_mask(offset, offset + in_first - 1));
    count -= in_first;
  }
  std::memset(w, value ? 0xff : 0, uint64_t(count / 64) * 8);
  w += count / 64;
  // With no bits left over, W may point past the storage, so it must not be touched.
  if (count % 64)
    apply(*w, bit_mask(0, count % 64 - 1));
}

} // namespace

void bitmap_set_range(sbitmap map, unsigned start, unsigned count) {
  write_range(map, start, count, true);
}

void bitmap_clear_range(sbitmap map, unsigned start, unsigned count) {
  write_range(map, start, count, false);
}

// Tells whether some bit from START to END, both included, differs from VALUE: with true it looks
// for a clear bit, with false for a set one.
bool bitmap_bit_in_range_p(const_sbitmap map, unsigned start, unsigned end, bool value) {
  wox_assert(start <= end);
  bitmap_check_index(map, end);
  const uint64_t *w = map->words();
  const unsigned first = start / sbitmap_word_bits, last = end / sbitmap_word_bits;
  for (unsigned i = first; i <= last; i++) {
    // Only the end words are cut down: for bits 60 to 70 the masks are bits 60 to 63 of word 0 and
    // 0 to 6 of word 1.
    const uint64_t mask = bit_mask(i == first ? start % sbitmap_word_bits : 0,
                                   i == last ? end % sbitmap_word_bits : 63);
    if ((w[i] & mask) != (value ? mask : 0))
      return true;
  }
  return false;
}

// Repeats the query bit by bit and asserts that the word-wise answer agrees.
bool bitmap_any_bit_in_range_p_checking(const_sbitmap map, unsigned start, unsigned end) {
  const bool r1 = bitmap_any_bit_in_range_p(map, start, end);
  bool r2 = false;
  for (unsigned i = start; i <= end && !r2; i++)
    r2 = bitmap_bit_p(map, i);
  ASSERT_EQ(r1, r2);
  return r2;
}

// Returns whether DST changed, as the other functions built on combine_into with a bool result do,
// so a caller can repeat until nothing moves.
bool bitmap_and(sbitmap dst, const_sbitmap a, const_sbitmap b) {
  check_sizes(a, b, dst);
  return combine_into(dst, [=](uint32_t i) { return a->words()[i] & b->words()[i]; });
}

bool bitmap_or(sbitmap dst, const_sbitmap a, const_sbitmap b) {
  check_sizes(a, b, dst);
  return combine_into(dst, [=](uint32_t i) { return a->words()[i] | b->words()[i]; });
}

bool bitmap_xor(sbitmap dst, const_sbitmap a, const_sbitmap b) {
  check_sizes(a, b, dst);
  return combine_into(dst, [=](uint32_t i) { return a->words()[i] ^ b->words()[i]; });
}

bool bitmap_or_and(sbitmap dst, const_sbitmap a, const_sbitmap b, const_sbitmap c) {
  check_sizes(a, b, c, dst);
  return combine_into(dst,
                      [=](uint32_t i) { return a->words()[i] | (b->words()[i] & c->words()[i]); });
}

bool bitmap_and_or(sbitmap dst, const_sbitmap a, const_sbitmap b, const_sbitmap c) {
  check_sizes(a, b, c, dst);
  return combine_into(dst,
                      [=](uint32_t i) { return a->words()[i] & (b->words()[i] | c->words()[i]); });
}

bool bitmap_or_and_compl(sbitmap dst, const_sbitmap a, const_sbitmap b, const_sbitmap c) {
  // The destination is checked too: a smaller one would be overrun.
  check_sizes(a, b, c, dst);
  return combine_into(dst,
                      [=](uint32_t i) { return a->words()[i] | (b->words()[i] & ~c->words()[i]); });
}

void bitmap_not(sbitmap dst, const_sbitmap src) {
  bitmap_check_sizes(src, dst);
  combine_into(dst, [=](uint32_t i) { return ~src->words()[i]; });
  // Inverting also sets the unused bits above n_bits. They count as changes in combine_into's
  // result too, which is why it is not passed on.
  clear_tail(dst);
}

void bitmap_and_compl(sbitmap dst, const_sbitmap a, const_sbitmap b) {
  check_sizes(a, b, dst);
  // Words past B's storage are copied from A up to DST's size, so A must have that many.
  wox_assert(dst->size <= a->size);
  const uint32_t n = dst->size < b->size ? dst->size : b->size;
  uint64_t *d = dst->words();
  for (uint32_t i = 0; i < n; i++)
    d[i] = a->words()[i] & ~b->words()[i];
  // Words that B lacks remove nothing, so A's pass through unchanged. When DST is A they are
  // already in place.
  if (dst != a && n < dst->size)
    std::memcpy(d + n, a->words() + n, uint64_t(dst->size - n) * 8);
}

bool bitmap_intersect_p(const_sbitmap a, const_sbitmap b) {
  bitmap_check_sizes(a, b);
  const uint32_t n = a->size < b->size ? a->size : b->size;
  for (uint32_t i = 0; i < n; i++)
    if (a->words()[i] & b->words()[i])
      return true;
  return false;
}

bool bitmap_subset_p(const_sbitmap a, const_sbitmap b) {
  bitmap_check_sizes(a, b);
  const uint32_t n = words_in_use(a);
  for (uint32_t i = 0; i < n; i++)
    if (a->words()[i] & ~b->words()[i])
      return false;
  return true;
}

void dump_bitmap(FILE *stream, const_sbitmap map) {
  std::fputs("  ", stream);
  if (map->size && map->n_bits)
    for (unsigned i = 0; i < map->n_bits; i++) {
      std::fprintf(stream, "%d", int((map->words()[i / 64] >> (i % 64)) & 1));
      // A space follows each group of ten but not the last digit: 12 clear bits print as
      // "0000000000 00" after the leading spaces.
      if ((i + 1) % 10 == 0 && i + 1 < map->n_bits)
        std::fputc(' ', stream);
    }
  std::fputc('\n', stream);
}

void dump_bitmap_file(FILE *stream, const_sbitmap map) {
  std::fprintf(stream, "n_bits = %d, set = {", int(map->n_bits));
  unsigned column = 30;
  for (unsigned i = 0; i < map->n_bits; i++) {
    if (!bitmap_bit_p(map, i))
      continue;
    if (column > 70) {
      std::fputs("\n  ", stream);
      column = 0;
    }
    std::fprintf(stream, "%d ", int(i));
    // Digits plus the space, for numbers up to four digits: 5 takes 2 columns and 150 takes 4.
    column += 2 + (i > 9) + (i > 99) + (i > 999);
  }
  std::fputs("}\n", stream);
}

void dump_bitmap_vector(FILE *stream, const char *title, const char *subtitle, const sbitmap *maps,
                        unsigned count) {
  std::fprintf(stream, "%s\n", title);
  for (unsigned i = 0; i < count; i++) {
    std::fprintf(stream, "%s %d\n", subtitle, int(i));
    dump_bitmap(stream, maps[i]);
  }
  std::fputc('\n', stream);
}

void debug_bitmap(const_sbitmap map) {
  dump_bitmap_file(stderr, map);
}

void debug(const simple_bitmap_def &map) {
  dump_bitmap_file(stderr, &map);
}

// The pointer forms accept null, so they can be called on any pointer from a debugger.
void debug(const simple_bitmap_def *map) {
  if (map)
    debug(*map);
  else
    std::fputs("<nil>\n", stderr);
}

void debug_raw(const simple_bitmap_def &map) {
  dump_bitmap(stderr, &map);
}

void debug_raw(const simple_bitmap_def *map) {
  if (map)
    debug_raw(*map);
  else
    std::fputs("<nil>\n", stderr);
}
