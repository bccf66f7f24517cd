// Abbreviation tables, attribute forms and their values, and the string
// and address indexes of version 5.
#include "backtrace/dwarf-internal.h"
#include "backtrace/memory.h"
#include "backtrace/sort-records.h"

#include <cstring>

namespace framewalk {
namespace {

// Compares instead of subtracting, since the difference of two 64-bit codes need not fit an int.
int compare_abbreviations(const void *a, const void *b) {
  const uint64_t left = static_cast<const abbreviation *>(a)->code;
  const uint64_t right = static_cast<const abbreviation *>(b)->code;
  return left < right ? -1 : left > right ? 1 : 0;
}

// Walks the table once: counts entries and attributes when FILL is null,
// else fills FILL and the attribute array ATTRIBUTES, and FILL_OFFSETS
// with each entry's offset when not null. *END gets the offset after the
// table's terminator.
int scan_abbreviations(dwarf_cursor cursor, size_t *entries, size_t *attributes, abbreviation *fill,
                       attribute_spec *fill_attributes, uint64_t *fill_offsets, uint64_t *end) {
  // The cursor is a copy, so a counting call and a filling call given the same cursor both start
  // at the same entry.
  size_t entry_count = 0;
  size_t attribute_count = 0;
  for (;;) {
    const size_t entry_offset = cursor_offset(cursor);
    const uint64_t code = read_uleb128(&cursor);
    // Tested before the zero check, so that a table cut short is not taken for one that ended
    // properly.
    if (cursor.underflow_reported)
      return 0;
    if (code == 0)
      break;
    if (fill_offsets)
      fill_offsets[entry_count] = entry_offset;
    const uint64_t tag = read_uleb128(&cursor);
    const bool has_children = read_u8(&cursor) != 0;
    // All entries share one attribute array, each owning the run that starts where the earlier
    // ones stop. If the first two entries have 3 and 5 attributes, the second starts at index 3
    // and the third at 8.
    attribute_spec *first = fill_attributes ? fill_attributes + attribute_count : nullptr;
    size_t own = 0;
    for (;;) {
      const uint64_t name = read_uleb128(&cursor);
      const uint64_t form = read_uleb128(&cursor);
      if (cursor.underflow_reported)
        return 0;
      // Only a pair of zeros ends the list; a zero name with a nonzero form is kept as an
      // attribute.
      if (name == 0 && form == 0)
        break;
      int64_t implicit_value = 0;
      // This form stores its value in the table itself. Leaving it unread would make the next
      // round take the value for an attribute name. If the bytes run out here, the next round's
      // check notices.
      if (form == dw::form_implicit_const)
        implicit_value = read_sleb128(&cursor);
      if (first)
        first[own] = {name, form, implicit_value};
      ++own;
    }
    // An entry without attributes gets null, as FIRST could otherwise point just past the end of
    // the array.
    if (fill)
      fill[entry_count] = {code, tag, has_children, own, own ? first : nullptr};
    ++entry_count;
    attribute_count += own;
  }
  *entries = entry_count;
  *attributes = attribute_count;
  *end = cursor_offset(cursor);
  return 1;
}

// Text at OFFSET of SECTION, when OFFSET lies inside and the text ends
// there too.
const char *section_string(const dwarf_sections &sections, debug_section section, uint64_t offset) {
  // An empty section fails this test for every offset, so size - 1 below cannot wrap around.
  const size_t size = sections.size[section];
  if (offset >= size)
    return nullptr;
  const unsigned char *start = sections.data[section] + offset;
  // A section that ends with a zero byte ends every text in it.
  if (sections.data[section][size - 1] != 0 && !std::memchr(start, 0, size - size_t(offset)))
    return nullptr;
  return reinterpret_cast<const char *>(start);
}

int string_at(dwarf_cursor *cursor, const dwarf_sections &sections, debug_section section,
              uint64_t offset, const char *message, attribute_value *value) {
  const char *text = section_string(sections, section, offset);
  if (!text) {
    dwarf_error(cursor, message, 0);
    return 0;
  }
  // The value points into the section's bytes and is not a copy, so it must not outlive them.
  value->kind = attr_kind::string;
  value->string = text;
  return 1;
}

void set_number(attribute_value *value, attr_kind kind, uint64_t number) {
  value->kind = kind;
  value->number = number;
}

// Only the kind survives: the content is stepped over, not kept, and the number is 0. LENGTH comes
// from the input, so the result of skip_bytes has to reach the caller.
int skip_block(dwarf_cursor *cursor, uint64_t length, attr_kind kind, attribute_value *value) {
  set_number(value, kind, 0);
  return skip_bytes(cursor, length);
}

} // namespace

// Works in two passes over the same bytes: the first counts, so that both arrays can be allocated
// at their exact size, and the second fills them. Entries stay in file order here, which is what
// keeps (*OFFSETS)[i] matched to entry i; lookup_abbrev needs them sorted instead.
int read_abbreviations_in_order(backtrace_state *state, dwarf_module *module, uint64_t offset,
                                error_callback on_error, void *data, abbreviation_table *table,
                                uint64_t *end, uint64_t **offsets) {
  const size_t size = module->sections.size[debug_abbrev];
  if (offset >= size) {
    plain_error(on_error, data, "abbrev offset out of range", 0);
    return 0;
  }
  const dwarf_cursor cursor = make_cursor(".debug_abbrev", module->sections.data[debug_abbrev],
                                          size_t(offset), size, module->big_endian, on_error, data);
  size_t entries = 0;
  size_t attributes = 0;
  if (!scan_abbreviations(cursor, &entries, &attributes, nullptr, nullptr, nullptr, end))
    return 0;
  *table = {nullptr, 0};
  // Cleared before the early return below, so a table with no entries succeeds with null results
  // instead of leaving old pointers in place.
  if (offsets)
    *offsets = nullptr;
  if (entries == 0)
    return 1;
  auto *fill = static_cast<abbreviation *>(
      module_alloc(state, module, entries * sizeof(abbreviation), on_error, data));
  attribute_spec *fill_attributes = nullptr;
  // Entries may have no attributes at all; the array then stays null, which the next test must not
  // mistake for a failed allocation.
  if (fill && attributes)
    fill_attributes = static_cast<attribute_spec *>(
        module_alloc(state, module, attributes * sizeof(attribute_spec), on_error, data));
  if (!fill || (attributes && !fill_attributes))
    return 0;
  uint64_t *fill_offsets = nullptr;
  if (offsets) {
    // Unlike the table, this array comes from block_alloc and not from module_alloc, so it is
    // released separately, with a size of table->count * sizeof(uint64_t).
    fill_offsets =
        static_cast<uint64_t *>(block_alloc(state, entries * sizeof(uint64_t), on_error, data));
    if (!fill_offsets)
      return 0;
    *offsets = fill_offsets;
  }
  // The second pass sees the same bytes, so it finds the same counts.
  scan_abbreviations(cursor, &entries, &attributes, fill, fill_attributes, fill_offsets, end);
  *table = {fill, entries};
  return 1;
}

int read_abbreviations(backtrace_state *state, dwarf_module *module, uint64_t offset,
                       error_callback on_error, void *data, abbreviation_table *table,
                       uint64_t *end) {
  // No offsets are requested, because the sort below would move the entries away from them. The
  // attribute pointers survive the sort, since they lead into a separate array that does not move.
  if (!read_abbreviations_in_order(state, module, offset, on_error, data, table, end, nullptr))
    return 0;
  sort_records(table->entries, table->count, sizeof *table->entries, compare_abbreviations);
  return 1;
}

// Needs TABLE sorted by code, as read_abbreviations leaves it. Code 0 wraps to the largest value
// in code - 1, so it misses the direct slot and falls through to the search.
const abbreviation *lookup_abbrev(const abbreviation_table &table, uint64_t code,
                                  error_callback on_error, void *data) {
  // Tables are nearly always dense and in order.
  if (code - 1 < table.count && table.entries[code - 1].code == code)
    return &table.entries[code - 1];
  // Searches the half-open range from LO to HI. With codes 1, 2, 3, 7, code 3 is found directly in
  // slot 2, but code 7 would need slot 6: the search looks at slot 2, moves LO to 3 and finds it
  // there.
  size_t lo = 0;
  size_t hi = table.count;
  while (lo < hi) {
    const size_t middle = lo + (hi - lo) / 2;
    const uint64_t found = table.entries[middle].code;
    if (found == code)
      return &table.entries[middle];
    if (found < code)
      lo = middle + 1;
    else
      hi = middle;
  }
  plain_error(on_error, data, "invalid abbreviation code", 0);
  return nullptr;
}

// Reads one value and leaves the cursor just after it, so even an attribute nobody wants must pass
// through here to reach the next one. The kind tells how to take the number. Index kinds stay
// unresolved: resolve_string and resolve_address_index turn them into text or addresses once the
// caller can supply the base. VALUE counts only when the result is 1.
int read_attribute(uint64_t form, int64_t implicit_value, dwarf_cursor *cursor,
                   const dwarf_unit &unit, const dwarf_module &module, attribute_value *value) {
  const bool dwarf64 = unit.dwarf64;
  const dwarf_sections &sections = module.sections;
  // An indirect form names the real one; runs of them are read in a loop.
  if (form == dw::form_indirect) {
    // Each round uses up at least one byte, so a long run of indirect forms ends with the data at
    // the latest, and looping keeps it from deepening the stack.
    while (form == dw::form_indirect) {
      form = read_uleb128(cursor);
      if (cursor->underflow_reported)
        return 0;
    }
    // The value of an implicit constant sits in the abbreviation, next to the form; a form found
    // in the entry's own data has none there.
    if (form == dw::form_implicit_const) {
      dwarf_error(cursor, "DW_FORM_indirect to DW_FORM_implicit_const", 0);
      return 0;
    }
  }
  // Cases that break rely on the underflow test after the switch. Cases that look something up
  // with the number they read must test for themselves first.
  switch (form) {
  case 0x01:
    set_number(value, attr_kind::address, read_address(cursor, unit.address_size));
    break;
  case 0x03:
    // The length is read while the arguments are evaluated, so skip_block starts right behind it.
    return skip_block(cursor, read_u16(cursor), attr_kind::block, value);
  case 0x04:
    return skip_block(cursor, read_u32(cursor), attr_kind::block, value);
  case 0x09:
    return skip_block(cursor, read_uleb128(cursor), attr_kind::block, value);
  case 0x0a:
    return skip_block(cursor, read_u8(cursor), attr_kind::block, value);
  case 0x1e:
    // Sixteen bytes do not fit the 64-bit number, so the value is skipped like a block.
    return skip_block(cursor, 16, attr_kind::block, value);
  case 0x05:
    set_number(value, attr_kind::unsigned_constant, read_u16(cursor));
    break;
  case 0x06:
    set_number(value, attr_kind::unsigned_constant, read_u32(cursor));
    break;
  case 0x07:
    set_number(value, attr_kind::unsigned_constant, read_u64(cursor));
    break;
  case 0x0b:
  case 0x0c:
    set_number(value, attr_kind::unsigned_constant, read_u8(cursor));
    break;
  case 0x0f:
    set_number(value, attr_kind::unsigned_constant, read_uleb128(cursor));
    break;
  case 0x19:
    // Takes no bytes from the cursor: the attribute being present is the whole value.
    set_number(value, attr_kind::unsigned_constant, 1);
    break;
  case 0x21:
    // Also takes no bytes; the value was stored by scan_abbreviations when it read the table.
    set_number(value, attr_kind::unsigned_constant, uint64_t(implicit_value));
    break;
  case 0x0d:
    // Stored as its bit pattern: -1 becomes 0xffffffffffffffff, and users of this kind must
    // convert the number back to signed.
    set_number(value, attr_kind::signed_constant, uint64_t(read_sleb128(cursor)));
    break;
  case 0x08: {
    const char *text = read_string(cursor);
    if (!text)
      return 0;
    value->kind = attr_kind::string;
    value->string = text;
    break;
  }
  case 0x0e: {
    const uint64_t offset = read_offset(cursor, dwarf64);
    // Stops here so that a failed read is not reported a second time as an offset out of range.
    if (cursor->underflow_reported)
      return 0;
    return string_at(cursor, sections, debug_str, offset, "DW_FORM_strp out of range", value);
  }
  case 0x1f: {
    const uint64_t offset = read_offset(cursor, dwarf64);
    if (cursor->underflow_reported)
      return 0;
    return string_at(cursor, sections, debug_line_str, offset, "DW_FORM_line_strp out of range",
                     value);
  }
  case 0x1d:
  case 0x1f21: {
    const uint64_t offset = read_offset(cursor, dwarf64);
    if (cursor->underflow_reported)
      return 0;
    // Without an alternate file the text cannot be reached, yet this is no error: the offset has
    // been consumed, so the attributes that follow can still be read.
    if (!module.alternate) {
      set_number(value, attr_kind::none, 0);
      return 1;
    }
    return string_at(cursor, module.alternate->sections, debug_str, offset,
                     "DW_FORM_strp_sup out of range", value);
  }
  case 0x1a:
    // This case and the next four differ only in how the index is encoded: variable length, or 1,
    // 2, 3 or 4 bytes.
    set_number(value, attr_kind::string_index, read_uleb128(cursor));
    break;
  case 0x25:
    set_number(value, attr_kind::string_index, read_u8(cursor));
    break;
  case 0x26:
    set_number(value, attr_kind::string_index, read_u16(cursor));
    break;
  case 0x27:
    set_number(value, attr_kind::string_index, read_u24(cursor));
    break;
  case 0x28:
    set_number(value, attr_kind::string_index, read_u32(cursor));
    break;
  case 0x1b:
    set_number(value, attr_kind::address_index, read_uleb128(cursor));
    break;
  case 0x29:
    set_number(value, attr_kind::address_index, read_u8(cursor));
    break;
  case 0x2a:
    set_number(value, attr_kind::address_index, read_u16(cursor));
    break;
  case 0x2b:
    set_number(value, attr_kind::address_index, read_u24(cursor));
    break;
  case 0x2c:
    set_number(value, attr_kind::address_index, read_u32(cursor));
    break;
  case 0x11:
    // The reference is kept as read for each width; no unit offset is added here.
    set_number(value, attr_kind::unit_reference, read_u8(cursor));
    break;
  case 0x12:
    set_number(value, attr_kind::unit_reference, read_u16(cursor));
    break;
  case 0x13:
    set_number(value, attr_kind::unit_reference, read_u32(cursor));
    break;
  case 0x14:
    set_number(value, attr_kind::unit_reference, read_u64(cursor));
    break;
  case 0x15:
    set_number(value, attr_kind::unit_reference, read_uleb128(cursor));
    break;
  case 0x10:
    // Version 2 gave this form the size of an address, later versions that of an offset. With
    // 8-byte addresses in 32-bit DWARF that is 8 bytes against 4, and the wrong choice would
    // misplace every later attribute of the entry.
    set_number(value, attr_kind::info_reference,
               unit.version == 2 ? read_address(cursor, unit.address_size)
                                 : read_offset(cursor, dwarf64));
    break;
  case 0x1f20: {
    // Read even when there is no alternate file, to move the cursor past it; the kind none then
    // tells users to ignore the number.
    const uint64_t offset = read_offset(cursor, dwarf64);
    set_number(value, module.alternate ? attr_kind::alternate_reference : attr_kind::none, offset);
    break;
  }
  case 0x17:
    set_number(value, attr_kind::section_offset, read_offset(cursor, dwarf64));
    break;
  case 0x1c:
    set_number(value, attr_kind::section_offset, read_u32(cursor));
    break;
  case 0x24:
    set_number(value, attr_kind::section_offset, read_u64(cursor));
    break;
  case 0x22:
  case 0x1f01:
  case 0x1f02:
    set_number(value, attr_kind::section_offset, read_uleb128(cursor));
    break;
  case 0x23:
    set_number(value, attr_kind::rnglist_index, read_uleb128(cursor));
    break;
  case 0x20:
    set_number(value, attr_kind::type_reference, read_u64(cursor));
    break;
  case 0x18:
    return skip_block(cursor, read_uleb128(cursor), attr_kind::expression, value);
  default:
    // The length of an unknown form is unknown too, so nothing behind it could be located and
    // reading has to stop.
    dwarf_error(cursor, "unrecognized DWARF form", -1);
    return 0;
  }
  return !cursor->underflow_reported;
}

int resolve_string(const dwarf_sections &sections, bool dwarf64, bool big_endian,
                   uint64_t str_offsets_base, const attribute_value &value, error_callback on_error,
                   void *data, const char **string) {
  if (value.kind == attr_kind::string) {
    *string = value.string;
    return 1;
  }
  // A value that is no string counts as success but leaves *STRING untouched, so the caller must
  // set it beforehand.
  if (value.kind != attr_kind::string_index)
    return 1;
  const size_t width = dwarf64 ? 8 : 4;
  const size_t size = sections.size[debug_str_offsets];
  // Phrased with subtraction and division so that no input can overflow. With size 20, base 8 and
  // width 4, index 3 passes the division (12 / 4 = 3) but leaves 0 bytes and fails the last test;
  // index 2 is the highest accepted and reads bytes 16 to 19.
  if (str_offsets_base > size || value.number > (size - str_offsets_base) / width ||
      (size - str_offsets_base) - value.number * width < width) {
    plain_error(on_error, data, "DW_FORM_strx value out of range", 0);
    return 0;
  }
  dwarf_cursor cursor = make_cursor(".debug_str_offsets", sections.data[debug_str_offsets],
                                    size_t(str_offsets_base + value.number * width), size,
                                    big_endian, on_error, data);
  // Takes two steps: the index selects an offset in this section, and the offset then selects the
  // text in .debug_str. Each is checked against its own section.
  const uint64_t offset = read_offset(&cursor, dwarf64);
  const char *text = section_string(sections, debug_str, offset);
  if (!text) {
    dwarf_error(&cursor, "DW_FORM_strx offset out of range", 0);
    return 0;
  }
  *string = text;
  return 1;
}

int resolve_address_index(const dwarf_sections &sections, uint64_t addr_base, int address_size,
                          bool big_endian, uint64_t index, error_callback on_error, void *data,
                          uint64_t *address) {
  const size_t size = sections.size[debug_addr];
  const uint64_t width = uint64_t(address_size);
  // The zero test comes first because WIDTH divides below. A negative ADDRESS_SIZE turns into a
  // huge width, which the last test rejects even for index 0.
  if (width == 0 || addr_base > size || index > (size - addr_base) / width ||
      (size - addr_base) - index * width < width) {
    plain_error(on_error, data, "DW_FORM_addrx value out of range", 0);
    return 0;
  }
  dwarf_cursor cursor =
      make_cursor(".debug_addr", sections.data[debug_addr], size_t(addr_base + index * width), size,
                  big_endian, on_error, data);
  *address = read_address(&cursor, address_size);
  return !cursor.underflow_reported;
}

} // namespace framewalk
