// Looking a pc up: the module and unit that cover it, the unit's line row
// and function, and the calls inlined at the pc, innermost first.
#include "backtrace/dwarf-internal.h"
#include "backtrace/dwarf-list-sharers.h"
#include "backtrace/dwarf-range-tree.h"
#include "backtrace/memory.h"

#include <algorithm>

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

// A list's units after its owner that a lookup has still to try, from NEXT
// to END.
struct pending_sharers {
  dwarf_unit *const *next;
  dwarf_unit *const *end;
};

// Orders the pending lists as a heap whose top holds the unit tried next.
bool tried_after(const pending_sharers &left, const pending_sharers &right) {
  return reported_over(**right.next, **left.next);
}

// Lists kept without memory of their own; rarely do more share one range.
constexpr size_t local_pending = 16;

// Tries the units whose ranges, their own or lists named with others, hold
// one pc, in one order: the range starting last first, then the one ending
// first, and among equal ranges the unit whose line program comes later,
// then the later unit (units without a line program after those with one).
// Each is tried once, its lines read when it comes to it, until one has
// usable lines; when none has, the pc gets no lines. The ranges arrive in
// that order, equal ones together and their owners in order; the other
// units of an owner's list may come after the owners of equal ranges still
// to arrive, so they wait in a heap until the next owner comes after them
// or the equal ranges end.
class holder_trial {
public:
  holder_trial(backtrace_state *state, dwarf_module *module, error_callback on_error, void *data)
      : state_(state), module_(module), on_error_(on_error), data_(data) {}
  ~holder_trial() {
    if (pending_ != local_)
      block_free(state_, pending_, capacity_ * sizeof *pending_, on_error_, data_);
  }
  holder_trial(const holder_trial &) = delete;
  holder_trial &operator=(const holder_trial &) = delete;

  // Takes the next range holding the pc; returns true once the trial is
  // over.
  bool visit(const unit_range &range) {
    held_ = true;
    if (range.low != low_ || range.high != high_) {
      if (try_pending(nullptr))
        return true;
      low_ = range.low;
      high_ = range.high;
    }
    if (try_pending(range.unit) || try_unit(range.unit))
      return true;
    if (range.sharers_count) {
      dwarf_unit *const *first = module_->sharers + range.sharers_first;
      // Without memory for the list the pc gets no lines, rather than
      // those of a unit tried out of turn.
      if (!add_pending({first, first + range.sharers_count}))
        return out_of_memory_ = true;
    }
    return false;
  }

  // Once the ranges are over: the unit that answers, or null when none
  // has usable lines (or memory ran out before one was found).
  dwarf_unit *finish() {
    if (!answer_ && !out_of_memory_)
      try_pending(nullptr);
    return answer_;
  }

  // Whether any range held the pc.
  bool held() const { return held_; }

private:
  bool try_unit(dwarf_unit *unit) {
    line_entry *lines = load_shared(state_, &unit->lines);
    if (!lines) {
      if (!read_unit_lines(state_, module_, unit, on_error_, data_))
        return false;
      lines = load_shared(state_, &unit->lines);
    }
    if (lines == unusable_lines)
      return false;
    answer_ = unit;
    return true;
  }

  // Tries the waiting units a lookup tries before NEXT, or all of them
  // when it is null.
  bool try_pending(const dwarf_unit *next) {
    while (count_) {
      dwarf_unit *unit = *pending_[0].next;
      if (next && !reported_over(*unit, *next))
        return false;
      std::pop_heap(pending_, pending_ + count_, tried_after);
      pending_sharers &top = pending_[count_ - 1];
      if (++top.next == top.end)
        --count_;
      else
        std::push_heap(pending_, pending_ + count_, tried_after);
      if (try_unit(unit))
        return true;
    }
    return false;
  }

  bool add_pending(const pending_sharers &list) {
    if (count_ == capacity_) {
      auto *grown = static_cast<pending_sharers *>(
          block_alloc(state_, 2 * capacity_ * sizeof *pending_, on_error_, data_));
      if (!grown)
        return false;
      std::copy(pending_, pending_ + count_, grown);
      if (pending_ != local_)
        block_free(state_, pending_, capacity_ * sizeof *pending_, on_error_, data_);
      pending_ = grown;
      capacity_ *= 2;
    }
    pending_[count_++] = list;
    std::push_heap(pending_, pending_ + count_, tried_after);
    return true;
  }

  backtrace_state *state_;
  dwarf_module *module_;
  error_callback on_error_;
  void *data_;
  bool held_ = false;
  bool out_of_memory_ = false;
  dwarf_unit *answer_ = nullptr;
  // The bounds of the equal ranges being tried.
  uint64_t low_ = 0;
  uint64_t high_ = 0;
  pending_sharers local_[local_pending];
  pending_sharers *pending_ = local_;
  size_t capacity_ = local_pending;
  size_t count_ = 0;
};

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
  *found = 0;
  if (pc == ~uintptr_t(0))
    return 0;
  holder_trial trial(state, module, on_error, data);
  auto visit = [&](const unit_range &range) { return trial.visit(range); };
  visit_ranges_holding(module->ranges, 0, module->range_count, pc, visit);
  dwarf_unit *unit = trial.finish();
  if (!trial.held())
    return 0;
  *found = 1;
  if (!unit)
    return on_frame(data, pc, nullptr, 0, nullptr);
  line_entry *lines = load_shared(state, &unit->lines);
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
