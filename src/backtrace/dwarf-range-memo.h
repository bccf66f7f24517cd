// The range lists already added to one table of address ranges. Many DIEs
// may name one list: a table keeps its ranges once, and the DIEs after the
// first only decide who owns them.
#pragma once

#include "backtrace/dwarf-internal.h"

namespace framewalk {

// Everything a range list's contents depend on: where the list lies (its
// section and its offset there, however the DIE names it), the base
// address, and the fields of its unit that reading the list uses (the
// address size and the base of address indexes), so that units may share
// one record.
struct range_list_key {
  uint64_t offset;
  uint64_t base;
  uint64_t addr_base;
  bool rnglists;
  int address_size;
  bool operator==(const range_list_key &) const = default;
};

// The key of the list that ATTRIBUTES of a DIE of UNIT name; false when the
// DIE's ranges are not a list (a low and high pc, or no ranges at all), or
// when the list cannot be found (reading the ranges then says why).
bool range_list_key_of(const dwarf_module &module, const dwarf_unit &unit, uint64_t base,
                       const pc_range_attributes &attributes, range_list_key *key);

// One list added to a table: the ranges it gave, as indexes [FIRST, END) of
// the table's records, and their owner, which a later DIE may take over.
// ID numbers the records of one generation from 0 in the order they were
// added; NAMERS counts the owners that named the list, LAST_NAMER being
// the latest (a table that cares about them notes each one).
struct range_list_record {
  range_list_key key;
  size_t first;
  size_t end;
  void *owner;
  bool retargeted;
  unsigned generation;
  size_t id;
  const void *last_namer;
  size_t namers;
};

// An open-addressing set of records. Emptying it starts a new generation,
// so that one set serves many tables at no cost per table.
struct range_list_memo {
  range_list_record *slots;
  size_t capacity;
  size_t count;
  unsigned generation;
};

// The record of KEY, and *ADDED true when it was not there (its fields
// other than the key are then to be filled). Null when memory runs out.
range_list_record *memo_find_or_add(backtrace_state *state, range_list_memo *memo,
                                    const range_list_key &key, bool *added, error_callback on_error,
                                    void *data);

// Forgets every record, keeping the memory.
void memo_clear(range_list_memo *memo);

// Calls VISIT(record) for every record of the current generation.
template <class Visit> void memo_each(range_list_memo *memo, Visit visit) {
  if (!memo->count)
    return;
  for (size_t i = 0; i < memo->capacity; ++i)
    if (memo->slots[i].generation == memo->generation)
      visit(memo->slots[i]);
}

void memo_release(backtrace_state *state, range_list_memo *memo);

} // namespace framewalk
