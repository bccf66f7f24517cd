/*
 * Remembers which (key, position) pairs a search has already met, charging all storage to the
 * caller's account. Interning turns a run of words into a small number, the form of key that the
 * two bit sets take. One set indexes pages directly, the other hashes 64-bit words. Both hash
 * tables probe linearly and share one doubling routine, which runs before a probe so that a free
 * slot exists to end it.
 */
#include "portability/regex-memo.h"

#include <cstring>

namespace regex::code {

namespace {

// Doubles the open-addressed table `slots` (a zeroed entry is a free slot),
// handing every old entry to `place`, which skips the free ones.
template <typename T, typename Place>
bool double_table(growable<T> &slots, memory_account &account, Place place) {
  size_t old_size = slots.size;
  T *old = slots.data;
  // Starting at 64 and doubling keeps the size a power of two, which the callers' `size - 1` masks
  // need.
  size_t size = old_size ? old_size * 2 : 64;
  if (!account.charge(size * sizeof(T)))
    return false;
  auto *fresh = static_cast<T *>(std::calloc(size, sizeof(T)));
  if (!fresh) {
    account.charged -= size * sizeof(T);
    return false;
  }
  // The new table must be in place before the loop, because `place` probes through `slots`.
  slots.data = fresh;
  slots.size = slots.capacity = size;
  for (size_t i = 0; i < old_size; ++i)
    place(old[i]);
  std::free(old);
  account.charged -= old_size * sizeof(T);
  return true;
}

} // namespace

int64_t key_table::intern(const int32_t *key, uint32_t length, memory_account &account,
                          bool &added) {
  added = false;
  uint32_t hash = 2166136261u;
  for (uint32_t i = 0; i < length; ++i)
    hash = (hash ^ uint32_t(key[i])) * 16777619u;
  // Keeps the table at most half full: with 64 slots, the 33rd key gives 66 > 64 and doubles it.
  // An empty table also grows here, before the mask is taken.
  if ((count_ + 1) * 2 > slots_.size && !grow(account))
    return -1;
  size_t mask = slots_.size - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    uint64_t slot = slots_.data[i];
    if (slot == 0)
      break;
    if (uint32_t(slot >> 32) == hash) {
      const int32_t *stored = arena_.data + uint32_t(slot) - 1;
      if (uint32_t(stored[0]) == length &&
          std::memcmp(stored + 2, key, length * sizeof(int32_t)) == 0)
        return stored[1];
    }
  }
  if (!arena_.reserve(arena_.size + length + 2, account))
    return -1;
  // Offsets are stored plus one, so a slot in use is nonzero even when the hash and arena offset
  // are both 0.
  uint64_t offset = arena_.size + 1;
  int32_t *stored = arena_.data + arena_.size;
  stored[0] = int32_t(length);
  stored[1] = int32_t(count_);
  std::memcpy(stored + 2, key, length * sizeof(int32_t));
  arena_.size += length + 2;
  place(uint64_t(hash) << 32 | offset);
  added = true;
  return int64_t(count_++);
}

void key_table::place(uint64_t slot) {
  size_t mask = slots_.size - 1;
  size_t i = uint32_t(slot >> 32) & mask;
  while (slots_.data[i] != 0)
    i = (i + 1) & mask;
  slots_.data[i] = slot;
}

bool key_table::grow(memory_account &account) {
  return double_table(slots_, account, [this](uint64_t slot) {
    if (slot != 0)
      place(slot);
  });
}

position_bits::~position_bits() {
  for (size_t i = 0; i < pages_.size; ++i)
    std::free(pages_.data[i]);
}

int position_bits::test_and_set(uint32_t key, int32_t position, memory_account &account) {
  // With 10000 positions a key has 3 pages, so key 2 at position 5000 uses entry 7, bit 904.
  size_t slot = key * pages_per_key_ + size_t(position) / page_bits;
  if (slot >= pages_.size) {
    size_t need = (size_t(key) + 1) * pages_per_key_;
    if (!pages_.reserve(need, account))
      return -2;
    // Reserving leaves new entries uninitialized; they must be null to mean untouched and to be
    // freed harmlessly.
    std::memset(pages_.data + pages_.size, 0, (need - pages_.size) * sizeof(uint64_t *));
    pages_.size = need;
  }
  uint64_t *&page = pages_.data[slot];
  if (!page) {
    if (!account.charge(page_words * sizeof(uint64_t)))
      return -2;
    page = static_cast<uint64_t *>(std::calloc(page_words, sizeof(uint64_t)));
    if (!page)
      return -2;
  }
  size_t bit = size_t(position) % page_bits;
  uint64_t mask = uint64_t(1) << (bit % 64);
  uint64_t &word = page[bit / 64];
  if (word & mask)
    return 0;
  word |= mask;
  return 1;
}

sparse_bits::word *sparse_bits::find(uint64_t tag) {
  size_t mask = slots_.size - 1;
  for (size_t i = size_t((tag * 0x9E3779B97F4A7C15u) >> 20) & mask;; i = (i + 1) & mask)
    if (slots_.data[i].tag == tag || slots_.data[i].tag == 0)
      return slots_.data + i;
}

bool sparse_bits::grow(memory_account &account) {
  return double_table(slots_, account, [this](const word &entry) {
    // Tags are unique, so `find` ends at a free slot and the entry moves with its bits.
    if (entry.tag != 0)
      *find(entry.tag) = entry;
  });
}

int sparse_bits::test_and_set(uint32_t key, int32_t position, memory_account &account) {
  if ((count_ + 1) * 2 > slots_.size && !grow(account))
    return -2;
  // The position's word number fits in 26 bits, so pairs never collide, and adding one keeps tag 0
  // for free slots. Key 3 at position 130 gives word 2, tag 201326595, bit 2.
  uint64_t tag = (uint64_t(key) << 26 | uint64_t(uint32_t(position)) >> 6) + 1;
  word *slot = find(tag);
  if (slot->tag == 0) {
    slot->tag = tag;
    ++count_;
  }
  uint64_t mask = uint64_t(1) << (uint32_t(position) % 64);
  if (slot->bits & mask)
    return 0;
  slot->bits |= mask;
  return 1;
}

} // namespace regex::code
