// Abbreviation tables shared by the units that name one offset: link-time
// optimised output points hundreds of units at one large table, and each
// must not cost a copy of its own. Units that point at different entries of
// one table see views of one copy of it.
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

// Legitimate tables do not overlap, so reading each once, and a sorted copy
// of each, stays far below this many passes over the section.
constexpr uint64_t budget_passes = 4;
constexpr uint64_t budget_slack = 4096;

void note_message(void *data, const char *, int) {
  *static_cast<bool *>(data) = true;
}

// The first entry from which TABLE is sorted by code, strictly rising.
size_t sorted_from(const abbreviation_table &table) {
  size_t from = table.count ? table.count - 1 : 0;
  while (from > 0 && table.entries[from - 1].code < table.entries[from].code)
    --from;
  return from;
}

// Reads the tables in the order of their offsets, each new one from where
// the last one ended, so that the section is read at most once. A slot at
// an entry of the last table read, which is sorted from there, gets a view
// of it. Tables that need a message or sorting are left to their first use.
void read_in_offset_order(backtrace_state *state, dwarf_module *module,
                          shared_abbreviations *shared) {
  const uint64_t size = module->sections.size[debug_abbrev];
  abbreviation_table run{};
  uint64_t *offsets = nullptr;
  size_t offset_count = 0;
  size_t run_sorted_from = 0;
  uint64_t run_end = 0;
  size_t at = 0;
  auto forget_run = [&] {
    if (offsets)
      block_free(state, offsets, offset_count * sizeof(uint64_t), nullptr, nullptr);
    offsets = nullptr;
    offset_count = 0;
  };
  for (size_t i = 0; i < shared->count; ++i) {
    abbreviation_slot &slot = shared->slots[i];
    if (slot.offset >= size)
      break;
    if (slot.offset < run_end) {
      while (at < offset_count && offsets[at] < slot.offset)
        ++at;
      if (at < offset_count && offsets[at] == slot.offset && at >= run_sorted_from) {
        slot.table = {run.entries + at, run.count - at};
        slot.read = true;
      }
      continue;
    }
    forget_run();
    bool reported = false;
    uint64_t end = size;
    abbreviation_table table{};
    uint64_t *fresh_offsets = nullptr;
    // Messages, even of memory running out, wait for the table's first
    // use, so that they come in the order of the units.
    if (!read_abbreviations_in_order(state, module, slot.offset, note_message, &reported, &table,
                                     &end, &fresh_offsets)) {
      if (fresh_offsets)
        block_free(state, fresh_offsets, table.count * sizeof(uint64_t), nullptr, nullptr);
      run_end = size;
      continue;
    }
    run_end = end;
    if (reported) {
      if (fresh_offsets)
        block_free(state, fresh_offsets, table.count * sizeof(uint64_t), nullptr, nullptr);
      continue;
    }
    run = table;
    offsets = fresh_offsets;
    offset_count = table.count;
    run_sorted_from = sorted_from(table);
    at = 0;
    if (run_sorted_from == 0) {
      slot.table = table;
      slot.read = true;
    }
  }
  forget_run();
}

} // namespace

int collect_abbreviation_offsets(backtrace_state *state, dwarf_module *module,
                                 dwarf_unit *const *units, size_t count, error_callback on_error,
                                 void *data, shared_abbreviations *shared) {
  *shared = {};
  shared->byte_budget = budget_passes * module->sections.size[debug_abbrev] + budget_slack;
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
  shared->slots = slots;
  shared->count = distinct;
  shared->capacity = count;
  read_in_offset_order(state, module, shared);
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
  abbreviation_slot *slot =
      lo < shared->count && shared->slots[lo].offset == offset ? &shared->slots[lo] : nullptr;
  if (slot && slot->read) {
    *table = slot->table;
    return 1;
  }
  // Tables read here may overlap others; crafted ones could otherwise make
  // every unit read the rest of a large section.
  if (shared->bytes_read > shared->byte_budget) {
    plain_error(on_error, data, "abbreviation tables overlap beyond their section", 0);
    return 0;
  }
  abbreviation_table read{};
  uint64_t end = 0;
  const int ok = read_abbreviations(state, module, offset, on_error, data, &read, &end);
  shared->bytes_read += end > offset ? end - offset : 0;
  if (!ok)
    return 0;
  if (slot) {
    slot->table = read;
    slot->read = true;
  }
  *table = read;
  return 1;
}

void release_shared_abbreviations(backtrace_state *state, shared_abbreviations *shared) {
  if (shared->slots)
    block_free(state, shared->slots, shared->capacity * sizeof(abbreviation_slot), nullptr,
               nullptr);
  *shared = {};
}

} // namespace framewalk
