// The address ranges of a DIE: low and high pc, a .debug_ranges list, or a
// version 5 range list.
#include "backtrace/dwarf-internal.h"

namespace framewalk {

// A value of an unexpected kind is ignored, as if the DIE lacked the attribute; a repeated
// attribute replaces the earlier value.
void pc_range_attributes::note(uint64_t name, const attribute_value &value) {
  if (name == dw::at_low_pc &&
      (value.kind == attr_kind::address || value.kind == attr_kind::address_index)) {
    low_pc = value;
    has_low_pc = true;
  } else if (name == dw::at_high_pc &&
             (value.kind == attr_kind::address || value.kind == attr_kind::address_index ||
              value.kind == attr_kind::unsigned_constant ||
              value.kind == attr_kind::signed_constant)) {
    high_pc = value;
    has_high_pc = true;
  } else if (name == dw::at_ranges &&
             (value.kind == attr_kind::section_offset || value.kind == attr_kind::rnglist_index ||
              value.kind == attr_kind::unsigned_constant)) {
    ranges = value;
    has_ranges = true;
  }
}

namespace {

// What stays fixed while one DIE's ranges are read. Each reader decodes one encoding into low and
// high pairs for emit; a 0 from any step ends the reading, though earlier pairs have already gone
// to the callback.
struct range_reading {
  backtrace_state *state;
  const dwarf_module &module;
  const dwarf_unit &unit;
  add_range_fn add;
  void *target;
  error_callback on_error;
  void *data;

  // The module's base address is added here and nowhere else, so the bases the readers use must
  // not include it.
  int emit(uint64_t low, uint64_t high) const {
    return add(state, target, low + module.base_address, high + module.base_address, on_error,
               data);
  }
  int address_of(const attribute_value &value, uint64_t *address) const {
    if (value.kind != attr_kind::address_index) {
      *address = value.number;
      return 1;
    }
    return index_address(value.number, address);
  }
  int index_address(uint64_t index, uint64_t *address) const {
    return resolve_address_index(module.sections, unit.addr_base, unit.address_size,
                                 module.big_endian, index, on_error, data, address);
  }
  dwarf_cursor cursor_at(debug_section section, uint64_t offset) const {
    return make_cursor(debug_section_names[section].data(), module.sections.data[section],
                       size_t(offset), module.sections.size[section], module.big_endian, on_error,
                       data);
  }

  int low_high(const pc_range_attributes &attributes) const;
  int old_ranges(uint64_t offset, uint64_t base) const;
  int rnglists(const attribute_value &ranges, uint64_t base) const;
};

int range_reading::low_high(const pc_range_attributes &attributes) const {
  uint64_t low = 0;
  if (!address_of(attributes.low_pc, &low))
    return 0;
  uint64_t high = 0;
  const attr_kind kind = attributes.high_pc.kind;
  // A constant high pc is a length from the low one: low 0x1000 with 0x20 gives 0x1020.
  if (kind == attr_kind::unsigned_constant || kind == attr_kind::signed_constant)
    high = low + attributes.high_pc.number;
  else if (!address_of(attributes.high_pc, &high))
    return 0;
  return emit(low, high);
}

int range_reading::old_ranges(uint64_t offset, uint64_t base) const {
  if (offset >= module.sections.size[debug_ranges]) {
    plain_error(on_error, data, "ranges offset out of range", 0);
    return 0;
  }
  dwarf_cursor cursor = cursor_at(debug_ranges, offset);
  const int size = unit.address_size;
  // Shifting by 64 would be undefined, so 8-byte addresses take the full mask directly; 4-byte
  // ones get 0xffffffff.
  const uint64_t all_ones = size >= 8 ? ~uint64_t(0) : (uint64_t(1) << (size * 8)) - 1;
  for (;;) {
    const uint64_t first = read_address(&cursor, size);
    const uint64_t second = read_address(&cursor, size);
    // Checked before the values are used, so that a read past the end cannot pass for the
    // terminator or a range.
    if (cursor.underflow_reported)
      return 0;
    if (first == 0 && second == 0)
      return 1;
    // An all-ones first value makes the second the base of later pairs. With base 0x400000, the
    // pair 0x10, 0x30 gives 0x400010 to 0x400030.
    if (first == all_ones) {
      base = second;
    } else if (!emit(base + first, base + second)) {
      return 0;
    }
  }
}

int range_reading::rnglists(const attribute_value &ranges, uint64_t base) const {
  uint64_t offset = 0;
  if (const char *message = rnglist_offset(module, unit, ranges, &offset)) {
    plain_error(on_error, data, message, 0);
    return 0;
  }
  dwarf_cursor cursor = cursor_at(debug_rnglists, offset);
  const int address_size = unit.address_size;
  for (;;) {
    const unsigned kind = read_u8(&cursor);
    if (cursor.underflow_reported)
      return 0;
    uint64_t low = 0;
    uint64_t high = 0;
    // Kinds 1 and 5 only replace the base, which kind 4 alone uses; kinds 2, 3, 6 and 7 give their
    // start outright, by index or by value.
    switch (kind) {
    case 0:
      return 1;
    case 1:
      if (!index_address(read_uleb128(&cursor), &base))
        return 0;
      // Skips the check after the switch; a truncated operand is caught once the next kind is
      // read.
      continue;
    case 2:
      if (!index_address(read_uleb128(&cursor), &low) ||
          !index_address(read_uleb128(&cursor), &high))
        return 0;
      break;
    case 3:
      if (!index_address(read_uleb128(&cursor), &low))
        return 0;
      high = low + read_uleb128(&cursor);
      break;
    case 4:
      low = base + read_uleb128(&cursor);
      high = base + read_uleb128(&cursor);
      break;
    case 5:
      base = read_address(&cursor, address_size);
      continue;
    case 6:
      low = read_address(&cursor, address_size);
      high = read_address(&cursor, address_size);
      break;
    case 7:
      low = read_address(&cursor, address_size);
      high = low + read_uleb128(&cursor);
      break;
    default:
      // The position of the unknown byte itself.
      --cursor.position;
      ++cursor.left;
      dwarf_error(&cursor, "unrecognized DW_RLE value", -1);
      return 0;
    }
    if (cursor.underflow_reported || !emit(low, high))
      return 0;
  }
}

} // namespace

// Returns null on success, else a message for the caller to use: range_list_key_of drops it, and
// range_reading::rnglists reports it.
const char *rnglist_offset(const dwarf_module &module, const dwarf_unit &unit,
                           const attribute_value &ranges, uint64_t *offset) {
  const size_t size = module.sections.size[debug_rnglists];
  *offset = ranges.number;
  if (ranges.kind == attr_kind::rnglist_index) {
    const uint64_t width = unit.dwarf64 ? 8 : 4;
    const uint64_t table = unit.rnglists_base;
    // Each test keeps the next one's arithmetic from wrapping. With size 100, the table at 12 and
    // width 4, 88 bytes remain: index 21 leaves exactly 4 and passes, while 22 gets past the
    // division but leaves 0 and fails.
    if (table > size || ranges.number > (size - table) / width ||
        (size - table) - ranges.number * width < width)
      return "rnglists index offset out of range";
    const unsigned char *entry =
        module.sections.data[debug_rnglists] + table + ranges.number * width;
    *offset = read_fixed(entry, int(width), module.big_endian) + table;
    // Entries count from the table's start, so 88 with the table at 12 gives 100; a sum below the
    // table's own offset means the addition wrapped.
    if (*offset < table)
      return "rnglists offset out of range";
  }
  if (*offset >= size)
    return "rnglists offset out of range";
  return nullptr;
}

int add_ranges(backtrace_state *state, const dwarf_module &module, const dwarf_unit &unit,
               uint64_t base, const pc_range_attributes &attributes, add_range_fn add, void *target,
               error_callback on_error, void *data) {
  const range_reading reading{state, module, unit, add, target, on_error, data};
  if (attributes.has_low_pc && attributes.has_high_pc)
    return reading.low_high(attributes);
  // A DIE with neither a list nor both pcs succeeds without adding anything.
  if (!attributes.has_ranges)
    return 1;
  // range_list_key_of uses the same version test; the two must agree, or a key would stand for a
  // different list than the one read.
  if (unit.version >= 5)
    return reading.rnglists(attributes.ranges, base);
  return reading.old_ranges(attributes.ranges.number, base);
}

} // namespace framewalk
