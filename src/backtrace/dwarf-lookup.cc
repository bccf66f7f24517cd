// Looking a pc up: the module and unit that cover it, the unit's line row
// and function, and the calls inlined at the pc, innermost first.
#include "backtrace/dwarf-internal.h"
#include "backtrace/dwarf-list-sharers.h"
#include "backtrace/dwarf-range-tree.h"
#include "backtrace/memory.h"

namespace framewalk {
namespace {

// Inlined levels kept on the stack; deeper chains use the allocator.
constexpr size_t local_chain = 32;

ptrdiff_t find_line_entry(const line_entry *lines, size_t count, uintptr_t pc) {
  size_t lo = 0;
  size_t hi = count;
  while (lo < hi) {
    const size_t middle = lo + (hi - lo) / 2;
    if (pc < lines[middle].pc)
      hi = middle;
    else if (pc >= lines[middle + 1].pc)
      lo = middle + 1;
    else
      return ptrdiff_t(middle);
  }
  return -1;
}

bool usable(backtrace_state *state, dwarf_unit *unit) {
  return load_shared(state, &unit->lines) != unusable_lines;
}

// The unit that answers for PC, or null when no range of the map holds it.
// What answers depends only on the units whose ranges, their own or lists
// named with others, hold the pc, taken in one order: the range starting
// last first, then the one ending first, and among equal ranges the unit
// whose line program comes later, then the later unit (units without a
// line program after those with one). The first whose lines are not known
// to be unusable answers; when there is none, the innermost answers
// without lines.
dwarf_unit *answering_unit(backtrace_state *state, const dwarf_module &module, uintptr_t pc) {
  dwarf_unit *innermost = nullptr;
  dwarf_unit *best = nullptr;
  const unit_range *best_range = nullptr;
  auto visit = [&](const unit_range &range) {
    if (!innermost)
      innermost = range.unit;
    // The ranges come in that order, so a range unequal to the best's
    // comes after every unit holding the pc with the best's range.
    if (best && (range.low != best_range->low || range.high != best_range->high))
      return true;
    auto take = [&](dwarf_unit *unit) {
      best = unit;
      best_range = &range;
    };
    if (usable(state, range.unit)) {
      if (!best || reported_over(*range.unit, *best))
        take(range.unit);
      // The list's other units come after its owner.
      return false;
    }
    for (size_t i = 0; i < range.sharers_count; ++i) {
      dwarf_unit *unit = module.sharers[range.sharers_first + i];
      if (best && !reported_over(*unit, *best))
        break;
      if (usable(state, unit)) {
        take(unit);
        break;
      }
    }
    return false;
  };
  visit_ranges_holding(module.ranges, 0, module.range_count, pc, visit);
  return best ? best : innermost;
}

// The innermost inlined function of FUNCTION's table that holds PC.
const function_entry *inlined_at(const function_entry *function, uintptr_t pc) {
  if (!function->nested_count)
    return nullptr;
  const ptrdiff_t at = find_covering_range(function->nested, function->nested_count, pc);
  return at < 0 ? nullptr : function->nested[at].function;
}

} // namespace

int report_inlined_frames(backtrace_state *state, uintptr_t pc, const function_entry *function,
                          frame_callback on_frame, void *data, const char **filename, int *lineno) {
  // The chain of inlined calls at the pc, outermost first; reported from
  // its inner end, without recursion as deep as the input nests.
  size_t depth = 0;
  for (const function_entry *f = inlined_at(function, pc); f; f = inlined_at(f, pc))
    ++depth;
  if (depth == 0)
    return 0;
  const function_entry *local[local_chain];
  const function_entry **chain = local;
  if (depth > local_chain) {
    chain = static_cast<const function_entry **>(
        block_alloc(state, depth * sizeof *chain, nullptr, nullptr));
    // Without memory the inner frames are left out, never misreported.
    if (!chain)
      return 0;
  }
  size_t i = 0;
  for (const function_entry *f = inlined_at(function, pc); f; f = inlined_at(f, pc))
    chain[i++] = f;
  int result = 0;
  while (i-- > 0) {
    result = on_frame(data, pc, *filename, *lineno, chain[i]->name);
    if (result)
      break;
    *filename = chain[i]->caller_filename;
    *lineno = chain[i]->caller_lineno;
  }
  if (chain != local)
    block_free(state, chain, depth * sizeof *chain, nullptr, nullptr);
  return result;
}

int lookup_pc_in_module(backtrace_state *state, dwarf_module *module, uintptr_t pc,
                        frame_callback on_frame, error_callback on_error, void *data, int *found) {
  *found = 1;
  for (;;) {
    if (pc == ~uintptr_t(0)) {
      *found = 0;
      return 0;
    }
    dwarf_unit *unit = answering_unit(state, *module, pc);
    if (!unit) {
      *found = 0;
      return 0;
    }
    line_entry *lines = load_shared(state, &unit->lines);
    if (!lines) {
      if (!read_unit_lines(state, module, unit, on_error, data))
        continue;
      lines = load_shared(state, &unit->lines);
    }
    if (lines == unusable_lines)
      return on_frame(data, pc, nullptr, 0, nullptr);

    const ptrdiff_t row = find_line_entry(lines, unit->line_count, pc);
    if (row < 0)
      return on_frame(data, pc, unit_absolute_filename(state, module, unit, on_error, data), 0,
                      nullptr);
    const char *filename = line_file_name(state, module, *unit, lines[row].file, on_error, data);
    int lineno = lines[row].lineno;
    if (unit->function_count == 0)
      return on_frame(data, pc, filename, lineno, nullptr);
    const ptrdiff_t function = find_covering_range(unit->functions, unit->function_count, pc);
    if (function < 0)
      return on_frame(data, pc, filename, lineno, nullptr);
    const function_entry *entry = unit->functions[function].function;
    if (const int result =
            report_inlined_frames(state, pc, entry, on_frame, data, &filename, &lineno))
      return result;
    return on_frame(data, pc, filename, lineno, entry->name);
  }
}

int lookup_lines(backtrace_state *state, uintptr_t pc, frame_callback on_frame,
                 error_callback on_error, void *data) {
  auto *module = load_shared(state, reinterpret_cast<dwarf_module **>(&state->lines_resolver_data));
  for (; module; module = load_shared(state, &module->next)) {
    int found = 0;
    const int result = lookup_pc_in_module(state, module, pc, on_frame, on_error, data, &found);
    if (result != 0 || found)
      return result;
  }
  return on_frame(data, pc, nullptr, 0, nullptr);
}

} // namespace framewalk
