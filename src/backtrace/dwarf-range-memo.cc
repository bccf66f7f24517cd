/*
 * Records sit in an open-addressing table and count as present only while their generation matches
 * the table's, so clearing normally just moves on to the next generation. A lookup first makes
 * room, then probes, and fills in a blank record when the key is new. Growing moves the records to
 * a new block, so a record pointer must not be used after a later lookup or a release.
 */
#include "backtrace/dwarf-range-memo.h"

#include "backtrace/memory.h"

namespace framewalk {
namespace {

constexpr size_t first_capacity = 16;

size_t hash_of(const range_list_key &key) {
  uint64_t h = key.offset * 0x9e3779b97f4a7c15u;
  h ^= key.base * 0xc2b2ae3d27d4eb4fu;
  h ^= key.addr_base * 0x165667b19e3779f9u;
  // The address size and section flag share the top byte: 17 for 8-byte addresses in a version 5
  // list, 16 in an older one.
  h ^= uint64_t(key.address_size << 1 | key.rnglists) << 56;
  // Folds high bits down, since the low bits of a product depend only on the low bits of its
  // factors.
  return size_t(h ^ h >> 29);
}

range_list_record *probe(range_list_record *slots, size_t capacity, unsigned generation,
                         const range_list_key &key) {
  return probe_slots(
      slots, capacity, hash_of(key),
      [generation](const range_list_record &slot) { return slot.generation == generation; },
      [&key](const range_list_record &slot) { return slot.key == key; });
}

// Doubles the table (or makes the first one), keeping the current records.
int grow(backtrace_state *state, range_list_memo *memo, error_callback on_error, void *data) {
  const size_t capacity = memo->capacity ? 2 * memo->capacity : first_capacity;
  auto *slots = static_cast<range_list_record *>(
      block_alloc(state, capacity * sizeof(range_list_record), on_error, data));
  if (!slots)
    return 0;
  // Generation 0 is never current, so the new slots start empty.
  for (size_t i = 0; i < capacity; ++i)
    slots[i].generation = 0;
  const unsigned generation = memo->generation ? memo->generation : 1;
  for (size_t i = 0; i < memo->capacity; ++i)
    if (memo->slots[i].generation == generation)
      *probe(slots, capacity, generation, memo->slots[i].key) = memo->slots[i];
  // Must follow the copying, as it frees the old slots. It also zeroes the count, which
  // memo_find_or_add puts back.
  memo_release(state, memo);
  memo->slots = slots;
  memo->capacity = capacity;
  memo->generation = generation;
  return 1;
}

} // namespace

bool range_list_key_of(const dwarf_module &module, const dwarf_unit &unit, uint64_t base,
                       const pc_range_attributes &attributes, range_list_key *key) {
  // The same precedence as in add_ranges: a low and high pc win over a list.
  if ((attributes.has_low_pc && attributes.has_high_pc) || !attributes.has_ranges)
    return false;
  const bool rnglists = unit.version >= 5;
  uint64_t offset = attributes.ranges.number;
  if (rnglists && rnglist_offset(module, unit, attributes.ranges, &offset))
    return false;
  *key = {offset, base, unit.addr_base, rnglists, unit.address_size};
  return true;
}

// The room check runs before the probe, so even finding an existing key can grow the table: with
// 16 slots and 8 records, 2 * 9 > 16 doubles it to 32.
range_list_record *memo_find_or_add(backtrace_state *state, range_list_memo *memo,
                                    const range_list_key &key, bool *added, error_callback on_error,
                                    void *data) {
  // At most half full, so that probes stay short.
  if (2 * (memo->count + 1) > memo->capacity) {
    const size_t count = memo->count;
    if (!grow(state, memo, on_error, data))
      return nullptr;
    memo->count = count;
  }
  range_list_record *record = probe(memo->slots, memo->capacity, memo->generation, key);
  *added = record->generation != memo->generation;
  // The id is the count before this record is added, so ids have no gaps and can index an array of
  // count entries.
  if (*added) {
    *record = {key, 0, 0, nullptr, false, memo->generation, memo->count, nullptr, 0};
    ++memo->count;
  }
  return record;
}

void memo_clear(range_list_memo *memo) {
  if (!memo->count)
    return;
  memo->count = 0;
  if (++memo->generation == 0) {
    // After wrapping, old records could look current again.
    for (size_t i = 0; i < memo->capacity; ++i)
      memo->slots[i].generation = 0;
    memo->generation = 1;
  }
}

void memo_release(backtrace_state *state, range_list_memo *memo) {
  if (memo->slots)
    block_free(state, memo->slots, memo->capacity * sizeof(range_list_record), nullptr, nullptr);
  memo->slots = nullptr;
  memo->capacity = 0;
  memo->count = 0;
}

} // namespace framewalk
