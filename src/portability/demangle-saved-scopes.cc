// The printer's saved scopes: a table found by parameter node through a hash
// index, and the copied template records, allocated in blocks as they are
// used.
#include "portability/demangle-printer.h"

#include <cstdlib>
#include <new>

// Looks up and creates saved scopes through an open-addressed index, and hands out template
// records from a chain of growing blocks. Each slot holds a position in the scope array plus one,
// so zero means empty. `reserve` must succeed before `add` or `new_record` is used, since it fixes
// the limits both obey. The scope array never moves afterwards, and a filled block stays in place
// until destruction, so returned pointers remain valid that long.
saved_scope_store::~saved_scope_store() {
  if (scopes != small_scopes)
    std::free(scopes);
  if (slots != small_slots)
    std::free(slots);
  while (blocks) {
    // The link lies inside the block, so it is read before the block is freed.
    record_block *next = blocks->next;
    std::free(blocks);
    blocks = next;
  }
}

bool saved_scope_store::reserve(uint64_t scope_count, uint64_t records) {
  // Half the slots at most are used, so that a probe ends soon.
  uint64_t slot_count = std::size(small_slots);
  while (slot_count < 2 * scope_count)
    slot_count *= 2;
  // Slots store position plus one in 32 bits, and the byte sizes passed to the allocators must not
  // wrap.
  if (scope_count > UINT32_MAX - 1 || scope_count > SIZE_MAX / sizeof(saved_scope) ||
      slot_count > SIZE_MAX / sizeof(uint32_t))
    return false;
  if (scope_count > std::size(small_scopes)) {
    scopes = static_cast<saved_scope *>(std::malloc(sizeof(saved_scope) * scope_count));
    if (!scopes)
      return false;
  }
  if (slot_count > std::size(small_slots)) {
    // Zeroed memory is needed because a zero slot ends a probe.
    slots = static_cast<uint32_t *>(std::calloc(slot_count, sizeof(uint32_t)));
    if (!slots)
      return false;
  }
  scopes_capacity = size_t(scope_count);
  slot_mask = size_t(slot_count - 1);
  records_left = records;
  block_capacity = records < std::size(small_records) ? size_t(records) : std::size(small_records);
  records_left -= block_capacity;
  return true;
}

// The probe ends because `reserve` keeps at least half the slots empty.
saved_scope *saved_scope_store::find(const demangle_node *parameter) const {
  if (!scopes_capacity)
    return nullptr;
  for (size_t slot = demangle_node_slot(parameter, slot_mask);; slot = (slot + 1) & slot_mask) {
    if (!slots[slot])
      return nullptr;
    saved_scope &saved = scopes[slots[slot] - 1];
    if (saved.node == parameter)
      return &saved;
  }
}

// Does not look for an existing entry: a second one for the same parameter would stay hidden
// behind the first, so callers use `find` beforehand.
saved_scope *saved_scope_store::add(const demangle_node *parameter) {
  if (scopes_used >= scopes_capacity)
    return nullptr;
  size_t slot = demangle_node_slot(parameter, slot_mask);
  while (slots[slot])
    slot = (slot + 1) & slot_mask;
  saved_scope &saved = scopes[scopes_used++];
  slots[slot] = uint32_t(scopes_used);
  saved = {parameter, nullptr};
  return &saved;
}

template_scope *saved_scope_store::new_record() {
  if (block_used == block_capacity && !grow_records())
    return nullptr;
  return new (&block[block_used++]) template_scope{nullptr, nullptr, nullptr};
}

// Each block doubles the last, up to what the limit leaves.
bool saved_scope_store::grow_records() {
  if (!records_left)
    return false;
  // With a block of 8 and 10 records left, the next block gets 10, not 16.
  uint64_t capacity = block_capacity * 2 > records_left ? records_left : block_capacity * 2;
  if (capacity < std::size(small_records))
    capacity = std::size(small_records) < records_left ? std::size(small_records) : records_left;
  if (capacity > (SIZE_MAX - sizeof(record_block)) / sizeof(template_scope))
    return false;
  record_block *fresh = static_cast<record_block *>(
      std::malloc(sizeof(record_block) + sizeof(template_scope) * size_t(capacity)));
  if (!fresh)
    return false;
  fresh->next = blocks;
  blocks = fresh;
  block = reinterpret_cast<template_scope *>(fresh + 1);
  block_used = 0;
  block_capacity = size_t(capacity);
  // Charged only once the block exists, so a failed allocation leaves the count unchanged.
  records_left -= capacity;
  return true;
}
