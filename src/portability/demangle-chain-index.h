// The printer's index of long chains: argument lists, argument packs and a
// lambda head's declarations, held as arrays of their links. Internal to the
// demangler's printer.
#pragma once

#include "portability/demangle-tree.h"

#include <cstddef>
#include <cstdint>

// A chain follows right links from its first node: through
// template_argument_list nodes for argument lists and packs, through any
// node for a lambda head's declarations.
enum class demangle_chain : uint8_t { arguments, declarations };

inline bool in_demangle_chain(const demangle_node *node, demangle_chain chain) {
  return node && (chain == demangle_chain::declarations || node->kind == template_argument_list);
}

// Open-addressing slot of a node in a table of MASK + 1 slots. Nodes are
// pool entries, so their low address bits say little.
inline size_t demangle_node_slot(const demangle_node *node, size_t mask) {
  uint64_t key = uint64_t(reinterpret_cast<uintptr_t>(node)) >> 3;
  return size_t((key * 0x9e3779b97f4a7c15ULL) >> 32) & mask;
}

// A pack expansion looks up element i of its pack for each i, and each
// element may look up a parameter far along its template's arguments:
// walked from the first link every time, n elements would cost n squared
// steps. A chain is walked once instead, into an array, the first time a
// lookup goes past its first few links. Each chain is held once per print
// (found by its first node) and its links are charged to the print's
// budget when it is added, so the arrays hold at most the limit set at the
// start, the budget. Once a chain does not fit no other is added (a print
// past its budget fails anyway), and lookups walk.
class demangle_chain_index {
public:
  struct entry {
    const demangle_node *first;
    size_t offset; // of the first link in the array of links
    size_t length;
    demangle_chain chain;
  };

  demangle_chain_index() = default;
  ~demangle_chain_index();
  demangle_chain_index(const demangle_chain_index &) = delete;
  demangle_chain_index &operator=(const demangle_chain_index &) = delete;

  // At most LINKS links are held in all.
  void set_limit(uint64_t links) { link_limit = links; }
  const entry *find(const demangle_node *first, demangle_chain chain) const;
  // Walks the chain from FIRST into a new entry, valid until the next add;
  // null, with nothing kept of the chain, when the limit or memory does not
  // allow it, and for every add after that.
  const entry *add(demangle_node *first, demangle_chain chain);
  demangle_node *link(const entry &found, size_t index) const {
    return links[found.offset + index];
  }
  size_t links_held() const { return links_used; }

private:
  bool grow_slots();

  demangle_node **links = nullptr;
  size_t links_used = 0, links_capacity = 0;
  uint64_t link_limit = 0;
  bool full = false;
  entry *entries = nullptr;
  size_t entries_used = 0, entries_capacity = 0;
  // Each slot holds an entry's index plus 1, or 0; at most half are used.
  uint32_t *slots = nullptr;
  size_t slot_mask = 0;
};
