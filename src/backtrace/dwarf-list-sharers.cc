// Keeps, for the unit map's ranges of a range list that several units
// name, the units other than the list's owner, in the order a lookup tries
// them.
#include "backtrace/dwarf-list-sharers.h"

#include "backtrace/memory.h"

namespace framewalk {
namespace {

struct list_naming {
  size_t list;
  dwarf_unit *unit;
};

// By list, then in the order a lookup tries the units: the owner first.
int compare_namings(const void *a, const void *b) {
  const auto *left = static_cast<const list_naming *>(a);
  const auto *right = static_cast<const list_naming *>(b);
  if (left->list != right->list)
    return left->list < right->list ? -1 : 1;
  if (left->unit == right->unit)
    return 0;
  return reported_over(*left->unit, *right->unit) ? -1 : 1;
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
                      const list_namings &namings, unit_range *map, error_callback on_error,
                      void *data) {
  if (!lists->count)
    return 1;
  auto *by_id = static_cast<const range_list_record **>(
      block_alloc(state, lists->count * sizeof(range_list_record *), on_error, data));
  if (!by_id)
    return 0;
  size_t sharers = 0;
  memo_each(lists, [&](const range_list_record &list) {
    by_id[list.id] = &list;
    if (list.namers > 1 && list.end > list.first)
      sharers += list.namers - 1;
  });
  int ok = 1;
  if (sharers) {
    module->sharers = static_cast<dwarf_unit **>(
        module_alloc(state, module, sharers * sizeof(dwarf_unit *), on_error, data));
    ok = module->sharers != nullptr;
  }
  if (ok && sharers) {
    auto *entries = reinterpret_cast<list_naming *>(namings.entries.base);
    const size_t count = namings.entries.used / sizeof(list_naming);
    sort_records(entries, count, sizeof(list_naming), compare_namings);
    size_t kept = 0;
    for (size_t i = 0; i < count;) {
      const range_list_record &list = *by_id[entries[i].list];
      size_t run_end = i;
      while (run_end < count && entries[run_end].list == entries[i].list)
        ++run_end;
      if (list.namers > 1 && list.end > list.first) {
        const size_t first = kept;
        for (size_t k = i; k < run_end; ++k)
          if (entries[k].unit != list.owner)
            module->sharers[kept++] = entries[k].unit;
        for (size_t r = list.first; r < list.end; ++r) {
          map[r].sharers_first = first;
          map[r].sharers_count = kept - first;
        }
      }
      i = run_end;
    }
    module->sharer_count = kept;
  }
  block_free(state, by_id, lists->count * sizeof(range_list_record *), on_error, data);
  return ok;
}

void release_list_namings(backtrace_state *state, list_namings *namings) {
  discard_buffer(state, &namings->entries, nullptr, nullptr);
}

} // namespace framewalk
