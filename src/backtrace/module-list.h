// Per-file records (symbol tables, debug information) kept in one list per
// state, in the order the files were read.
#pragma once

#include "backtrace/state.h"

namespace framewalk {

// Links NODE (whose next is null) at the end of the list at *HEAD. In a
// multi-threaded state the end is found with atomic loads and the node is
// linked with a compare-and-swap, retried when another thread got there
// first; readers may walk the list meanwhile.
template <class Node> void append_to_list(const backtrace_state *state, Node **head, Node *node) {
  if (!state->multi_threaded) {
    Node **link = head;
    while (*link)
      link = &(*link)->next;
    *link = node;
    return;
  }
  Node **link = head;
  for (;;) {
    Node *next = __atomic_load_n(link, __ATOMIC_ACQUIRE);
    if (next) {
      link = &next->next;
      continue;
    }
    Node *expected = nullptr;
    if (__atomic_compare_exchange_n(link, &expected, node, false, __ATOMIC_RELEASE,
                                    __ATOMIC_RELAXED))
      return;
  }
}

} // namespace framewalk
