// Reading one file's debug information: unit headers, the address ranges
// each unit covers, and the sorted unit address map.
#include "backtrace/dwarf-internal.h"
#include "backtrace/dwarf-list-sharers.h"
#include "backtrace/dwarf-range-memo.h"
#include "backtrace/dwarf-range-tree.h"
#include "backtrace/memory.h"
#include "backtrace/module-list.h"

#include <cerrno>
#include <cstring>

namespace framewalk {

void *module_alloc(backtrace_state *state, dwarf_module *module, size_t size,
                   error_callback on_error, void *data) {
  if (size > SIZE_MAX - sizeof(owned_block)) {
    plain_error(on_error, data, "mmap", ENOMEM);
    return nullptr;
  }
  auto *block =
      static_cast<owned_block *>(block_alloc(state, size + sizeof(owned_block), on_error, data));
  if (!block)
    return nullptr;
  block->size = size + sizeof(owned_block);
  // Tables of one module may be read by two threads at once.
  if (state->multi_threaded) {
    owned_block *head = __atomic_load_n(&module->owned, __ATOMIC_RELAXED);
    do
      block->next = head;
    while (!__atomic_compare_exchange_n(&module->owned, &head, block, true, __ATOMIC_RELEASE,
                                        __ATOMIC_RELAXED));
  } else {
    block->next = module->owned;
    module->owned = block;
  }
  return block + 1;
}

void *keep_buffer(backtrace_state *state, dwarf_module *module, growable_buffer *buffer,
                  error_callback on_error, void *data) {
  void *kept = module_alloc(state, module, buffer->used, on_error, data);
  if (kept && buffer->used)
    std::memcpy(kept, buffer->base, buffer->used);
  buffer->spare += buffer->used;
  buffer->used = 0;
  return kept;
}

void release_module(backtrace_state *state, dwarf_module *module) {
  release_joined_paths(state, module);
  owned_block *block = module->owned;
  while (block) {
    owned_block *next = block->next;
    block_free(state, block, block->size, nullptr, nullptr);
    block = next;
  }
  block_free(state, module, sizeof *module, nullptr, nullptr);
}

void release_dwarf_modules(backtrace_state *state) {
  auto *module = static_cast<dwarf_module *>(state->lines_resolver_data);
  while (module) {
    dwarf_module *next = module->next;
    release_module(state, module);
    module = next;
  }
  state->lines_resolver_data = nullptr;
}

dwarf_cursor unit_cursor(const dwarf_module &module, const dwarf_unit &unit,
                         error_callback on_error, void *data) {
  return make_cursor(".debug_info", module.sections.data[debug_info], size_t(unit.die_offset),
                     size_t(unit.end_offset), module.big_endian, on_error, data);
}

dwarf_unit *find_unit_by_offset(const dwarf_module &module, uint64_t offset) {
  size_t lo = 0;
  size_t hi = module.unit_count;
  while (lo < hi) {
    const size_t middle = lo + (hi - lo) / 2;
    dwarf_unit *unit = module.units[middle];
    if (offset < unit->start_offset)
      hi = middle;
    else if (offset >= unit->end_offset)
      lo = middle + 1;
    else
      return unit;
  }
  return nullptr;
}

namespace {

int compare_unit_ranges(const void *a, const void *b) {
  const auto *left = static_cast<const unit_range *>(a);
  const auto *right = static_cast<const unit_range *>(b);
  if (left->low != right->low)
    return left->low < right->low ? -1 : 1;
  if (left->high != right->high)
    return left->high > right->high ? -1 : 1;
  // The last of equal ranges is the one a lookup tries first.
  if (left->unit != right->unit)
    return reported_over(*right->unit, *left->unit) ? -1 : 1;
  // Repeats of one range for one unit and list come together.
  if (left->sharers_first != right->sharers_first)
    return left->sharers_first < right->sharers_first ? -1 : 1;
  if (left->sharers_count != right->sharers_count)
    return left->sharers_count < right->sharers_count ? -1 : 1;
  return 0;
}

struct unit_range_target {
  growable_buffer *map;
  dwarf_unit *unit;
  range_budget *budget;
  // Entries below it are not extended: they belong to a list's ranges or
  // come before them.
  size_t floor;
};

int add_unit_range(backtrace_state *state, void *vtarget, uint64_t low, uint64_t high,
                   error_callback on_error, void *data) {
  auto *target = static_cast<unit_range_target *>(vtarget);
  if (!target->budget->take(on_error, data))
    return 0;
  return append_range(state, target->map, low, high, target->unit, &unit_range::unit, on_error,
                      data, target->floor);
}

bool is_unit_tag(uint64_t tag) {
  return tag == dw::tag_compile_unit || tag == dw::tag_skeleton_unit;
}

// Records the unit DIE's own attributes in UNIT.
void note_unit_attribute(dwarf_unit *unit, uint64_t name, const attribute_value &value,
                         attribute_value *name_value, attribute_value *comp_dir_value) {
  const bool offset =
      value.kind == attr_kind::section_offset || value.kind == attr_kind::unsigned_constant;
  switch (name) {
  case dw::at_name:
    *name_value = value;
    break;
  case dw::at_comp_dir:
    *comp_dir_value = value;
    break;
  case dw::at_stmt_list:
    if (offset) {
      unit->line_offset = value.number;
      unit->has_line_program = true;
    }
    break;
  case dw::at_str_offsets_base:
    if (offset)
      unit->str_offsets_base = value.number;
    break;
  case dw::at_addr_base:
    if (offset)
      unit->addr_base = value.number;
    break;
  case dw::at_rnglists_base:
    if (offset)
      unit->rnglists_base = value.number;
    break;
  default:
    break;
  }
}

// The range lists added to one unit map, and the units naming each.
struct map_lists {
  range_list_memo memo;
  list_namings namings;
};

// Adds the ranges of one DIE of UNIT to the map of TARGET. A range list
// that other DIEs, of this unit or another, named before is not added
// again: of the units that name it, the one a lookup would report among
// equal ranges owns its ranges, which get their final owner when the map
// is complete, and the others are noted for the lookups it cannot answer.
int add_die_ranges(backtrace_state *state, dwarf_module *module, dwarf_unit *unit,
                   const pc_range_attributes &ranges, map_lists *lists, unit_range_target *target,
                   error_callback on_error, void *data) {
  range_list_key key{};
  range_list_record *list = nullptr;
  if (range_list_key_of(*module, *unit, unit->base_address, ranges, &key)) {
    bool added = false;
    list = memo_find_or_add(state, &lists->memo, key, &added, on_error, data);
    if (!list || !note_list_naming(state, &lists->namings, list, unit, on_error, data))
      return 0;
    if (!added) {
      auto *owner = static_cast<dwarf_unit *>(list->owner);
      if (reported_over(*unit, *owner)) {
        list->owner = unit;
        list->retargeted = true;
      }
      // The unit's ranges after the list extend none before it, as when
      // the unit added the list itself: what a unit's ranges are never
      // depends on which other units name its lists.
      target->floor = target->map->used / sizeof(unit_range);
      return 1;
    }
  }
  const size_t first = target->map->used / sizeof(unit_range);
  // A list's ranges may pass to another unit: they extend no range before
  // them, and none after them extends them.
  if (list)
    target->floor = first;
  if (!add_ranges(state, *module, *unit, unit->base_address, ranges, add_unit_range, target,
                  on_error, data))
    return 0;
  if (list) {
    list->first = first;
    list->end = target->map->used / sizeof(unit_range);
    list->owner = unit;
    target->floor = list->end;
  }
  return 1;
}

// Walks UNIT's DIEs (by depth, without recursion) and adds the ranges of
// the unit, or else of its subprograms, to MAP. LISTS holds the range
// lists added to the map so far, by any unit.
int find_unit_ranges(backtrace_state *state, dwarf_module *module, dwarf_unit *unit,
                     growable_buffer *map, map_lists *lists, range_budget *budget,
                     error_callback on_error, void *data) {
  dwarf_cursor cursor = unit_cursor(*module, *unit, on_error, data);
  unit_range_target target{map, unit, budget, map->used / sizeof(unit_range)};
  size_t depth = 0;
  while (cursor.left > 0) {
    const uint64_t code = read_uleb128(&cursor);
    if (cursor.underflow_reported)
      return 0;
    if (code == 0) {
      if (depth == 0)
        return 1;
      --depth;
      continue;
    }
    const abbreviation *abbrev = lookup_abbrev(unit->abbrevs, code, on_error, data);
    if (!abbrev)
      return 0;
    const bool is_unit = is_unit_tag(abbrev->tag);
    const bool wanted = is_unit || abbrev->tag == dw::tag_subprogram;
    pc_range_attributes ranges{};
    attribute_value name_value{};
    attribute_value comp_dir_value{};
    for (size_t i = 0; i < abbrev->count; ++i) {
      const attribute_spec &spec = abbrev->attributes[i];
      attribute_value value{};
      if (!read_attribute(spec.form, spec.implicit_value, &cursor, *unit, *module, &value))
        return 0;
      if (is_unit)
        note_unit_attribute(unit, spec.name, value, &name_value, &comp_dir_value);
      if (wanted)
        ranges.note(spec.name, value);
    }
    if (is_unit) {
      // Indexes need the bases, which may come after them.
      if (!resolve_string(module->sections, unit->dwarf64, module->big_endian,
                          unit->str_offsets_base, name_value, on_error, data, &unit->filename) ||
          !resolve_string(module->sections, unit->dwarf64, module->big_endian,
                          unit->str_offsets_base, comp_dir_value, on_error, data, &unit->comp_dir))
        return 0;
      if (ranges.has_low_pc) {
        if (ranges.low_pc.kind == attr_kind::address_index) {
          if (!resolve_address_index(module->sections, unit->addr_base, unit->address_size,
                                     module->big_endian, ranges.low_pc.number, on_error, data,
                                     &unit->base_address))
            return 0;
        } else {
          unit->base_address = ranges.low_pc.number;
        }
      }
    }
    if (wanted && ranges.any()) {
      if (!add_die_ranges(state, module, unit, ranges, lists, &target, on_error, data))
        return 0;
      // The unit's own ranges cover its subprograms.
      if (is_unit)
        return 1;
    }
    if (abbrev->has_children)
      ++depth;
  }
  return 1;
}

// Makes the sorted, sentinel-ended map searchable for every range holding a
// pc, however ranges nest, overlap or repeat: each keeps its whole extent,
// so that every unit holding a pc stays within a lookup's reach whatever
// else the map holds, and repeats of one range for one unit and list are
// dropped.
void resolve_nested_unit_ranges(growable_buffer *map) {
  auto *entries = reinterpret_cast<unit_range *>(map->base);
  const size_t count = map->used / sizeof(unit_range) - 1;
  size_t kept = 0;
  for (size_t i = 0; i < count; ++i) {
    const unit_range &entry = entries[i];
    if (kept) {
      const unit_range &last = entries[kept - 1];
      if (last.low == entry.low && last.high == entry.high && last.unit == entry.unit &&
          last.sharers_first == entry.sharers_first && last.sharers_count == entry.sharers_count)
        continue;
    }
    entries[kept++] = entry;
  }
  entries[kept] = entries[count];
  const size_t dropped = count - kept;
  map->used -= dropped * sizeof(unit_range);
  map->spare += dropped * sizeof(unit_range);
  set_subtree_highs(entries, 0, kept);
}

// Reads the unit headers of .debug_info and everything build_dwarf_module
// keeps of them; MODULE owns what is allocated.
class module_building {
public:
  module_building(backtrace_state *state, dwarf_module *module, error_callback on_error, void *data)
      : state_(state), module_(module), on_error_(on_error), data_(data) {}
  ~module_building() {
    discard_buffer(state_, &map_, on_error_, data_);
    discard_buffer(state_, &units_, on_error_, data_);
    release_shared_abbreviations(state_, &abbrevs_);
    memo_release(state_, &lists_.memo);
    release_list_namings(state_, &lists_.namings);
  }
  module_building(const module_building &) = delete;
  module_building &operator=(const module_building &) = delete;

  int run();

private:
  int read_unit(dwarf_cursor *info);
  int read_unit_ranges();

  backtrace_state *state_;
  dwarf_module *module_;
  error_callback on_error_;
  void *data_;
  growable_buffer map_{};
  growable_buffer units_{};
  shared_abbreviations abbrevs_{};
  map_lists lists_{};
  range_budget budget_ = range_budget::for_bytes(*module_, module_->sections.size[debug_info]);
};

int module_building::read_unit(dwarf_cursor *info) {
  const size_t start = cursor_offset(*info);
  uint64_t length = read_u32(info);
  const bool dwarf64 = length == 0xffffffff;
  if (dwarf64)
    length = read_u64(info);
  if (info->underflow_reported)
    return 0;
  const size_t header_end = cursor_offset(*info);
  if (!cursor_has(info, length > SIZE_MAX ? SIZE_MAX : size_t(length)))
    return 0;
  dwarf_cursor cursor = *info;
  cursor.left = size_t(length);
  skip_bytes(info, length);

  const int version = read_u16(&cursor);
  if (cursor.underflow_reported)
    return 0;
  if (version < 2 || version > 5) {
    dwarf_error(&cursor, "unrecognized DWARF version", -1);
    return 0;
  }
  int address_size = 0;
  uint64_t abbrev_offset = 0;
  if (version == 5) {
    const unsigned unit_type = read_u8(&cursor);
    address_size = read_u8(&cursor);
    // Type units describe types only.
    if (unit_type == 2 || unit_type == 6)
      return !cursor.underflow_reported;
    abbrev_offset = read_offset(&cursor, dwarf64);
    if (unit_type == 4 || unit_type == 5)
      read_u64(&cursor);
  } else {
    abbrev_offset = read_offset(&cursor, dwarf64);
    address_size = read_u8(&cursor);
  }
  if (cursor.underflow_reported)
    return 0;

  auto *unit = static_cast<dwarf_unit *>(
      module_alloc(state_, module_, sizeof(dwarf_unit), on_error_, data_));
  if (!unit)
    return 0;
  *unit = {};
  if (abbrev_offset >= module_->sections.size[debug_abbrev]) {
    plain_error(on_error_, data_, "abbrev offset out of range", 0);
    return 0;
  }
  unit->abbrev_offset = abbrev_offset;
  unit->die_data = cursor.position;
  unit->die_length = cursor.left;
  unit->start_offset = start;
  unit->die_offset = cursor_offset(cursor);
  unit->end_offset = header_end + length;
  unit->version = version;
  unit->dwarf64 = dwarf64;
  unit->address_size = address_size;
  auto **slot =
      static_cast<dwarf_unit **>(buffer_grow(state_, sizeof unit, on_error_, data_, &units_));
  if (!slot)
    return 0;
  *slot = unit;
  return 1;
}

// Reads each unit's abbreviations, one table per offset, and the ranges
// the unit covers, in the order of the units.
int module_building::read_unit_ranges() {
  auto *const *units = reinterpret_cast<dwarf_unit *const *>(units_.base);
  const size_t count = units_.used / sizeof(dwarf_unit *);
  if (!collect_abbreviation_offsets(state_, module_, units, count, on_error_, data_, &abbrevs_))
    return 0;
  for (size_t i = 0; i < count; ++i) {
    dwarf_unit *unit = units[i];
    if (!shared_abbreviation_table(state_, module_, &abbrevs_, unit->abbrev_offset, on_error_,
                                   data_, &unit->abbrevs) ||
        !find_unit_ranges(state_, module_, unit, &map_, &lists_, &budget_, on_error_, data_))
      return 0;
  }
  auto *map = reinterpret_cast<unit_range *>(map_.base);
  memo_each(&lists_.memo, [&](const range_list_record &list) {
    if (list.retargeted)
      for (size_t i = list.first; i < list.end; ++i)
        map[i].unit = static_cast<dwarf_unit *>(list.owner);
  });
  return keep_list_sharers(state_, module_, &lists_.memo, lists_.namings, map, on_error_, data_);
}

int module_building::run() {
  const dwarf_sections &sections = module_->sections;
  dwarf_cursor info = make_cursor(".debug_info", sections.data[debug_info], 0,
                                  sections.size[debug_info], module_->big_endian, on_error_, data_);
  while (info.left > 0)
    if (!read_unit(&info))
      return 0;
  if (!read_unit_ranges())
    return 0;
  if (!sort_and_end(state_, &map_, compare_unit_ranges,
                    unit_range{~uint64_t(0), ~uint64_t(0), nullptr, 0, 0, 0}, on_error_, data_))
    return 0;
  resolve_nested_unit_ranges(&map_);
  module_->range_count = map_.used / sizeof(unit_range) - 1;
  module_->ranges =
      static_cast<unit_range *>(keep_buffer(state_, module_, &map_, on_error_, data_));
  // Units are read in the order of their offsets.
  module_->unit_count = units_.used / sizeof(dwarf_unit *);
  module_->units =
      static_cast<dwarf_unit **>(keep_buffer(state_, module_, &units_, on_error_, data_));
  return module_->ranges && module_->units && share_line_tables(state_, module_, on_error_, data_);
}

} // namespace

int build_dwarf_module(backtrace_state *state, uintptr_t base_address,
                       const dwarf_sections &sections, bool big_endian, dwarf_module *alternate,
                       error_callback on_error, void *data, lines_resolver_fn *resolver,
                       dwarf_module **built) {
  auto *module =
      static_cast<dwarf_module *>(block_alloc(state, sizeof(dwarf_module), on_error, data));
  if (!module)
    return 0;
  *module = {};
  module->alternate = alternate;
  module->base_address = base_address;
  module->sections = sections;
  module->big_endian = big_endian;
  {
    module_building building(state, module, on_error, data);
    if (!building.run()) {
      release_module(state, module);
      return 0;
    }
  }
  append_to_list(state, reinterpret_cast<dwarf_module **>(&state->lines_resolver_data), module);
  *resolver = lookup_lines;
  *built = module;
  return 1;
}

} // namespace framewalk
