// Simple bitmaps: a fixed number of bits stored as 64-bit words right after
// an 8-byte header, in one heap block that the maker frees with free. Bits
// at and above n_bits stay clear, so whole-word scans need no masking.
#pragma once

#include "wox-assert.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

struct alignas(8) simple_bitmap_def {
  uint32_t n_bits;
  // Number of 64-bit words of storage.
  uint32_t size;

  uint64_t *words() { return reinterpret_cast<uint64_t *>(this + 1); }
  const uint64_t *words() const { return reinterpret_cast<const uint64_t *>(this + 1); }
};
static_assert(sizeof(simple_bitmap_def) == 8);

using sbitmap = simple_bitmap_def *;
using const_sbitmap = const simple_bitmap_def *;

constexpr unsigned sbitmap_word_bits = 64;

// The index, read as a signed number, must lie in [0, n_bits).
inline void bitmap_check_index(const_sbitmap map, unsigned index) {
  wox_assert(int32_t(index) >= 0 && index < map->n_bits);
}
inline void bitmap_check_sizes(const_sbitmap a, const_sbitmap b) {
  wox_assert(a->n_bits == b->n_bits);
}

// A bitmap of N_BITS bits whose words are not initialised.
sbitmap sbitmap_create(unsigned n_bits);
// COUNT bitmaps of N_BITS bits in one block: an array of COUNT pointers
// followed by the bitmaps. Words are not initialised; free the block once.
sbitmap *sbitmap_vector_create(unsigned count, unsigned n_bits);
// Changes the number of bits; new bits take the value DEFAULT_VALUE. The
// bitmap may move.
sbitmap sbitmap_resize(sbitmap map, unsigned n_bits, bool default_value);
// Changes the number of bits, growing the storage when needed; new words are
// not initialised. Lowering the count keeps the storage and clears the bits
// no longer in use. The bitmap may move.
sbitmap sbitmap_realloc(sbitmap map, unsigned n_bits);

inline bool bitmap_bit_p(const_sbitmap map, unsigned index) {
  bitmap_check_index(map, index);
  return (map->words()[index / sbitmap_word_bits] >> (index % sbitmap_word_bits)) & 1;
}
// Setting or clearing a bit writes its word only when the bit changes.
inline void bitmap_set_bit(sbitmap map, unsigned index) {
  bitmap_check_index(map, index);
  uint64_t &word = map->words()[index / sbitmap_word_bits];
  const uint64_t bit = uint64_t(1) << (index % sbitmap_word_bits);
  if (!(word & bit))
    word |= bit;
}
inline void bitmap_clear_bit(sbitmap map, unsigned index) {
  bitmap_check_index(map, index);
  uint64_t &word = map->words()[index / sbitmap_word_bits];
  const uint64_t bit = uint64_t(1) << (index % sbitmap_word_bits);
  if (word & bit)
    word &= ~bit;
}

void sbitmap_clear_all(sbitmap map);
void sbitmap_set_all(sbitmap map);
void sbitmap_vector_clear_all(sbitmap *vector, unsigned count);
void sbitmap_vector_set_all(sbitmap *vector, unsigned count);

// SRC may not have more words than DST; DST's further words are unchanged.
void bitmap_copy(sbitmap dst, const_sbitmap src);
bool bitmap_equal_p(const_sbitmap a, const_sbitmap b);
bool sbitmap_none_set_p(const_sbitmap map);
unsigned bitmap_count_bits(const_sbitmap map);
// Index of the lowest or highest set bit, -1 when none is set.
int bitmap_first_set_bit(const_sbitmap map);
int bitmap_last_set_bit(const_sbitmap map);

// Bits START to START + COUNT - 1; a COUNT of 0 does nothing.
void bitmap_set_range(sbitmap map, unsigned start, unsigned count);
void bitmap_clear_range(sbitmap map, unsigned start, unsigned count);
// Whether some bit from START to END inclusive differs from VALUE.
bool bitmap_bit_in_range_p(const_sbitmap map, unsigned start, unsigned end, bool value);
// Whether some bit from START to END inclusive is set.
inline bool bitmap_any_bit_in_range_p(const_sbitmap map, unsigned start, unsigned end) {
  return bitmap_bit_in_range_p(map, start, end, false);
}
// Whether every bit from START to END inclusive is set.
inline bool bitmap_all_bits_in_range_p(const_sbitmap map, unsigned start, unsigned end) {
  return !bitmap_bit_in_range_p(map, start, end, true);
}

// For the self-tests: bitmap_any_bit_in_range_p checked against a scan of
// the range bit by bit (a self-test failure when they differ); returns the
// scan's answer.
bool bitmap_any_bit_in_range_p_checking(const_sbitmap map, unsigned start, unsigned end);

// Set algebra over bitmaps of equal n_bits; those returning bool tell
// whether any destination word changed.
bool bitmap_and(sbitmap dst, const_sbitmap a, const_sbitmap b);
bool bitmap_or(sbitmap dst, const_sbitmap a, const_sbitmap b);
bool bitmap_xor(sbitmap dst, const_sbitmap a, const_sbitmap b);
// DST = A | (B & C)
bool bitmap_or_and(sbitmap dst, const_sbitmap a, const_sbitmap b, const_sbitmap c);
// DST = A & (B | C)
bool bitmap_and_or(sbitmap dst, const_sbitmap a, const_sbitmap b, const_sbitmap c);
// DST = A | (B & ~C)
bool bitmap_or_and_compl(sbitmap dst, const_sbitmap a, const_sbitmap b, const_sbitmap c);
void bitmap_not(sbitmap dst, const_sbitmap src);
// DST = A & ~B; DST may not have more words than A.
void bitmap_and_compl(sbitmap dst, const_sbitmap a, const_sbitmap b);

bool bitmap_intersect_p(const_sbitmap a, const_sbitmap b);
// Whether every bit set in A is set in B.
bool bitmap_subset_p(const_sbitmap a, const_sbitmap b);

// The bits as digits, in groups of ten.
void dump_bitmap(FILE *stream, const_sbitmap map);
// The indexes of the set bits.
void dump_bitmap_file(FILE *stream, const_sbitmap map);
void dump_bitmap_vector(FILE *stream, const char *title, const char *subtitle, const sbitmap *maps,
                        unsigned count);
void debug_bitmap(const_sbitmap map);
// On standard error: the set-list form (debug) or the bits form (debug_raw);
// the pointer forms print "<nil>" for null.
void debug(const simple_bitmap_def &map);
void debug(const simple_bitmap_def *map);
void debug_raw(const simple_bitmap_def &map);
void debug_raw(const simple_bitmap_def *map);

// A bitmap freed when its owner goes away.
class auto_sbitmap {
public:
  explicit auto_sbitmap(unsigned n_bits) : m_map(sbitmap_create(n_bits)) {}
  ~auto_sbitmap() { std::free(m_map); }
  auto_sbitmap(const auto_sbitmap &) = delete;
  auto_sbitmap &operator=(const auto_sbitmap &) = delete;
  operator sbitmap() const { return m_map; }
  sbitmap operator->() const { return m_map; }

private:
  sbitmap m_map;
};
