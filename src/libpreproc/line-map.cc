// The line-map table: laying out ordinary and macro locations, and the
// ad-hoc table for locations that do not fit into one integer.

#include "libpreproc/include/line-map.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "portability/alloc-or-die.h"
#include "portability/file-names.h"
#include "portability/hashtab.h"
#include "wox-assert.h"

// Hands out integer locations from two ends of one number space. Ordinary maps grow upward as
// linemap_add starts a stretch of a file and linemap_line_start and linemap_position_for_column
// number its lines and columns, while macro maps grow downward with one location per token. A
// caret with a short range is packed into the low bits of an ordinary location, and whatever does
// not fit goes to a hashed ad-hoc table. The calls share the highest locations, the column hint
// and the exhausted flag, so files, lines and columns must be requested in reading order. Adding a
// map may move its array, which ends the life of earlier map pointers.
line_map_table *line_table;
std::uint64_t num_expanded_macros_counter;
std::uint64_t num_macro_tokens_counter;

namespace {

// Gives 31 for 5 bits and 0 for 0 bits, so maps without range bits need no special case. bits must
// be smaller than the width of location_t.
location_t low_bits_mask(unsigned bits) {
  return (location_t{1} << bits) - 1;
}

ordinary_line_map *last_ordinary_map(line_map_table *table) {
  wox_assert(table->ordinary_maps.used > 0);
  return &table->ordinary_maps.maps[table->ordinary_maps.used - 1];
}

// Where the ordinary location space ends for good: later lines and columns
// are unknown. Pinning the highest locations just below the limit keeps
// every later request on the overflow path.
void pin_exhausted_location_space(line_map_table *table) {
  // linemap_add starts at highest_location + 1, which now equals the limit and is refused. The
  // flag makes the line and column functions return 0.
  table->highest_location = LINE_MAP_ORDINARY_LOCATION_LIMIT - 1;
  table->highest_line = LINE_MAP_ORDINARY_LOCATION_LIMIT - 1;
  table->max_column_hint = 1;
  table->location_space_exhausted = true;
}

} // namespace

// Macro maps' location arrays are carved from blocks of this many
// locations: one allocation serves many expansions, and the table frees
// them all at once.
constexpr std::uint64_t macro_location_block_size = 1 << 16;

// Header and locations share one allocation, with the array running on past its declared single
// element. Blocks are not resized or moved, so the pointers that macro maps keep into them hold
// until the table is released.
struct macro_location_block {
  macro_location_block *next;
  // Both size and used count locations, not bytes.
  std::uint64_t size;
  std::uint64_t used;
  location_t locations[1];
};

namespace {

// Grows one of the two map arrays geometrically and appends N zero-filled
// records. Only the appended records are cleared: the room beyond them is
// left untouched, so that a large array's spare half costs address space
// and not memory.
template <typename Map, typename Info>
Map *append_maps(line_map_table *table, Info &info, std::uint64_t n) {
  // The test is written as a subtraction because used never exceeds allocated, so it cannot wrap.
  if (info.allocated - info.used < n) {
    wox_assert(table->size_rounder != nullptr);
    // An empty array starts with a request for 2 * 128 = 256 records. A full array of 256 that
    // needs one more asks for 2 * 257 = 514.
    std::uint64_t request = 2 * std::max(info.used + n, info.allocated ? info.allocated : 128);
    std::uint64_t bytes = table->size_rounder(request * sizeof(Map));
    // The rounder may return more bytes than were asked for, and dividing again turns the surplus
    // into usable records. The assertion below catches a rounder that returns too few.
    std::uint64_t allocated = bytes / sizeof(Map);
    wox_assert(allocated >= info.used + n);
    // The array may move here, so pointers to maps of this kind taken before the call must be
    // fetched again.
    info.maps = static_cast<Map *>(table->reallocator(info.maps, allocated * sizeof(Map)));
    info.allocated = allocated;
  }
  Map *first = info.maps + info.used;
  std::memset(static_cast<void *>(first), 0, n * sizeof(Map));
  info.used += n;
  return first;
}

// Turns an ad-hoc location into its entry by removing the marker and using the rest as an index.
// The reference is good only until the entry array next grows.
const adhoc_loc_entry &adhoc_entry(const line_map_table *table, location_t loc) {
  wox_assert(IS_ADHOC_LOC(loc));
  location_t index = loc & MAX_LOCATION_T;
  wox_assert(index < table->adhoc_used);
  return table->adhoc_entries[index];
}

// Adds up the same five fields that adhoc_entry_equal compares, so equal entries hash alike.
// Collisions from the plain sum are settled by the comparison. Since the data pointer is hashed by
// address, a changed address makes the old hash position useless.
std::uint32_t adhoc_entry_hash(const void *entry) {
  const auto *e = static_cast<const adhoc_loc_entry *>(entry);
  std::uint64_t sum = e->locus + e->src_range.m_start + e->src_range.m_finish +
                      reinterpret_cast<std::uintptr_t>(e->data) + e->discriminator;
  return static_cast<std::uint32_t>(sum);
}

int adhoc_entry_equal(const void *entry, const void *key) {
  const auto *a = static_cast<const adhoc_loc_entry *>(entry);
  const auto *b = static_cast<const adhoc_loc_entry *>(key);
  return a->locus == b->locus && a->src_range.m_start == b->src_range.m_start &&
         a->src_range.m_finish == b->src_range.m_finish && a->data == b->data &&
         a->discriminator == b->discriminator;
}

// No delete function is given, because the slots point into the table's entry array and do not own
// what they point to.
hashtab *new_adhoc_hash_table() {
  return hashtab_create(100, adhoc_entry_hash, adhoc_entry_equal, nullptr);
}

// The entry array moved: the hash table still points into the old block.
struct adhoc_move {
  // Kept as an integer, since the old block may already be freed and its pointer must not be used
  // for pointer arithmetic.
  std::uintptr_t old_base;
  adhoc_loc_entry *new_base;
};

// Turns a stale pointer into an index and that into a pointer in the new block: a byte offset of
// three entry sizes gives entry 3. Hash positions stay right, as they depend on the contents and
// not on the entry's address. Returning 1 keeps the traversal going.
int adhoc_entry_rebase(void **slot, void *data) {
  const auto *move = static_cast<const adhoc_move *>(data);
  std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(*slot) - move->old_base;
  *slot = move->new_base + offset / sizeof(adhoc_loc_entry);
  return 1;
}

void grow_adhoc_entries(line_map_table *table) {
  std::uint64_t allocated = table->adhoc_allocated ? 2 * table->adhoc_allocated : 128;
  line_map_reallocator reallocator = table->reallocator ? table->reallocator : realloc_or_die;
  // Has to be read before reallocating, as it is what the slots' old pointers are measured from.
  auto old_base = reinterpret_cast<std::uintptr_t>(table->adhoc_entries);
  auto *entries = static_cast<adhoc_loc_entry *>(
      reallocator(table->adhoc_entries, allocated * sizeof(adhoc_loc_entry)));
  table->adhoc_entries = entries;
  table->adhoc_allocated = allocated;
  // Nothing needs adjusting for a first allocation or a block that grew in place.
  // get_or_create_combined_loc holds a slot pointer across this call, so the traversal must not
  // resize the hash table.
  if (old_base != 0 && old_base != reinterpret_cast<std::uintptr_t>(entries)) {
    adhoc_move move{old_base, entries};
    hashtab_traverse_fixed(table->adhoc_table, adhoc_entry_rebase, &move);
  }
}

// Whether a caret with a range can be stored as the caret plus a width in
// its map's range bits.
bool range_fits_in_location_p(line_map_table *table, location_t locus, location_t start,
                              location_t finish, void *data, std::uint32_t discriminator) {
  // Packed form has room for a caret and a width only, so data, a discriminator or a caret that
  // differs from the start calls for an ad-hoc entry.
  if (data || discriminator != 0 || locus != start)
    return false;
  if (locus >= LINE_MAP_PACKED_RANGE_LIMIT || start < RESERVED_LOCATION_COUNT || finish < start)
    return false;
  // The width is a distance within ordinary space, so neither end may be a macro location.
  location_t lowest_macro = LINEMAPS_MACRO_LOWEST_LOCATION(table);
  return locus < lowest_macro && finish < lowest_macro;
}

} // namespace

// --- Map access --------------------------------------------------------

bool linemap_map_is_macro_p(const line_map *map) {
  // Maps carry no kind tag; the start location decides. This works because linemap_add refuses
  // starts at or above the limit and linemap_start_shared_macro_map refuses starts below it. Null
  // counts as not a macro map.
  return map && map->start_location >= LINE_MAP_ORDINARY_LOCATION_LIMIT;
}

// Accepts null and returns it, which the resolvers use to report that no map was reached.
// linemap_check_macro below fails on null instead.
const ordinary_line_map *linemap_check_ordinary(const line_map *map) {
  wox_assert(!linemap_map_is_macro_p(map));
  return static_cast<const ordinary_line_map *>(map);
}

const macro_line_map *linemap_check_macro(const line_map *map) {
  wox_assert(linemap_map_is_macro_p(map));
  return static_cast<const macro_line_map *>(map);
}

const ordinary_line_map *LINEMAPS_ORDINARY_MAP_AT(const line_map_table *table,
                                                  std::uint64_t index) {
  wox_assert(index < table->ordinary_maps.used);
  return &table->ordinary_maps.maps[index];
}

const macro_line_map *LINEMAPS_MACRO_MAP_AT(const line_map_table *table, std::uint64_t index) {
  wox_assert(index < table->macro_maps.used);
  return &table->macro_maps.maps[index];
}

// For macro maps, the last one is the newest and has the lowest start.
const line_map *LINEMAPS_LAST_MAP(const line_map_table *table, bool macro) {
  if (macro) {
    wox_assert(table->macro_maps.used > 0);
    return &table->macro_maps.maps[table->macro_maps.used - 1];
  }
  wox_assert(table->ordinary_maps.used > 0);
  return &table->ordinary_maps.maps[table->ordinary_maps.used - 1];
}

// Without macro maps, the bound is one past the highest plain location. Ordinary locations then
// compare as below it, and the first macro map ends exactly at MAX_LOCATION_T.
location_t LINEMAPS_MACRO_LOWEST_LOCATION(const line_map_table *table) {
  if (table->macro_maps.used == 0)
    return MAX_LOCATION_T + 1;
  return table->macro_maps.maps[table->macro_maps.used - 1].start_location;
}

// --- Table set-up ------------------------------------------------------

void linemap_table_init(line_map_table *table, location_t builtin_location) {
  *table = line_map_table{};
  // Set just below the first usable number, so that the first map starts past the reserved
  // locations.
  table->highest_location = RESERVED_LOCATION_COUNT - 1;
  table->highest_line = RESERVED_LOCATION_COUNT - 1;
  table->reallocator = realloc_or_die;
  table->adhoc_table = new_adhoc_hash_table();
  table->builtin_location = builtin_location;
}

line_map *linemap_new_maps(line_map_table *table, bool macro, std::uint64_t n) {
  if (macro)
    return append_maps<macro_line_map>(table, table->macro_maps, n);
  return append_maps<ordinary_line_map>(table, table->ordinary_maps, n);
}

void adhoc_loc_table_free(line_map_table *table) {
  if (table->adhoc_table) {
    hashtab_delete(table->adhoc_table);
    table->adhoc_table = nullptr;
  }
}

// Frees the blocks, both map arrays and the entries, which makes every map pointer and macro
// location array taken from the table invalid. The arrays go to std::free, so the reallocator in
// use must return memory that std::free accepts.
void linemap_table_release(line_map_table *table) {
  for (macro_location_block *block = table->macro_location_blocks, *next; block; block = next) {
    // The link is read before the block that holds it is freed.
    next = block->next;
    std::free(block);
  }
  table->macro_location_blocks = nullptr;
  std::free(table->macro_maps.maps);
  std::free(table->ordinary_maps.maps);
  std::free(table->adhoc_entries);
  table->macro_maps = {};
  table->ordinary_maps = {};
  table->adhoc_entries = nullptr;
  table->adhoc_used = table->adhoc_allocated = 0;
  // The hash table's slots point at entries already freed, which does no harm because deleting it
  // runs no function on them.
  adhoc_loc_table_free(table);
}

// Builds the hash anew from the entry array, for entries whose addresses or data pointers no
// longer match the old hash. Indices stay the same, so ad-hoc locations already handed out keep
// their meaning. The old pointer is simply overwritten, so a previous hash table has to be dropped
// with adhoc_loc_table_free first.
void linemap_rebuild_adhoc_table(line_map_table *table) {
  table->adhoc_table = new_adhoc_hash_table();
  for (std::uint64_t i = 0; i < table->adhoc_used; i++) {
    void **slot = hashtab_find_slot(table->adhoc_table, &table->adhoc_entries[i], HASHTAB_INSERT);
    *slot = &table->adhoc_entries[i];
  }
}

// --- Ordinary maps -----------------------------------------------------

const ordinary_line_map *linemap_add(line_map_table *table, lc_reason reason, unsigned sysp,
                                     const char *file_name, linenum_type line) {
  location_t start = table->highest_location + 1;
  if (start < LINE_MAP_MAX_LOCATION_WITH_COLS) {
    // Rounds the start up so that its range bits are zero: with highest location 100 and 5 range
    // bits, 101 becomes 128. A start with low bits set would read as a location with a packed
    // range.
    location_t mask = low_bits_mask(table->default_range_bits);
    start = (start + mask) & ~mask;
  }

  std::uint64_t used = table->ordinary_maps.used;
  // The binary search in linemap_ordinary_map_lookup needs starts that do not decrease.
  wox_assert(used == 0 || table->ordinary_maps.maps[used - 1].start_location <= start);
  wox_assert(reason != LC_RENAME || table->include_depth > 0);
  wox_assert(reason != LC_LEAVE || used > 0);
  wox_assert(reason != LC_ENTER_MACRO);

  if (reason == LC_LEAVE && !file_name && MAIN_FILE_P(&table->ordinary_maps.maps[used - 1])) {
    // Leaving the main file: nothing to return to.
    table->include_depth--;
    return nullptr;
  }

  if (table->location_space_exhausted || start >= LINE_MAP_ORDINARY_LOCATION_LIMIT) {
    // No location is left for the new map's lines. Keep following the
    // include nesting so that leaving files later still balances.
    pin_exhausted_location_space(table);
    if (reason == LC_ENTER)
      table->include_depth++;
    else if (reason == LC_LEAVE && table->include_depth > 0)
      table->include_depth--;
    return nullptr;
  }

  // This may move the array, so the code from here on reaches older maps by index or by a fresh
  // lookup.
  auto *map = static_cast<ordinary_line_map *>(linemap_new_maps(table, false, 1));
  std::uint64_t index = used;
  // Set before the includer is looked up below, as that search may compare against the new map's
  // start.
  map->start_location = start;
  if (file_name && *file_name == '\0' && reason != LC_RENAME_VERBATIM)
    file_name = "<stdin>";
  // The map records the reason as it was given, so a verbatim rename stays recognizable. From here
  // on the local copy treats it as an ordinary rename.
  map->reason = reason;
  if (reason == LC_RENAME_VERBATIM)
    reason = LC_RENAME;

  const ordinary_line_map *includer = nullptr;
  if (reason == LC_LEAVE) {
    const ordinary_line_map *left = &table->ordinary_maps.maps[index - 1];
    wox_assert(!MAIN_FILE_P(left));
    includer = linemap_includer_map(table, left);
    wox_assert(includer != nullptr);
    // Without a file name, the new map resumes the includer, taking over its name and system
    // header state. With one, the name must agree with the includer.
    if (!file_name) {
      sysp = includer->sysp;
      file_name = includer->file_name;
      const ordinary_line_map *after_includer = includer + 1;
      // A rename right after the includer means that its map was split, so the line is taken from
      // the include location itself and the next one follows. Otherwise, the next map's start,
      // decoded through the includer, tells which line the includer had reached. The next map
      // exists, because the map being left comes after its includer.
      if (after_includer->reason == LC_RENAME)
        line = SOURCE_LINE(includer, left->included_from) + 1;
      else
        line = SOURCE_LINE(includer, after_includer->start_location);
    } else {
      wox_assert(compare_file_names(file_name, includer->file_name) == 0);
    }
  }

  map->sysp = static_cast<unsigned char>(sysp);
  map->first_line = line;
  // Stores the pointer and not a copy, so the string must live as long as the table.
  map->file_name = file_name;
  // A new map has no room for columns yet. linemap_line_start sets the widths when it learns how
  // long the lines are.
  map->m_column_and_range_bits = 0;
  map->m_range_bits = 0;
  table->ordinary_maps.cache = index;
  table->highest_location = start;
  table->highest_line = start;
  // With a hint of 0, the next linemap_position_for_column call goes through linemap_line_start,
  // which can then widen the map.
  table->max_column_hint = 0;

  switch (reason) {
  case LC_ENTER:
    if (table->include_depth == 0) {
      map->included_from = 0;
    } else {
      // The start of the line that holds the location just before this map.
      const ordinary_line_map *before = map - 1;
      // Maps that share the new start cover no location before it, so they are skipped.
      while (before > table->ordinary_maps.maps && before->start_location == start)
        before--;
      // Clearing the column and range bits leaves the line's offset. For a map starting at 4096
      // with 12 bits and a new start of 10000, 5903 becomes 4096, so included_from is 8192.
      location_t offset =
          (start - 1 - before->start_location) & ~low_bits_mask(before->m_column_and_range_bits);
      map->included_from = before->start_location + offset;
    }
    if (table->trace_includes) {
      // The depth is raised only after printing, so the main file gets no dots and a file it
      // includes gets one.
      for (std::uint32_t i = 0; i < table->include_depth; i++)
        std::fputc('.', stderr);
      std::fprintf(stderr, " %s\n", file_name);
    }
    table->include_depth++;
    break;
  case LC_RENAME:
    // A rename stays in the same file, so it keeps the includer of the map before it.
    map->included_from = index > 0 ? map[-1].included_from : 0;
    break;
  case LC_LEAVE:
    table->include_depth--;
    // The new map continues the includer, so it takes the includer's own includer.
    map->included_from = includer->included_from;
    break;
  case LC_MODULE:
    map->included_from = 0;
    break;
  default:
    break;
  }
  return map;
}

// Starts a line and returns its column 0 location, or 0 once the location space is used up. It
// keeps the current map if its widths suit the line, changes the widths in place if that is
// possible, and otherwise adds a rename map. At least one ordinary map must exist.
location_t linemap_line_start(line_map_table *table, linenum_type line,
                              std::uint32_t max_column_hint) {
  ordinary_line_map *map = last_ordinary_map(table);
  if (table->location_space_exhausted)
    return 0;

  location_t highest = table->highest_location;
  linenum_type last_line = SOURCE_LINE(map, table->highest_line);
  // Signed, so that a step back to an earlier line shows as negative and leads to a new layout.
  std::int64_t line_delta = static_cast<std::int64_t>(line) - last_line;
  unsigned column_bits = map->m_column_and_range_bits - map->m_range_bits;
  location_t result;

  // A new layout is needed when lines go back, when the line is too long for the columns, when
  // short lines waste wide columns, or when the space is too full for range bits or columns. A
  // forward jump counts if it costs too many numbers: with 12 bits, 83 lines give 996 and are
  // kept, 84 give 1008 and are not.
  bool new_layout = line_delta < 0 ||
                    (line_delta > 10 && line_delta * map->m_column_and_range_bits > 1000) ||
                    max_column_hint >= (std::uint64_t{1} << column_bits) ||
                    (max_column_hint <= 80 && column_bits >= 10) ||
                    (highest > LINE_MAP_PACKED_RANGE_LIMIT && map->m_range_bits > 0) ||
                    (highest > LINE_MAP_MAX_LOCATION_WITH_COLS &&
                     (table->max_column_hint != 0 || highest >= LINE_MAP_ORDINARY_LOCATION_LIMIT));
  if (!new_layout) {
    // The map's widths stay, so the hint that belongs to them stays too, even if this line asked
    // for less.
    max_column_hint = table->max_column_hint;
    result =
        table->highest_line + (static_cast<location_t>(line_delta) << map->m_column_and_range_bits);
  } else {
    unsigned range_bits;
    unsigned column_and_range_bits;
    if (max_column_hint >= (std::uint64_t{1} << 31) || highest > LINE_MAP_MAX_LOCATION_WITH_COLS) {
      if (highest >= LINE_MAP_ORDINARY_LOCATION_LIMIT) {
        pin_exhausted_location_space(table);
        return 0;
      }
      // Too many locations are used up to give this line columns.
      column_bits = 0;
      range_bits = 0;
      max_column_hint = 1;
    } else {
      // Range bits are spent only while locations are low enough for packed ranges.
      range_bits = highest <= LINE_MAP_PACKED_RANGE_LIMIT ? table->default_range_bits : 0;
      column_bits = 7;
      // Finds the smallest width from 7 bits up that holds the hint. A hint of 200 gives 8 bits
      // and is then raised to 256, the first column that does not fit.
      while (max_column_hint >= (std::uint64_t{1} << column_bits))
        column_bits++;
      max_column_hint = 1u << column_bits;
    }
    column_and_range_bits = column_bits + range_bits;

    // Lines beyond this offset from the map's first line would overflow the
    // 32 bits a map gives its line offsets and columns together.
    std::uint64_t line_limit =
        column_and_range_bits >= 32 ? 1 : std::uint64_t{1} << (32 - column_and_range_bits);
    // Widths may change in place only while the map is still on its first line, since locations on
    // later lines would decode to other lines afterwards. The highest column in use must fit too,
    // and the range bits may not shrink.
    bool reuse = line_delta >= 0 && last_line == map->first_line &&
                 SOURCE_COLUMN(map, highest) < (std::uint64_t{1} << column_bits) &&
                 line - map->first_line < line_limit && map->m_range_bits <= range_bits;
    if (!reuse) {
      if (!linemap_add(table, LC_RENAME, map->sysp, map->file_name, line)) {
        pin_exhausted_location_space(table);
        return 0;
      }
      // Fetched again because linemap_add made another map the last one and may have moved the
      // array.
      map = last_ordinary_map(table);
    }
    map->m_column_and_range_bits = static_cast<unsigned char>(column_and_range_bits);
    map->m_range_bits = static_cast<unsigned char>(range_bits);
    result = map->start_location +
             (static_cast<location_t>(line - map->first_line) << column_and_range_bits);
  }

  // The shifted line offset can pass the limit even when the map's start was below it.
  if (result >= LINE_MAP_ORDINARY_LOCATION_LIMIT) {
    pin_exhausted_location_space(table);
    return 0;
  }
  table->highest_line = result;
  table->highest_location = std::max(table->highest_location, result);
  table->max_column_hint = max_column_hint;
  return result;
}

// Gives the location of a column on the line last started. A column beyond the hint makes the line
// start over with a wider layout, which may put it into a new map, so later columns continue from
// there.
location_t linemap_position_for_column(line_map_table *table, std::uint32_t column) {
  const ordinary_line_map *map = last_ordinary_map(table);
  if (table->location_space_exhausted)
    return 0;
  location_t r = table->highest_line;
  if (column >= table->max_column_hint) {
    // If the column is too wide or the space too full for columns, the whole line shares its start
    // location.
    if (column >= (std::uint32_t{1} << 31) || r > LINE_MAP_MAX_LOCATION_WITH_COLS)
      return r;
    // Asks for 50 columns more than needed, so that the following tokens do not force another
    // layout at once. Column 130 requests 180 and gets 8 bits, which serve up to column 255.
    r = linemap_line_start(table, SOURCE_LINE(map, r), column + 50);
    if (table->location_space_exhausted)
      return 0;
    map = last_ordinary_map(table);
    if (map->m_column_and_range_bits == 0)
      return r;
  }
  // Shifting past the range bits leaves them zero, which makes the result a pure location. Column
  // 10 with 5 range bits adds 320.
  r += static_cast<location_t>(column) << map->m_range_bits;
  table->highest_location = std::max(table->highest_location, r);
  return r;
}

location_t linemap_position_for_line_and_column(line_map_table *table, const ordinary_line_map *map,
                                                linenum_type line, std::uint32_t column) {
  wox_assert(line >= map->first_line);
  location_t r = map->start_location +
                 (static_cast<location_t>(line - map->first_line) << map->m_column_and_range_bits);
  // Above this bound, the column is left out and the result stands for the whole line.
  if (r <= LINE_MAP_MAX_LOCATION_WITH_COLS)
    r += (column & low_bits_mask(map->m_column_and_range_bits)) << map->m_range_bits;
  location_t limit = LINEMAPS_MACRO_LOWEST_LOCATION(table);
  // A result that would run into the macro area is pulled back to the last ordinary location, or
  // it would be looked up as a macro token.
  if (r >= limit)
    r = limit - 1;
  if (!table->location_space_exhausted)
    table->highest_location = std::max(table->highest_location, r);
  return r;
}

// Resumes the file that was being read before other maps were added. map_count is the number of
// ordinary maps there were at that time, so that index is the first added map, and it must exist.
location_t linemap_module_restore(line_map_table *table, std::uint64_t map_count) {
  wox_assert(map_count > 0);
  const ordinary_line_map *before =
      linemap_check_ordinary(LINEMAPS_ORDINARY_MAP_AT(table, map_count - 1));
  const ordinary_line_map *after = LINEMAPS_ORDINARY_MAP_AT(table, map_count);
  // The location just before the first added map shows which line the file had reached.
  linenum_type last_line = SOURCE_LINE(before, after->start_location - 1);
  unsigned sysp = before->sysp;
  const char *file_name = before->file_name;
  location_t included_from = before->included_from;
  // Adding may move the array, so nothing above is used past this point.
  const ordinary_line_map *map = linemap_add(table, LC_RENAME_VERBATIM, sysp, file_name, last_line);
  if (!map)
    return 0;
  // linemap_add copied the includer from the map before it, which belongs to what was added in
  // between, so the saved value is put back.
  const_cast<ordinary_line_map *>(map)->included_from = included_from;
  return map->start_location;
}

location_t linemap_enter_module_map(line_map_table *table, location_t includer,
                                    const char *file_name) {
  const ordinary_line_map *map = linemap_add(table, LC_MODULE, 0, file_name, 0);
  if (!map)
    return 0;
  // linemap_add leaves 0 for a module. The includer has to be set before the line is started,
  // because a rename map added there would copy it.
  const_cast<ordinary_line_map *>(map)->included_from = includer;
  return linemap_line_start(table, 0, 0);
}

void linemap_set_included_from(line_map_table *table, location_t loc, location_t value) {
  const ordinary_line_map *map = linemap_ordinary_map_lookup(table, loc);
  wox_assert(map != nullptr);
  const_cast<ordinary_line_map *>(map)->included_from = value;
}

void linemap_report_open_files(line_map_table *table) {
  // Starts with the file being read and climbs to the main file, so the innermost open file is
  // reported first.
  for (const ordinary_line_map *map = last_ordinary_map(table); map && !MAIN_FILE_P(map);
       map = linemap_includer_map(table, map))
    std::fprintf(stderr, "line-map: file \"%s\" entered but not left\n", map->file_name);
}

// --- Macro maps --------------------------------------------------------

location_t *linemap_alloc_macro_locations(line_map_table *table, std::uint32_t token_count) {
  // Two locations per token, computed in 64 bits so that a large token count cannot wrap.
  const std::uint64_t count = 2 * std::uint64_t{token_count};
  macro_location_block *block = table->macro_location_blocks;
  // Only the first block is checked for room. What is left in the blocks behind it stays unused.
  if (!block || block->size - block->used < count) {
    const std::uint64_t size = std::max<std::uint64_t>(count, macro_location_block_size);
    auto *fresh = static_cast<macro_location_block *>(
        malloc_or_die(offsetof(macro_location_block, locations) + size * sizeof(location_t)));
    fresh->size = size;
    fresh->used = 0;
    // A block bigger than the usual size goes behind the current one, so
    // that the current one's room is still used.
    if (block && size > macro_location_block_size) {
      fresh->next = block->next;
      block->next = fresh;
    } else {
      fresh->next = block;
      table->macro_location_blocks = fresh;
    }
    block = fresh;
  }
  location_t *locations = block->locations + block->used;
  block->used += count;
  // The allocation is not cleared, so the pairs are zeroed here. A token that is not filled in
  // then reads as location 0.
  std::memset(locations, 0, count * sizeof(location_t));
  return locations;
}

const macro_line_map *linemap_start_shared_macro_map(line_map_table *table,
                                                     const cpp_identifier_node *macro,
                                                     location_t expansion,
                                                     std::uint32_t token_count,
                                                     location_t *locations) {
  // Takes the numbers directly below the newest macro map, so maps follow one another without
  // gaps, in decreasing order. If the lowest start were 5000, 8 tokens would get 4992 to 4999. The
  // macro map search depends on this order.
  location_t start = LINEMAPS_MACRO_LOWEST_LOCATION(table) - token_count;
  if (start < LINE_MAP_ORDINARY_LOCATION_LIMIT)
    return nullptr;
  auto *map = static_cast<macro_line_map *>(linemap_new_maps(table, true, 1));
  map->start_location = start;
  map->token_count = token_count;
  map->macro = macro;
  map->expansion_point = expansion;
  // The map only borrows the array, which must hold two locations per token and outlive the map.
  // Maps given the same array see each other's changes.
  map->macro_locations = locations;
  table->macro_maps.cache = table->macro_maps.used - 1;
  return map;
}

const macro_line_map *linemap_start_macro_map(line_map_table *table,
                                              const cpp_identifier_node *macro,
                                              location_t expansion, std::uint32_t token_count) {
  // Tested before allocating, although the call below tests it again, so that a refused map does
  // not use up room in a block.
  if (LINEMAPS_MACRO_LOWEST_LOCATION(table) - token_count < LINE_MAP_ORDINARY_LOCATION_LIMIT)
    return nullptr;
  return linemap_start_shared_macro_map(table, macro, expansion, token_count,
                                        linemap_alloc_macro_locations(table, token_count));
}

// Fills in one token's pair and returns the location that stands for the token. The index is
// widened first, so doubling it cannot wrap.
location_t linemap_add_macro_token(const macro_line_map *map, std::uint32_t token_index,
                                   location_t spelling, location_t definition) {
  linemap_check_macro(map);
  wox_assert(token_index < map->token_count);
  map->macro_locations[2 * std::uint64_t{token_index}] = spelling;
  map->macro_locations[2 * std::uint64_t{token_index} + 1] = definition;
  return map->start_location + token_index;
}

bool linemap_has_macro_maps_p(const line_map_table *table) {
  return table->macro_maps.maps != nullptr;
}

bool linemap_location_in_macro_area_p(const line_map_table *table, location_t loc) {
  loc = locus_of(table, loc);
  return table->macro_maps.used > 0 && loc >= LINEMAPS_MACRO_LOWEST_LOCATION(table);
}

// --- Combined locations ------------------------------------------------

location_t get_or_create_combined_loc(line_map_table *table, location_t locus, location_t start,
                                      location_t finish, void *data, std::uint32_t discriminator) {
  // Reduced to a plain locus, so an entry never refers to another entry and locus_of needs a
  // single step.
  locus = locus_of(table, locus);
  if (locus == 0 && !data)
    return 0;
  // Where range bits may be in use, the caret must have them clear, or its own width would mix
  // with the new one. The order of the tests matters: pure_location_p asserts on macro locations,
  // so they must be let through before it.
  wox_assert(locus < RESERVED_LOCATION_COUNT || locus >= LINE_MAP_PACKED_RANGE_LIMIT ||
             locus >= LINEMAPS_MACRO_LOWEST_LOCATION(table) || pure_location_p(table, locus));

  if (range_fits_in_location_p(table, locus, start, finish, data, discriminator)) {
    const ordinary_line_map *map = linemap_ordinary_map_lookup(table, locus);
    // The width is counted in columns. With 5 range bits, start 4096 and finish 4256, it is 160 >>
    // 5 = 5, and the result is 4101. A width of 32 would not fit. With no range bits, only an
    // empty width does.
    location_t width = (finish - start) >> map->m_range_bits;
    if (width < (location_t{1} << map->m_range_bits)) {
      table->optimized_ranges++;
      return locus | width;
    }
  }

  // A caret that is its own whole range needs no entry, as the plain location already says as
  // much.
  if (locus == start && locus == finish && !data && discriminator == 0)
    return locus;
  if (!data && discriminator == 0)
    table->unoptimized_ranges++;

  adhoc_loc_entry key{locus, {start, finish}, data, discriminator};
  void **slot = hashtab_find_slot(table->adhoc_table, &key, HASHTAB_INSERT);
  // An equal entry exists, so its index is reused and equal combinations get equal locations.
  if (*slot)
    return LINE_MAP_ADHOC_BASE |
           static_cast<location_t>(static_cast<adhoc_loc_entry *>(*slot) - table->adhoc_entries);

  // Growing may move the entries but leaves slot valid, so it can still be filled in below.
  if (table->adhoc_used == table->adhoc_allocated)
    grow_adhoc_entries(table);
  std::uint64_t index = table->adhoc_used++;
  // The key lives on the stack, so it is copied into the array and the slot is pointed at the
  // copy.
  table->adhoc_entries[index] = key;
  *slot = &table->adhoc_entries[index];
  return LINE_MAP_ADHOC_BASE | index;
}

namespace {

// The packed location linemap_make_location gives for a caret that is its
// own start and a finish both in the last ordinary map, such as a token the
// lexer has just read, found without the map lookups of the general path;
// false when the locations do not qualify or the range needs an ad-hoc
// entry.
bool pack_in_last_map(line_map_table *table, location_t caret, location_t start,
                      location_t finish, location_t *result) {
  // With the space exhausted, the highest locations no longer describe the last map, so the
  // general path decides.
  if (caret != start || table->ordinary_maps.used == 0 || table->location_space_exhausted)
    return false;
  const ordinary_line_map *map = &table->ordinary_maps.maps[table->ordinary_maps.used - 1];
  if (map->start_location < RESERVED_LOCATION_COUNT)
    return false;
  const location_t lowest_macro = LINEMAPS_MACRO_LOWEST_LOCATION(table);
  const location_t limit = std::min(lowest_macro, LINE_MAP_PACKED_RANGE_LIMIT);
  // Nothing ordinary lies beyond the last map, so its start and the limit are enough to show that
  // a location belongs to it without a search.
  if (caret < map->start_location || caret < RESERVED_LOCATION_COUNT || caret >= limit ||
      finish < map->start_location || finish < RESERVED_LOCATION_COUNT || finish >= limit)
    return false;
  const unsigned range_bits = map->m_range_bits;
  const location_t mask = low_bits_mask(range_bits);
  const location_t pure = caret & ~mask;
  // The finish may carry a packed range of its own, and its end is what counts. With 5 range bits,
  // 4258 is 4256 plus width 2 and ends at 4320. A caret at 4096 then gets width 7 and the result
  // 4103, the same as by the general path.
  const location_t range_finish = (finish & ~mask) + ((finish & mask) << range_bits);
  if (pure < RESERVED_LOCATION_COUNT || range_finish < pure || range_finish >= lowest_macro)
    return false;
  const location_t width = (range_finish - pure) >> range_bits;
  if (width < (location_t{1} << range_bits)) {
    table->optimized_ranges++;
    *result = pure | width;
    return true;
  }
  if (range_finish != pure)
    return false;
  *result = pure;
  return true;
}

} // namespace

// Builds a location from a caret and the outer ends of two others: the start of start's range and
// the finish of finish's range. An expression made from its operands' locations therefore covers
// them completely.
location_t linemap_make_location(line_map_table *table, location_t caret, location_t start,
                                 location_t finish) {
  location_t packed;
  if (pack_in_last_map(table, caret, start, finish, &packed))
    return packed;
  location_t pure = get_pure_location(table, caret);
  location_t range_start = get_source_range_of_loc(table, start).m_start;
  location_t range_finish = get_source_range_of_loc(table, finish).m_finish;
  return get_or_create_combined_loc(table, pure, range_start, range_finish, nullptr, 0);
}

// Removes both an ad-hoc wrapper and a packed width, so 4101 with 5 range bits becomes 4096. Macro
// and reserved locations have no range bits and must not be masked.
location_t get_pure_location(line_map_table *table, location_t loc) {
  loc = locus_of(table, loc);
  if (loc >= LINEMAPS_MACRO_LOWEST_LOCATION(table) || loc < RESERVED_LOCATION_COUNT)
    return loc;
  const ordinary_line_map *map = linemap_ordinary_map_lookup(table, loc);
  return loc & ~low_bits_mask(map->m_range_bits);
}

bool pure_location_p(line_map_table *table, location_t loc) {
  if (IS_ADHOC_LOC(loc))
    return false;
  const line_map *map = linemap_find_map(table, loc);
  // Reserved locations have no map and no range bits, so they count as pure.
  if (!map)
    return true;
  const ordinary_line_map *ordinary = linemap_check_ordinary(map);
  return (loc & low_bits_mask(ordinary->m_range_bits)) == 0;
}

location_extent get_source_range_of_loc(line_map_table *table, location_t loc) {
  if (IS_ADHOC_LOC(loc))
    return adhoc_entry(table, loc).src_range;
  // Only this part of the space can hold packed widths. Elsewhere the low bits belong to the
  // location itself, which then is its own start and finish.
  if (loc >= RESERVED_LOCATION_COUNT && loc <= LINE_MAP_PACKED_RANGE_LIMIT &&
      loc < LINEMAPS_MACRO_LOWEST_LOCATION(table)) {
    const ordinary_line_map *map = linemap_ordinary_map_lookup(table, loc);
    location_t mask = low_bits_mask(map->m_range_bits);
    location_t start = loc & ~mask;
    // Undoes the packing: with 5 range bits, 4101 gives start 4096 and finish 4096 + (5 << 5) =
    // 4256.
    return {start, start + ((loc & mask) << map->m_range_bits)};
  }
  return {loc, loc};
}

location_t get_location_from_adhoc_loc(const line_map_table *table, location_t loc) {
  return adhoc_entry(table, loc).locus;
}

// Accepts both kinds of location, unlike get_location_from_adhoc_loc, which asserts on a plain
// one. The stored locus is already plain, so the result is too.
location_t locus_of(const line_map_table *table, location_t loc) {
  return IS_ADHOC_LOC(loc) ? adhoc_entry(table, loc).locus : loc;
}

location_extent get_range_from_adhoc_loc(const line_map_table *table, location_t loc) {
  return adhoc_entry(table, loc).src_range;
}

void *get_data_from_adhoc_loc(const line_map_table *table, location_t loc) {
  return adhoc_entry(table, loc).data;
}

std::uint32_t get_discriminator_from_adhoc_loc(const line_map_table *table, location_t loc) {
  return adhoc_entry(table, loc).discriminator;
}

// A plain location has no entry to hold a discriminator and reads as 0, the value that lets a
// location stay plain.
std::uint32_t get_discriminator_of_loc(const line_map_table *table, location_t loc) {
  return IS_ADHOC_LOC(loc) ? adhoc_entry(table, loc).discriminator : 0;
}
