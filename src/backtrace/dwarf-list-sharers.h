// The units that name one range list. The unit map keeps the list's ranges
// once, for the unit a lookup tries first among those units; each of those
// ranges leads to the others, so that a lookup still reaches each of them
// when the units before it have no usable lines.
#pragma once

#include "backtrace/dwarf-internal.h"
#include "backtrace/dwarf-range-memo.h"

namespace framewalk {

// Whether a lookup tries LATER before EARLIER where both cover a pc with
// the same range: it tries the unit whose line program comes later, and of
// those the later unit; units without a line program come after all
// others.
bool reported_over(const dwarf_unit &later, const dwarf_unit &earlier);

// The units that named each list of one unit map being built.
struct list_namings {
  growable_buffer entries;
};

// Notes that UNIT named LIST (once, however many of its DIEs do). Returns
// 0 when memory runs out.
int note_list_naming(backtrace_state *state, list_namings *namings, range_list_record *list,
                     dwarf_unit *unit, error_callback on_error, void *data);

// Gives each range of MAP (before sorting) from a list of LISTS that
// several units named the units other than its owner, in the order a
// lookup tries them, kept as MODULE's sharers. Returns 0 when memory runs
// out.
int keep_list_sharers(backtrace_state *state, dwarf_module *module, range_list_memo *lists,
                      const list_namings &namings, unit_range *map, error_callback on_error,
                      void *data);

void release_list_namings(backtrace_state *state, list_namings *namings);

} // namespace framewalk
