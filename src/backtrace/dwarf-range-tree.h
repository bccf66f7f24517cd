// A sorted array of address ranges searched as an implicit tree: each
// middle record is the root of those on either side, and knows the highest
// end in its subtree, so that a search finds every range holding a pc
// however they nest, overlap or repeat, at a cost that grows with the
// ranges found rather than with the array.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace framewalk {

// Gives each record of [BEGIN, END) (sorted by low, each with low, high
// and subtree_high) the highest end in its subtree; returns the highest of
// them all.
template <class Range> uint64_t set_subtree_highs(Range *ranges, size_t begin, size_t end) {
  if (begin >= end)
    return 0;
  const size_t middle = begin + (end - begin) / 2;
  const uint64_t high = std::max({ranges[middle].high, set_subtree_highs(ranges, begin, middle),
                                  set_subtree_highs(ranges, middle + 1, end)});
  ranges[middle].subtree_high = high;
  return high;
}

// Calls VISIT(range) for each record of [BEGIN, END), as set_subtree_highs
// left them, that holds PC, from the last in the array's order to the
// first, until VISIT returns true; returns whether it did. Subtrees ending
// at or before the pc, and those starting after it, are passed over.
template <class Range, class Visit>
bool visit_ranges_holding(const Range *ranges, size_t begin, size_t end, uint64_t pc,
                          Visit &visit) {
  while (begin < end) {
    const size_t middle = begin + (end - begin) / 2;
    const Range &range = ranges[middle];
    if (range.subtree_high <= pc)
      return false;
    if (range.low <= pc) {
      if (visit_ranges_holding(ranges, middle + 1, end, pc, visit))
        return true;
      if (pc < range.high && visit(range))
        return true;
    }
    end = middle;
  }
  return false;
}

} // namespace framewalk
