// A unit's function table: subprograms and entry points with their
// ranges, each with the table of the calls inlined into it, and their
// names, found on the DIE or through the DIEs it refers to.
#include "backtrace/dwarf-internal.h"
#include "backtrace/dwarf-range-memo.h"

#include <cstring>

namespace framewalk {
namespace {

// References followed for one name at most: a chain of specifications
// may loop.
constexpr int max_name_references = 16;

// Of ranges with the same start, the longer comes first, so [10, 50) precedes [10, 20).
// find_covering_range scans backwards from the last candidate and so meets the inner range first,
// and among equal ranges the greatest name. The names are not null here, because read_die keeps
// named functions only and the sentinel is appended after sorting.
int compare_function_ranges(const void *a, const void *b) {
  const auto *left = static_cast<const function_range *>(a);
  const auto *right = static_cast<const function_range *>(b);
  if (left->low != right->low)
    return left->low < right->low ? -1 : 1;
  if (left->high != right->high)
    return left->high > right->high ? -1 : 1;
  return std::strcmp(left->function->name, right->function->name);
}

bool is_linkage_name(uint64_t name) {
  return name == dw::at_linkage_name || name == dw::at_vendor_linkage_name;
}

// Type references are left out, so a chain of names ends at one.
bool is_reference(const attribute_value &value) {
  return value.kind == attr_kind::unit_reference || value.kind == attr_kind::info_reference ||
         value.kind == attr_kind::alternate_reference;
}

// What add_function_range needs, passed through the untyped target pointer of add_ranges.
struct function_target {
  growable_buffer *table;
  function_entry *function;
  range_budget *budget;
};

// The budget is charged before append_range drops an empty range or merges an adjoining one, so
// those cost one as well.
int add_function_range(backtrace_state *state, void *vtarget, uint64_t low, uint64_t high,
                       error_callback on_error, void *data) {
  auto *target = static_cast<function_target *>(vtarget);
  if (!target->budget->take(on_error, data))
    return 0;
  return append_range(state, target->table, low, high, target->function, &function_range::function,
                      on_error, data);
}

// One level of the DIE tree being walked.
struct walk_level {
  // The kept function whose children these are, or null.
  function_entry *owner;
  // Its table of inlined calls while it is read, and the range lists
  // added to that table.
  growable_buffer nested;
  // One memo for each table, since its records hold indexes into that table.
  range_list_memo nested_lists;
  // The level whose table takes inlined calls at this level: its own when
  // it has an owner, else its parent's (-1: the unit's table).
  ptrdiff_t inlined_level;
};

// Walks the DIEs of one unit in a single pass, with an explicit stack of levels instead of
// recursion. read_die adds a function's ranges to a table and opens a level for its children; the
// zero code after the children closes it, which finishes the owner's table of inlined calls. The
// unit's own table is finished last. Scratch memory belongs to this object, finished tables to the
// module.
class function_reading {
public:
  function_reading(backtrace_state *state, dwarf_module *module, dwarf_unit *unit,
                   error_callback on_error, void *data)
      : state_(state), module_(module), unit_(unit), on_error_(on_error), data_(data) {}
  // A run that fails midway leaves levels open, each with its own buffers. They go first, because
  // depth() and level() read the levels_ buffer.
  ~function_reading() {
    for (size_t i = 0; i < depth(); ++i) {
      drop(&level(i).nested);
      memo_release(state_, &level(i).nested_lists);
    }
    drop(&levels_);
    drop(&table_);
    memo_release(state_, &lists_);
  }
  function_reading(const function_reading &) = delete;
  function_reading &operator=(const function_reading &) = delete;

  int run();

private:
  size_t depth() const { return levels_.used / sizeof(walk_level); }
  // The reference points into the buffer that open_level grows, so it must not be held across that
  // call.
  walk_level &level(size_t i) { return reinterpret_cast<walk_level *>(levels_.base)[i]; }
  void drop(growable_buffer *buffer) { discard_buffer(state_, buffer, on_error_, data_); }
  // In a subprogram at level 0, a lexical block opens level 1 without an owner and inherits
  // inlined level 0. A call inlined in the block thus lands in the subprogram's table.
  growable_buffer *inlined_table() {
    const ptrdiff_t at = depth() ? level(depth() - 1).inlined_level : -1;
    return at < 0 ? &table_ : &level(size_t(at)).nested;
  }
  range_list_memo *inlined_lists() {
    const ptrdiff_t at = depth() ? level(depth() - 1).inlined_level : -1;
    return at < 0 ? &lists_ : &level(size_t(at)).nested_lists;
  }
  int add_function_ranges(const pc_range_attributes &ranges, function_entry *function,
                          growable_buffer *table, range_list_memo *lists);
  int open_level(function_entry *owner);
  int close_level();
  // Sorts TABLE behind its sentinel and keeps it; *COUNT gets its length.
  // LISTS are the range lists added to it, whose ranges go to their final
  // owners first.
  function_range *finish_table(growable_buffer *table, range_list_memo *lists, size_t *count);
  int read_die(dwarf_cursor *cursor, const abbreviation &abbrev);
  int function_name(const dwarf_unit &unit, const attribute_value &reference, const char **name);

  backtrace_state *state_;
  dwarf_module *module_;
  dwarf_unit *unit_;
  error_callback on_error_;
  void *data_;
  growable_buffer table_{};
  range_list_memo lists_{};
  // Initialized from module_ and unit_, so it must stay declared after them. The unit's table and
  // all nested tables draw on this one budget.
  range_budget budget_ = range_budget::for_bytes(*module_, unit_->die_length);
  growable_buffer levels_{};
  // Stays 0 unless the compile unit's DIE has a low pc; that DIE precedes the functions that use
  // the base.
  uint64_t base_ = 0;
};

function_range *function_reading::finish_table(growable_buffer *table, range_list_memo *lists,
                                               size_t *count) {
  auto *ranges = reinterpret_cast<function_range *>(table->base);
  // The records index the ranges in the order they were appended, so this must come before the
  // sort, which also compares the owners' names.
  memo_each(lists, [&](const range_list_record &list) {
    if (list.retargeted)
      for (size_t i = list.first; i < list.end; ++i)
        ranges[i].function = static_cast<function_entry *>(list.owner);
  });
  memo_clear(lists);
  *count = table->used / sizeof(function_range);
  // The count was taken before the sentinel is added and leaves it out. find_covering_range reads
  // the entry after the one it tests, so the last real range needs one behind it.
  if (!sort_and_end(state_, table, compare_function_ranges,
                    function_range{~uint64_t(0), ~uint64_t(0), nullptr}, on_error_, data_))
    return nullptr;
  return static_cast<function_range *>(keep_buffer(state_, module_, table, on_error_, data_));
}

// Called for each DIE with children, kept or not, so that every zero code has a level to close.
int function_reading::open_level(function_entry *owner) {
  // Read before the buffer grows: afterwards depth() counts the new level too, which is why an
  // owner's own index is depth() - 1 below.
  const ptrdiff_t parent_inlined = depth() ? level(depth() - 1).inlined_level : -1;
  auto *opened = static_cast<walk_level *>(
      buffer_grow(state_, sizeof(walk_level), on_error_, data_, &levels_));
  if (!opened)
    return 0;
  *opened = {owner, {}, {}, owner ? ptrdiff_t(depth() - 1) : parent_inlined};
  return 1;
}

int function_reading::close_level() {
  walk_level &closing = level(depth() - 1);
  int ok = 1;
  // A function without inlined calls keeps the null table and zero count that read_die gave it.
  if (closing.owner && closing.nested.used) {
    size_t count = 0;
    function_range *nested = finish_table(&closing.nested, &closing.nested_lists, &count);
    if (nested) {
      closing.owner->nested = nested;
      closing.owner->nested_count = count;
    } else {
      ok = 0;
    }
  }
  // Done after a failure too, so that the destructor does not meet this level again. CLOSING lies
  // in levels_ and must not be used once the level is popped.
  drop(&closing.nested);
  memo_release(state_, &closing.nested_lists);
  // Pops the level but keeps its bytes as spare room for the next one.
  levels_.used -= sizeof(walk_level);
  levels_.spare += sizeof(walk_level);
  return ok;
}

// The name of the DIE that REFERENCE points to, following its chain of
// specifications: its first linkage name, else the last plain name found.
int function_reading::function_name(const dwarf_unit &from, const attribute_value &reference,
                                    const char **name) {
  const dwarf_module *module = module_;
  const dwarf_unit *unit = &from;
  attribute_value ref = reference;
  struct place {
    const dwarf_module *module;
    uint64_t offset;
  } visited[max_name_references];
  const char *found = nullptr;
  for (int step = 0; step < max_name_references && is_reference(ref); ++step) {
    uint64_t offset = ref.number;
    // These count from the start of the unit's header: 0x2a in a unit at 0x100 means 0x12a. A sum
    // that wraps becomes the highest offset, which the range check below rejects.
    if (ref.kind == attr_kind::unit_reference) {
      offset += unit->start_offset;
      if (offset < ref.number)
        offset = ~uint64_t(0);
    } else {
      // The switch lasts for the rest of the chain: later references are resolved in the alternate
      // module. Without an alternate, the unit becomes null and the reference is reported as out
      // of range.
      if (ref.kind == attr_kind::alternate_reference)
        module = module->alternate;
      unit = module ? find_unit_by_offset(*module, offset) : nullptr;
    }
    if (!unit || offset < unit->die_offset || offset >= unit->end_offset) {
      plain_error(on_error_, data_, "abstract origin or specification out of range", 0);
      return 0;
    }
    // A place is a module and an offset, since the same offset in the alternate module is a
    // different DIE. A loop is no error; the name found so far stands.
    bool seen = false;
    for (int i = 0; i < step; ++i)
      seen |= visited[i].module == module && visited[i].offset == offset;
    if (seen)
      break;
    visited[step] = {module, offset};
    // Spans the section up to the unit's end, so that messages give section offsets and reads stop
    // at the unit.
    dwarf_cursor cursor =
        make_cursor(".debug_info", module->sections.data[debug_info], size_t(offset),
                    size_t(unit->end_offset), module->big_endian, on_error_, data_);
    const uint64_t code = read_uleb128(&cursor);
    if (cursor.underflow_reported)
      return 0;
    if (code == 0) {
      dwarf_error(&cursor, "invalid abstract origin or specification", 0);
      return 0;
    }
    const abbreviation *abbrev = lookup_abbrev(unit->abbrevs, code, on_error_, data_);
    if (!abbrev)
      return 0;
    // Its zero kind is attr_kind::none, which ends the chain when this DIE has no specification.
    attribute_value next{};
    const char *plain = nullptr;
    for (size_t i = 0; i < abbrev->count; ++i) {
      const attribute_spec &spec = abbrev->attributes[i];
      // Unneeded attributes are read as well, since that is what moves the cursor to the next one.
      attribute_value value{};
      if (!read_attribute(spec.form, spec.implicit_value, &cursor, *unit, *module, &value))
        return 0;
      const char *text = nullptr;
      if (is_linkage_name(spec.name) || spec.name == dw::at_name) {
        if (!resolve_string(module->sections, unit->dwarf64, module->big_endian,
                            unit->str_offsets_base, value, on_error_, data_, &text))
          return 0;
      }
      if (is_linkage_name(spec.name) && text) {
        *name = text;
        return 1;
      }
      if (spec.name == dw::at_name && text && !plain)
        plain = text;
      if (spec.name == dw::at_specification && is_reference(value))
        next = value;
    }
    if (plain)
      found = plain;
    ref = next;
  }
  // Finding no name is still a success; *NAME then keeps the caller's value.
  if (found)
    *name = found;
  return 1;
}

// A range list already in TABLE is not added again: of the functions that
// name it, the one a lookup would report among equal ranges (the greatest
// name) owns its ranges.
int function_reading::add_function_ranges(const pc_range_attributes &ranges,
                                          function_entry *function, growable_buffer *table,
                                          range_list_memo *lists) {
  range_list_key key{};
  range_list_record *list = nullptr;
  // Ranges that yield no key are added without a record, so LIST stays null for them.
  if (range_list_key_of(*module_, *unit_, base_, ranges, &key)) {
    bool added = false;
    list = memo_find_or_add(state_, lists, key, &added, on_error_, data_);
    if (!list)
      return 0;
    if (!added) {
      const auto *owner = static_cast<const function_entry *>(list->owner);
      // Only the record changes here; finish_table rewrites the ranges. If "a" adds a list and "b"
      // names it later, "b" ends up as the owner.
      if (std::strcmp(function->name, owner->name) > 0) {
        list->owner = function;
        list->retargeted = true;
      }
      return 1;
    }
  }
  // read_die makes a new FUNCTION for each DIE, so append_range cannot merge into a range before
  // this index, and [first, end) holds just this list's ranges.
  const size_t first = table->used / sizeof(function_range);
  function_target target{table, function, &budget_};
  if (!add_ranges(state_, *module_, *unit_, base_, ranges, add_function_range, &target, on_error_,
                  data_))
    return 0;
  if (list) {
    list->first = first;
    list->end = table->used / sizeof(function_range);
    list->owner = function;
  }
  return 1;
}

// Reads every attribute even of DIEs it has no use for, because there is no other way to reach the
// next DIE. A function is kept when it has both a name and ranges.
int function_reading::read_die(dwarf_cursor *cursor, const abbreviation &abbrev) {
  const bool is_function = abbrev.tag == dw::tag_subprogram ||
                           abbrev.tag == dw::tag_inlined_subroutine ||
                           abbrev.tag == dw::tag_entry_point;
  pc_range_attributes ranges{};
  const char *name = nullptr;
  bool has_linkage = false;
  const char *caller_file = nullptr;
  int caller_line = 0;
  for (size_t i = 0; i < abbrev.count; ++i) {
    const attribute_spec &spec = abbrev.attributes[i];
    attribute_value value{};
    if (!read_attribute(spec.form, spec.implicit_value, cursor, *unit_, *module_, &value))
      return 0;
    // The unit's own low pc is the base of its range lists.
    if (abbrev.tag == dw::tag_compile_unit && spec.name == dw::at_low_pc) {
      pc_range_attributes low{};
      low.note(spec.name, value);
      if (low.has_low_pc) {
        // An index has to be looked up in the address table first; otherwise the value is the
        // address itself.
        if (value.kind == attr_kind::address_index) {
          if (!resolve_address_index(module_->sections, unit_->addr_base, unit_->address_size,
                                     module_->big_endian, value.number, on_error_, data_, &base_))
            return 0;
        } else {
          base_ = value.number;
        }
      }
    }
    if (!is_function)
      continue;
    ranges.note(spec.name, value);
    switch (spec.name) {
    case dw::at_call_file:
      if (value.kind == attr_kind::unsigned_constant) {
        // line_file_name uses the index unchecked, so it is bounded here.
        if (value.number >= unit_->table->file_count) {
          dwarf_error(cursor, "invalid file number in DW_AT_call_file attribute", 0);
          return 0;
        }
        caller_file =
            line_file_name(state_, module_, *unit_, size_t(value.number), on_error_, data_);
        if (!caller_file)
          return 0;
      }
      break;
    case dw::at_call_line:
      if (value.kind == attr_kind::unsigned_constant)
        caller_line = int(value.number);
      break;
    case dw::at_linkage_name:
    case dw::at_vendor_linkage_name:
    case dw::at_name: {
      // A linkage name is final and a plain name does not replace an earlier name. With "f" and
      // "_Z1fv" on one DIE, "_Z1fv" wins in either order.
      if (has_linkage || (spec.name == dw::at_name && name))
        break;
      const char *text = nullptr;
      if (!resolve_string(module_->sections, unit_->dwarf64, module_->big_endian,
                          unit_->str_offsets_base, value, on_error_, data_, &text))
        return 0;
      if (text) {
        name = text;
        has_linkage = spec.name != dw::at_name;
      }
      break;
    }
    case dw::at_abstract_origin:
    case dw::at_specification:
      // A referenced name replaces a plain one found so far. has_linkage stays false, so a linkage
      // name later on this DIE still takes over.
      if (!has_linkage && is_reference(value)) {
        const char *referenced = nullptr;
        if (!function_name(*unit_, value, &referenced))
          return 0;
        if (referenced)
          name = referenced;
      }
      break;
    default:
      break;
    }
  }
  function_entry *kept = nullptr;
  if (is_function && name && ranges.any()) {
    kept = static_cast<function_entry *>(
        module_alloc(state_, module_, sizeof(function_entry), on_error_, data_));
    if (!kept)
      return 0;
    *kept = {name, caller_file, caller_line, nullptr, 0};
    // An inlined call goes into the table of the function around it, so its ranges must be added
    // before open_level makes its own level the top one. Subprograms and entry points go into the
    // unit's table at any depth.
    const bool inlined = abbrev.tag == dw::tag_inlined_subroutine;
    if (!add_function_ranges(ranges, kept, inlined ? inlined_table() : &table_,
                             inlined ? inlined_lists() : &lists_))
      return 0;
  }
  // Without a kept function the level has no owner, and calls inlined below it go to the table its
  // parent uses.
  if (abbrev.has_children)
    return open_level(kept);
  return 1;
}

int function_reading::run() {
  dwarf_cursor cursor = unit_cursor(*module_, *unit_, on_error_, data_);
  while (cursor.left > 0) {
    const uint64_t code = read_uleb128(&cursor);
    if (cursor.underflow_reported)
      return 0;
    // With no level open, a zero code ends the walk, and bytes after it are not read.
    if (code == 0) {
      if (depth() == 0)
        break;
      if (!close_level())
        return 0;
      continue;
    }
    const abbreviation *abbrev = lookup_abbrev(unit_->abbrevs, code, on_error_, data_);
    if (!abbrev || !read_die(&cursor, *abbrev))
      return 0;
  }
  // Levels left open by data that ends early still count.
  while (depth())
    if (!close_level())
      return 0;
  // A unit without functions still gets an array holding the sentinel, so null here means failure.
  size_t count = 0;
  function_range *functions = finish_table(&table_, &lists_, &count);
  if (!functions)
    return 0;
  // The count must be set before the pointer is published, because another thread may use both as
  // soon as it sees the pointer.
  unit_->function_count = count;
  store_shared(state_, &unit_->functions, functions);
  return 1;
}

} // namespace

// The unit's line table must have its files by now, since call file numbers are checked against
// it. On failure the unit's functions stay unset, and blocks already allocated remain with the
// module until it is released.
int read_function_table(backtrace_state *state, dwarf_module *module, dwarf_unit *unit,
                        error_callback on_error, void *data) {
  function_reading reading(state, module, unit, on_error, data);
  return reading.run();
}

} // namespace framewalk
