// The records of the DWARF reader, shared by its phases: units and their
// abbreviations, attribute values, the unit address map, and the line and
// function tables read lazily per unit.
#pragma once

#include "backtrace/dwarf-cursor.h"
#include "backtrace/dwarf.h"
#include "backtrace/growable-buffer.h"
#include "backtrace/sort-records.h"

namespace framewalk {

// Attribute and tag codes of the debugging format that the reader uses.
namespace dw {
inline constexpr uint64_t tag_entry_point = 0x03;
inline constexpr uint64_t tag_inlined_subroutine = 0x1d;
inline constexpr uint64_t tag_compile_unit = 0x11;
inline constexpr uint64_t tag_subprogram = 0x2e;
inline constexpr uint64_t tag_skeleton_unit = 0x4a;

inline constexpr uint64_t at_name = 0x03;
inline constexpr uint64_t at_stmt_list = 0x10;
inline constexpr uint64_t at_low_pc = 0x11;
inline constexpr uint64_t at_high_pc = 0x12;
inline constexpr uint64_t at_comp_dir = 0x1b;
inline constexpr uint64_t at_abstract_origin = 0x31;
inline constexpr uint64_t at_specification = 0x47;
inline constexpr uint64_t at_ranges = 0x55;
inline constexpr uint64_t at_call_file = 0x58;
inline constexpr uint64_t at_call_line = 0x59;
inline constexpr uint64_t at_linkage_name = 0x6e;
inline constexpr uint64_t at_str_offsets_base = 0x72;
inline constexpr uint64_t at_addr_base = 0x73;
inline constexpr uint64_t at_rnglists_base = 0x74;
inline constexpr uint64_t at_vendor_linkage_name = 0x2007;

inline constexpr uint64_t form_implicit_const = 0x21;
inline constexpr uint64_t form_indirect = 0x16;
} // namespace dw

enum class attr_kind {
  none,
  address,
  address_index,
  unsigned_constant,
  signed_constant,
  string,
  string_index,
  unit_reference,
  info_reference,
  alternate_reference,
  section_offset,
  type_reference,
  rnglist_index,
  block,
  expression,
};

struct attribute_value {
  attr_kind kind;
  union {
    uint64_t number;
    const char *string;
  };
};

struct attribute_spec {
  uint64_t name;
  uint64_t form;
  int64_t implicit_value;
};

struct abbreviation {
  uint64_t code;
  uint64_t tag;
  bool has_children;
  size_t count;
  attribute_spec *attributes;
};

struct abbreviation_table {
  abbreviation *entries;
  size_t count;
};

struct line_entry {
  uintptr_t pc;
  // Index in the file table of the line table.
  size_t file;
  int lineno;
  int sequence;
};

// A name of a line table's file table. In programs of versions 2 to 4,
// file 0 is the reading unit's own name and directory 0 its compilation
// directory: the names that depend on them stay parts that each unit
// completes when it reports them, so that units differing there still
// read the program into one table.
struct line_file {
  // The whole name; null when it depends on the unit.
  const char *path;
  // With a null path: the name in the unit's compilation directory, or
  // null for the unit's own name.
  const char *in_unit_directory;
};

struct function_range;

struct function_entry {
  const char *name;
  const char *caller_filename;
  int caller_lineno;
  function_range *nested;
  size_t nested_count;
};

struct function_range {
  uint64_t low;
  uint64_t high;
  function_entry *function;
};

// The line table of a line program, one for every unit that reads the
// program alike (the same program, and the same unit fields its reading
// depends on). The first unit looked up reads it; the others take it, with
// its file table for their function tables.
struct line_table {
  // Null until read; unusable_lines once the read failed.
  line_entry *lines;
  size_t line_count;
  // The header's files, then those the program defines; calls name the
  // first FILE_COUNT only.
  const line_file *files;
  size_t file_count;
};

struct dwarf_unit {
  // The DIEs after the header.
  const unsigned char *die_data;
  size_t die_length;
  // Offsets in .debug_info: the header's start, the first DIE, the end.
  uint64_t start_offset;
  uint64_t die_offset;
  uint64_t end_offset;
  int version;
  bool dwarf64;
  int address_size;
  uint64_t abbrev_offset;
  abbreviation_table abbrevs;
  // From DW_AT_stmt_list; a unit without one has no lines.
  bool has_line_program;
  uint64_t line_offset;
  uint64_t str_offsets_base;
  uint64_t addr_base;
  uint64_t rnglists_base;
  // DW_AT_low_pc of the unit: the base of its range lists.
  uint64_t base_address;
  const char *filename;
  const char *comp_dir;
  const char *absolute_filename;
  // Null until read; unusable_lines once the read failed.
  line_entry *lines;
  size_t line_count;
  // The table its line program is read into, shared with the units that
  // read it alike.
  line_table *table;
  function_range *functions;
  size_t function_count;
};

// Marks a unit whose line information cannot be used.
inline line_entry *const unusable_lines = reinterpret_cast<line_entry *>(~uintptr_t(0));

// One range of the unit address map. A range list that several units
// name is in the map once, for the unit a lookup tries first among them
// (its owner, UNIT); the others, in the order a lookup tries them after
// it, are the module's sharers [sharers_first, sharers_first +
// sharers_count). The sorted map is searched as an implicit tree
// (dwarf-range-tree.h): SUBTREE_HIGH is the highest end in this range's
// subtree.
struct unit_range {
  uint64_t low;
  uint64_t high;
  dwarf_unit *unit;
  size_t sharers_first;
  size_t sharers_count;
  uint64_t subtree_high;
};

// Every block of one module, so that a failed or forgotten module gives
// all its memory back.
struct owned_block {
  owned_block *next;
  size_t size;
};

// Names in a unit's compilation directory, joined once for each directory
// and name however many units and lookups report them.
struct joined_path {
  const char *directory;
  const char *name;
  const char *path;
};
struct joined_path_cache {
  joined_path *slots;
  size_t capacity;
  size_t count;
  // Held while the cache is read or changed, when the state is used by
  // several threads.
  int lock;
};

struct dwarf_module {
  dwarf_module *next;
  dwarf_module *alternate;
  uintptr_t base_address;
  unit_range *ranges;
  size_t range_count;
  // The units that name a list after the owner of its ranges in the map.
  dwarf_unit **sharers;
  size_t sharer_count;
  dwarf_unit **units;
  size_t unit_count;
  dwarf_sections sections;
  bool big_endian;
  // One line table for each group of units that read a program alike.
  line_table *tables;
  size_t table_count;
  joined_path_cache joined;
  owned_block *owned;
};

// What a module keeps, for tests and benchmarks of what sharing saves.
struct dwarf_module_stats {
  // Line tables read and usable, and their rows.
  size_t line_tables;
  size_t line_rows;
  // Entries of the unit address map.
  size_t unit_ranges;
  // Entries of the map from lists that several units name, and the units
  // after each list's owner.
  size_t shared_list_ranges;
  size_t list_sharers;
  // Names joined to a unit's compilation directory.
  size_t joined_paths;
};
dwarf_module_stats module_stats(const dwarf_module &module);

// SIZE bytes owned by MODULE (released with it), or null after reporting.
void *module_alloc(backtrace_state *state, dwarf_module *module, size_t size,
                   error_callback on_error, void *data);
// Copies the used bytes of BUFFER into memory owned by MODULE and empties
// the buffer for reuse.
void *keep_buffer(backtrace_state *state, dwarf_module *module, growable_buffer *buffer,
                  error_callback on_error, void *data);
// Gives every block of MODULE, and the record itself, back.
void release_module(backtrace_state *state, dwarf_module *module);

// The abbreviation tables of one module being built, one per offset of
// .debug_abbrev that its units name. A table that starts at an entry of
// another, sorted from there on, is a view of that one's entries; the
// others are read on first use, and all reading together is bounded by a
// small multiple of the section.
struct abbreviation_slot {
  uint64_t offset;
  abbreviation_table table;
  bool read;
};
struct shared_abbreviations {
  abbreviation_slot *slots;
  size_t count;
  size_t capacity;
  // Bytes of .debug_abbrev read on first use, and the most allowed.
  uint64_t bytes_read;
  uint64_t byte_budget;
};
// Gathers the offsets the COUNT UNITS name and reads the tables that can be
// read without a message, in the order of their offsets. Returns 0 when
// memory runs out.
int collect_abbreviation_offsets(backtrace_state *state, dwarf_module *module,
                                 dwarf_unit *const *units, size_t count, error_callback on_error,
                                 void *data, shared_abbreviations *shared);
// The table at OFFSET, read once however many units name it.
int shared_abbreviation_table(backtrace_state *state, dwarf_module *module,
                              shared_abbreviations *shared, uint64_t offset,
                              error_callback on_error, void *data, abbreviation_table *table);
void release_shared_abbreviations(backtrace_state *state, shared_abbreviations *shared);

// The abbreviations of the table at OFFSET in the order written; *END gets
// the offset after its terminator and, unless OFFSETS is null, *OFFSETS
// the offset of each entry (from block_alloc, for the caller to free).
int read_abbreviations_in_order(backtrace_state *state, dwarf_module *module, uint64_t offset,
                                error_callback on_error, void *data, abbreviation_table *table,
                                uint64_t *end, uint64_t **offsets);
// Abbreviations of the table at OFFSET of .debug_abbrev, sorted by code;
// *END gets the offset after the table.
int read_abbreviations(backtrace_state *state, dwarf_module *module, uint64_t offset,
                       error_callback on_error, void *data, abbreviation_table *table,
                       uint64_t *end);
const abbreviation *lookup_abbrev(const abbreviation_table &table, uint64_t code,
                                  error_callback on_error, void *data);

// Reads one attribute of FORM for UNIT of MODULE.
int read_attribute(uint64_t form, int64_t implicit_value, dwarf_cursor *cursor,
                   const dwarf_unit &unit, const dwarf_module &module, attribute_value *value);
int resolve_string(const dwarf_sections &sections, bool dwarf64, bool big_endian,
                   uint64_t str_offsets_base, const attribute_value &value, error_callback on_error,
                   void *data, const char **string);
int resolve_address_index(const dwarf_sections &sections, uint64_t addr_base, int address_size,
                          bool big_endian, uint64_t index, error_callback on_error, void *data,
                          uint64_t *address);

// The range attributes of one DIE.
struct pc_range_attributes {
  attribute_value low_pc;
  attribute_value high_pc;
  attribute_value ranges;
  bool has_low_pc;
  bool has_high_pc;
  bool has_ranges;

  // Notes NAME's VALUE when it is one of the three range attributes.
  void note(uint64_t name, const attribute_value &value);
  bool any() const { return has_ranges || (has_low_pc && has_high_pc); }
};

// The offset in .debug_rnglists of the list that RANGES (a section offset,
// or an index into the table at the unit's range-lists base) names for
// UNIT of version 5: null, or what lies outside the section.
const char *rnglist_offset(const dwarf_module &module, const dwarf_unit &unit,
                           const attribute_value &ranges, uint64_t *offset);

// Calls ADD(TARGET, low, high) for every address range of a DIE, with the
// module's load address added.
using add_range_fn = int (*)(backtrace_state *state, void *target, uint64_t low, uint64_t high,
                             error_callback on_error, void *data);
int add_ranges(backtrace_state *state, const dwarf_module &module, const dwarf_unit &unit,
               uint64_t base, const pc_range_attributes &attributes, add_range_fn add, void *target,
               error_callback on_error, void *data);

// A cursor over UNIT's DIEs from its first one.
dwarf_cursor unit_cursor(const dwarf_module &module, const dwarf_unit &unit,
                         error_callback on_error, void *data);

// Binary search of the unit whose .debug_info bytes hold OFFSET.
dwarf_unit *find_unit_by_offset(const dwarf_module &module, uint64_t offset);

// Index of the innermost entry of a sorted, sentinel-ended array of
// records (each starting with low and high) that holds PC, or -1.
template <class Range>
ptrdiff_t find_covering_range(const Range *ranges, size_t count, uint64_t pc) {
  size_t lo = 0;
  size_t hi = count;
  ptrdiff_t found = -1;
  while (lo < hi) {
    const size_t middle = lo + (hi - lo) / 2;
    if (pc < ranges[middle].low)
      hi = middle;
    else if (pc > ranges[middle + 1].low)
      lo = middle + 1;
    else {
      found = ptrdiff_t(middle);
      break;
    }
  }
  if (found < 0)
    return -1;
  while (size_t(found) + 1 < count && ranges[found + 1].low == pc)
    ++found;
  for (; found >= 0; --found)
    if (ranges[found].high > pc)
      return found;
  return -1;
}

// The slot of an open-addressing table of CAPACITY slots (a power of two)
// that holds the record MATCHES accepts, or else the free slot where it
// would go; the search starts at HASH and passes the slots USED accepts.
template <class Slot, class Used, class Matches>
Slot *probe_slots(Slot *slots, size_t capacity, size_t hash, Used used, Matches matches) {
  size_t at = hash & (capacity - 1);
  while (used(slots[at]) && !matches(slots[at]))
    at = (at + 1) & (capacity - 1);
  return &slots[at];
}

// Empties BUFFER and gives all its memory back.
inline void discard_buffer(backtrace_state *state, growable_buffer *buffer, error_callback on_error,
                           void *data) {
  buffer->spare += buffer->used;
  buffer->used = 0;
  buffer_release(state, buffer, on_error, data);
}

// Sorts the records of BUFFER and appends SENTINEL after them. Returns 1,
// or 0 when memory runs out.
template <class Record>
int sort_and_end(backtrace_state *state, growable_buffer *buffer, record_compare compare,
                 const Record &sentinel, error_callback on_error, void *data) {
  sort_records(buffer->base, buffer->used / sizeof(Record), sizeof(Record), compare);
  auto *end = static_cast<Record *>(buffer_grow(state, sizeof(Record), on_error, data, buffer));
  if (!end)
    return 0;
  *end = sentinel;
  return 1;
}

// How many ranges the unit map, or one unit's function tables, may still
// take. Every range kept costs its file at least two bytes: of the DIEs
// (an abbreviation code and a one-byte low pc) or of a list (a pair of
// one-byte addresses; a .debug_rnglists entry takes three), and a list is
// kept once per table however many DIEs, or units, name it. So a file
// gives at most (DIE bytes + list bytes) / 2 ranges, and the budget, four
// times that and 4096 more for the smallest files, is never reached by
// one. Only DIEs naming one list with different bases (one per unit, or
// the units' own low pcs) keep copies, and those, growing with the square
// of the file, are cut.
struct range_budget {
  uint64_t left;

  static range_budget for_bytes(const dwarf_module &module, uint64_t die_bytes) {
    const uint64_t lists =
        module.sections.size[debug_ranges] + module.sections.size[debug_rnglists];
    return {2 * (die_bytes + lists) + 4096};
  }
  // Takes one range; false, after reporting, when none is left.
  bool take(error_callback on_error, void *data) {
    if (left == 0) {
      plain_error(on_error, data, "range lists overlap beyond their section", 0);
      return false;
    }
    --left;
    return true;
  }
};

// Appends [LOW, HIGH) of OWNER to the range records of BUFFER (each
// {low, high, owner}); a range that starts where the last one of the same
// owner ends, or one byte after it, extends that one instead, unless that
// one's index is below FLOOR. An empty range covers no pc and is left out.
template <class Range, class Owner>
int append_range(backtrace_state *state, growable_buffer *buffer, uint64_t low, uint64_t high,
                 Owner *owner, Owner *Range::*owner_field, error_callback on_error, void *data,
                 size_t floor = 0) {
  if (low >= high)
    return 1;
  if (buffer->used / sizeof(Range) > floor) {
    auto *last = reinterpret_cast<Range *>(buffer->base + buffer->used) - 1;
    if (last->*owner_field == owner && (low == last->high || low == last->high + 1)) {
      if (high > last->high)
        last->high = high;
      return 1;
    }
  }
  auto *range = static_cast<Range *>(buffer_grow(state, sizeof(Range), on_error, data, buffer));
  if (!range)
    return 0;
  *range = Range{};
  range->low = low;
  range->high = high;
  range->*owner_field = owner;
  return 1;
}

// Gives every unit of MODULE its line table, one for all the units that
// would read one program alike. Returns 0 when memory runs out.
int share_line_tables(backtrace_state *state, dwarf_module *module, error_callback on_error,
                      void *data);

// Reads UNIT's line program, unless a unit that reads it alike has, and
// its function table (on its first lookup). Returns 1, or 0 when the line
// program cannot be used.
int read_unit_lines(backtrace_state *state, dwarf_module *module, dwarf_unit *unit,
                    error_callback on_error, void *data);

// The function table of UNIT, read with the file table of its line table.
int read_function_table(backtrace_state *state, dwarf_module *module, dwarf_unit *unit,
                        error_callback on_error, void *data);

// File INDEX of UNIT's line table as UNIT reports it; null when memory runs
// out.
const char *line_file_name(backtrace_state *state, dwarf_module *module, const dwarf_unit &unit,
                           size_t index, error_callback on_error, void *data);
// Gives the joined names' index back (the names are the module's).
void release_joined_paths(backtrace_state *state, dwarf_module *module);

// UNIT's name joined to its compilation directory, built once.
const char *unit_absolute_filename(backtrace_state *state, dwarf_module *module, dwarf_unit *unit,
                                   error_callback on_error, void *data);

// DIRECTORY + "/" + NAME in memory owned by MODULE; NAME alone when it is
// absolute or DIRECTORY is null.
const char *join_path(backtrace_state *state, dwarf_module *module, const char *directory,
                      const char *name, error_callback on_error, void *data);

int lookup_lines(backtrace_state *state, uintptr_t pc, frame_callback on_frame,
                 error_callback on_error, void *data);
int lookup_pc_in_module(backtrace_state *state, dwarf_module *module, uintptr_t pc,
                        frame_callback on_frame, error_callback on_error, void *data, int *found);
int report_inlined_frames(backtrace_state *state, uintptr_t pc, const function_entry *function,
                          frame_callback on_frame, void *data, const char **filename, int *lineno);

} // namespace framewalk
