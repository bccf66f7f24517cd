// Abbreviation tables shared by the units that name one offset: link-time
// optimised output points hundreds of units at one large table, and each
// must not cost a copy of its own.
#include "backtrace/dwarf-internal.h"
#include "backtrace/memory.h"
#include "backtrace/sort-records.h"

namespace framewalk {
namespace {

int compare_slots(const void *a, const void *b) {
  const uint64_t left = static_cast<const abbreviation_slot *>(a)->offset;
  const uint64_t right = static_cast<const abbreviation_slot *>(b)->offset;
  return left < right ? -1 : left > right;
}

} // namespace

int collect_abbreviation_offsets(backtrace_state *state, dwarf_unit *const *units, size_t count,
                                 error_callback on_error, void *data,
                                 shared_abbreviations *shared) {
  *shared = {};
  if (count == 0)
    return 1;
  auto *slots = static_cast<abbreviation_slot *>(
      block_alloc(state, count * sizeof(abbreviation_slot), on_error, data));
  if (!slots)
    return 0;
  for (size_t i = 0; i < count; ++i)
    slots[i] = {units[i]->abbrev_offset, {nullptr, 0}, false};
  sort_records(slots, count, sizeof *slots, compare_slots);
  size_t distinct = 0;
  for (size_t i = 0; i < count; ++i)
    if (distinct == 0 || slots[distinct - 1].offset != slots[i].offset)
      slots[distinct++] = slots[i];
  *shared = {slots, distinct, count};
  return 1;
}

int shared_abbreviation_table(backtrace_state *state, dwarf_module *module,
                              shared_abbreviations *shared, uint64_t offset,
                              error_callback on_error, void *data, abbreviation_table *table) {
  size_t lo = 0;
  size_t hi = shared->count;
  while (lo < hi) {
    const size_t middle = lo + (hi - lo) / 2;
    if (shared->slots[middle].offset < offset)
      lo = middle + 1;
    else
      hi = middle;
  }
  if (lo == shared->count || shared->slots[lo].offset != offset)
    return read_abbreviations(state, module, offset, on_error, data, table);
  abbreviation_slot &slot = shared->slots[lo];
  if (!slot.read) {
    if (!read_abbreviations(state, module, offset, on_error, data, &slot.table))
      return 0;
    slot.read = true;
  }
  *table = slot.table;
  return 1;
}

void release_shared_abbreviations(backtrace_state *state, shared_abbreviations *shared) {
  if (shared->slots)
    block_free(state, shared->slots, shared->capacity * sizeof(abbreviation_slot), nullptr,
               nullptr);
  *shared = {};
}

} // namespace framewalk
