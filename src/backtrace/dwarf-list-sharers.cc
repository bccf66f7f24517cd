// Keeps, beside the unit map, the units that name a range list with its
// owner, and finds the one a lookup turns to when the owner's lines are
// unusable.
#include "backtrace/dwarf-list-sharers.h"

#include "backtrace/memory.h"

#include <algorithm>

namespace framewalk {
namespace {

struct list_naming {
  size_t list;
  dwarf_unit *unit;
};

template <class T> int order_of(const T &left, const T &right) {
  return left < right ? -1 : right < left ? 1 : 0;
}

// By list, then in the order a lookup tries the units: the owner first.
int compare_namings(const void *a, const void *b) {
  const auto *left = static_cast<const list_naming *>(a);
  const auto *right = static_cast<const list_naming *>(b);
  if (const int order = order_of(left->list, right->list))
    return order;
  if (left->unit == right->unit)
    return 0;
  return reported_over(*left->unit, *right->unit) ? -1 : 1;
}

// By owner, then (BY_LIST) by the units they lead to, one run per list,
// then by low; without BY_LIST the order lookups search.
template <bool by_list> int compare_shared_ranges(const void *a, const void *b) {
  const auto *left = static_cast<const shared_list_range *>(a);
  const auto *right = static_cast<const shared_list_range *>(b);
  if (const int order = order_of(left->owner->start_offset, right->owner->start_offset))
    return order;
  if (const int order = by_list ? order_of(left->first, right->first) : 0)
    return order;
  if (const int order = order_of(left->low, right->low))
    return order;
  return order_of(right->high, left->high);
}

// Joins the overlapping and touching ranges of each list, so that one
// list's ranges are apart and a search finds the one holding a pc.
// Returns the count left.
size_t join_list_ranges(shared_list_range *ranges, size_t count) {
  sort_records(ranges, count, sizeof *ranges, compare_shared_ranges<true>);
  size_t kept = 0;
  for (size_t i = 0; i < count; ++i) {
    shared_list_range *last = kept ? &ranges[kept - 1] : nullptr;
    if (last && last->owner == ranges[i].owner && last->first == ranges[i].first &&
        ranges[i].low <= last->high) {
      if (ranges[i].high > last->high)
        last->high = ranges[i].high;
      continue;
    }
    ranges[kept++] = ranges[i];
  }
  sort_records(ranges, kept, sizeof *ranges, compare_shared_ranges<false>);
  return kept;
}

// Gives each range of [BEGIN, END), one owner's, the highest end in its
// subtree of the implicit search tree; returns the highest of them all.
uint64_t set_subtree_highs(shared_list_range *ranges, size_t begin, size_t end) {
  if (begin >= end)
    return 0;
  const size_t middle = begin + (end - begin) / 2;
  const uint64_t high = std::max({ranges[middle].high, set_subtree_highs(ranges, begin, middle),
                                  set_subtree_highs(ranges, middle + 1, end)});
  ranges[middle].subtree_high = high;
  return high;
}

// Calls VISIT for each range of [BEGIN, END), one owner's, that holds PC:
// subtrees ending at or before the pc, and those starting after it, are
// passed over, so the cost grows with the ranges found, not the owner's.
template <class Visit>
void each_range_holding(const shared_list_range *ranges, size_t begin, size_t end, uint64_t pc,
                        Visit &visit) {
  while (begin < end) {
    const size_t middle = begin + (end - begin) / 2;
    const shared_list_range &range = ranges[middle];
    if (range.subtree_high <= pc)
      return;
    each_range_holding(ranges, begin, middle, pc, visit);
    if (range.low > pc)
      return;
    if (pc < range.high)
      visit(range);
    begin = middle + 1;
  }
}

// The first of the ranges whose owner comes at or after OWNER (AFTER:
// after it) in the order of the module's shared ranges.
size_t owner_bound(const dwarf_module &module, const dwarf_unit &owner, bool after) {
  size_t lo = 0;
  size_t hi = module.shared_range_count;
  while (lo < hi) {
    const size_t middle = lo + (hi - lo) / 2;
    const uint64_t offset = module.shared_ranges[middle].owner->start_offset;
    if (offset < owner.start_offset || (after && offset == owner.start_offset))
      lo = middle + 1;
    else
      hi = middle;
  }
  return lo;
}

} // namespace

bool reported_over(const dwarf_unit &later, const dwarf_unit &earlier) {
  // A unit without a line program has no place among the programs: any
  // unit that has one answers first.
  if (later.has_line_program != earlier.has_line_program)
    return later.has_line_program;
  if (later.has_line_program && later.line_offset != earlier.line_offset)
    return later.line_offset > earlier.line_offset;
  return later.start_offset > earlier.start_offset;
}

int note_list_naming(backtrace_state *state, list_namings *namings, range_list_record *list,
                     dwarf_unit *unit, error_callback on_error, void *data) {
  // A unit's DIEs are read together, so its namings of one list follow
  // one another.
  if (list->last_namer == unit)
    return 1;
  auto *naming = static_cast<list_naming *>(
      buffer_grow(state, sizeof(list_naming), on_error, data, &namings->entries));
  if (!naming)
    return 0;
  *naming = {list->id, unit};
  list->last_namer = unit;
  ++list->namers;
  return 1;
}

int keep_list_sharers(backtrace_state *state, dwarf_module *module, range_list_memo *lists,
                      const list_namings &namings, const unit_range *map, error_callback on_error,
                      void *data) {
  if (!lists->count)
    return 1;
  auto *by_id = static_cast<const range_list_record **>(
      block_alloc(state, lists->count * sizeof(range_list_record *), on_error, data));
  if (!by_id)
    return 0;
  size_t sharers = 0;
  size_t ranges = 0;
  memo_each(lists, [&](const range_list_record &list) {
    by_id[list.id] = &list;
    if (list.namers > 1 && list.end > list.first) {
      sharers += list.namers - 1;
      ranges += list.end - list.first;
    }
  });
  int ok = 1;
  if (sharers) {
    module->sharers = static_cast<dwarf_unit **>(
        module_alloc(state, module, sharers * sizeof(dwarf_unit *), on_error, data));
    module->shared_ranges = static_cast<shared_list_range *>(
        module_alloc(state, module, ranges * sizeof(shared_list_range), on_error, data));
    ok = module->sharers && module->shared_ranges;
  }
  if (ok && sharers) {
    auto *entries = reinterpret_cast<list_naming *>(namings.entries.base);
    const size_t count = namings.entries.used / sizeof(list_naming);
    sort_records(entries, count, sizeof(list_naming), compare_namings);
    size_t kept_sharers = 0;
    size_t kept_ranges = 0;
    for (size_t i = 0; i < count;) {
      const range_list_record &list = *by_id[entries[i].list];
      size_t run_end = i;
      while (run_end < count && entries[run_end].list == entries[i].list)
        ++run_end;
      if (list.namers > 1 && list.end > list.first) {
        auto *owner = static_cast<dwarf_unit *>(list.owner);
        const size_t first = kept_sharers;
        for (size_t k = i; k < run_end; ++k)
          if (entries[k].unit != owner)
            module->sharers[kept_sharers++] = entries[k].unit;
        for (size_t r = list.first; r < list.end; ++r)
          module->shared_ranges[kept_ranges++] = {
              .low = map[r].low,
              .high = map[r].high,
              .owner = owner,
              .first = first,
              .count = kept_sharers - first,
              .subtree_high = map[r].high,
          };
      }
      i = run_end;
    }
    module->sharer_count = kept_sharers;
    module->shared_range_count = join_list_ranges(module->shared_ranges, kept_ranges);
    for (size_t begin = 0, end; begin < module->shared_range_count; begin = end) {
      end = begin + 1;
      while (end < module->shared_range_count &&
             module->shared_ranges[end].owner == module->shared_ranges[begin].owner)
        ++end;
      set_subtree_highs(module->shared_ranges, begin, end);
    }
  }
  block_free(state, by_id, lists->count * sizeof(range_list_record *), on_error, data);
  return ok;
}

void release_list_namings(backtrace_state *state, list_namings *namings) {
  discard_buffer(state, &namings->entries, nullptr, nullptr);
}

dwarf_unit *usable_sharer(backtrace_state *state, const dwarf_module &module,
                          const dwarf_unit &owner, uint64_t pc) {
  // The lists of one owner may nest, overlap or repeat one another: the
  // units of all those holding the pc are tried together, in lookup order.
  dwarf_unit *best = nullptr;
  auto consider = [&](const shared_list_range &range) {
    // Each list's units are in lookup order: once one comes after the best
    // so far, so do the rest.
    for (size_t i = range.first; i < range.first + range.count; ++i) {
      dwarf_unit *unit = module.sharers[i];
      if (best && !reported_over(*unit, *best))
        return;
      if (load_shared(state, &unit->lines) != unusable_lines) {
        best = unit;
        return;
      }
    }
  };
  each_range_holding(module.shared_ranges, owner_bound(module, owner, false),
                     owner_bound(module, owner, true), pc, consider);
  return best;
}

} // namespace framewalk
