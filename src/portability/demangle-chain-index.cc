// The printer's index of long chains, allocated as chains are added.
#include "portability/demangle-chain-index.h"

#include <cstdlib>

namespace {

// Grows BLOCK to hold at least NEEDED items of SIZE bytes, doubling.
bool reserve_items(void **block, size_t *capacity, size_t needed, size_t size) {
  if (needed <= *capacity)
    return true;
  // A first growth starts from 16: needing 40 items gives 16, 32, 64, so adding one item at a time
  // costs few reallocs.
  size_t fresh = *capacity ? *capacity : 16;
  while (fresh < needed) {
    if (fresh > SIZE_MAX / 2)
      return false;
    fresh *= 2;
  }
  if (fresh > SIZE_MAX / size)
    return false;
  void *grown = std::realloc(*block, fresh * size);
  if (!grown)
    return false;
  *block = grown;
  *capacity = fresh;
  return true;
}

template <typename T> bool reserve(T **block, size_t *capacity, size_t needed) {
  // reserve_items takes a void **, so the pointer passes through a copy. On failure the copy is
  // unchanged and the old block stays with the caller.
  void *raw = *block;
  bool ok = reserve_items(&raw, capacity, needed, sizeof(T));
  *block = static_cast<T *>(raw);
  return ok;
}

} // namespace

demangle_chain_index::~demangle_chain_index() {
  std::free(links);
  std::free(entries);
  std::free(slots);
}

const demangle_chain_index::entry *demangle_chain_index::find(const demangle_node *first,
                                                              demangle_chain chain) const {
  if (!slots)
    return nullptr;
  // Ends because at most half the slots are used: the probe meets either the chain's entry or an
  // empty slot.
  for (size_t slot = demangle_node_slot(first, slot_mask);; slot = (slot + 1) & slot_mask) {
    if (!slots[slot])
      return nullptr;
    const entry &found = entries[slots[slot] - 1];
    if (found.first == first && found.chain == chain)
      return &found;
  }
}

bool demangle_chain_index::grow_slots() {
  size_t count = slots ? (slot_mask + 1) * 2 : 64;
  if (count > SIZE_MAX / sizeof(uint32_t))
    return false;
  auto *fresh = static_cast<uint32_t *>(std::calloc(count, sizeof(uint32_t)));
  if (!fresh)
    return false;
  // Entries keep their indexes, so just the slots are rebuilt. The old table is freed after that,
  // and a failure above leaves it in use.
  for (size_t i = 0; i < entries_used; ++i) {
    size_t slot = demangle_node_slot(entries[i].first, count - 1);
    while (fresh[slot])
      slot = (slot + 1) & (count - 1);
    fresh[slot] = uint32_t(i + 1);
  }
  std::free(slots);
  slots = fresh;
  slot_mask = count - 1;
  return true;
}

// Does not look for an existing entry, so find must come first to keep a chain from being held
// twice.
const demangle_chain_index::entry *demangle_chain_index::add(demangle_node *first,
                                                             demangle_chain chain) {
  if (full)
    return nullptr;
  size_t start = links_used;
  for (demangle_node *link = first; in_demangle_chain(link, chain); link = link->right()) {
    if (links_used >= link_limit || !reserve(&links, &links_capacity, links_used + 1)) {
      links_used = start;
      full = true;
      return nullptr;
    }
    links[links_used++] = link;
  }
  // Keeps the table at most half full: 64 slots take 32 entries, and the 33rd would need 66, so
  // they double to 128. Before the first add slot_mask is 0 and 2 <= 1 fails, which builds the
  // table.
  bool room = entries_used < UINT32_MAX - 1 && (entries_used + 1) * 2 <= slot_mask + 1;
  if ((!room && (entries_used >= UINT32_MAX - 1 || !grow_slots())) ||
      !reserve(&entries, &entries_capacity, entries_used + 1)) {
    links_used = start;
    full = true;
    return nullptr;
  }
  entries[entries_used] = {first, start, links_used - start, chain};
  size_t slot = demangle_node_slot(first, slot_mask);
  while (slots[slot])
    slot = (slot + 1) & slot_mask;
  slots[slot] = uint32_t(++entries_used);
  return &entries[entries_used - 1];
}
