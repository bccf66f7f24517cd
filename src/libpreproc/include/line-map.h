// Source locations: every position in the source is one 64-bit location_t,
// given meaning by a table of line maps.
//
// The location space, from the bottom:
//   0                        the unknown location
//   1                        the built-in location
//   2 ... below 0x38...0     ordinary locations, allocated upward; those
//                            below 0x28...0 may carry a packed range, those
//                            up to 0x30...0 a column
//   0x38...0 ... 0x3f...f    macro locations, allocated downward, one per
//                            token of an expansion
//   above 0x3f...f           ad-hoc locations: 0x40...0 plus an index into
//                            the ad-hoc entries, for carets whose range or
//                            extra data does not fit into the integer
//
// An ordinary location inside a map is
//   start + ((line - first_line) << column_and_range_bits)
//         + (column << range_bits) + packed range width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <utility>

struct hashtab;
// The preprocessor's identifier node; its first field is the spelling
// pointer, which is all a macro map needs of it.
struct cpp_identifier_node;

using location_t = std::uint64_t;
// Line numbers, from 1.
using linenum_type = std::uint32_t;

constexpr location_t BUILTINS_LOCATION = 1;
constexpr location_t RESERVED_LOCATION_COUNT = 2;
constexpr location_t LINE_MAP_PACKED_RANGE_LIMIT = 0x2800000000000000;
constexpr location_t LINE_MAP_MAX_LOCATION_WITH_COLS = 0x3000000000000000;
constexpr location_t LINE_MAP_ORDINARY_LOCATION_LIMIT = 0x3800000000000000;
constexpr location_t MAX_LOCATION_T = 0x3fffffffffffffff;
// Ad-hoc locations are this bit plus an index into the ad-hoc entries.
constexpr location_t LINE_MAP_ADHOC_BASE = MAX_LOCATION_T + 1;

inline bool IS_ADHOC_LOC(location_t loc) {
  return loc > MAX_LOCATION_T;
}

// Three-way comparison of line numbers over their whole range.
inline int compare(linenum_type a, linenum_type b) {
  return a < b ? -1 : a > b ? 1 : 0;
}

// Why an ordinary map starts.
enum lc_reason : unsigned char {
  LC_ENTER = 0,
  LC_LEAVE = 1,
  LC_RENAME = 2,
  // A rename whose file name is kept exactly as given (even empty).
  LC_RENAME_VERBATIM = 3,
  // Never names an ordinary map; used for macro maps in dumps.
  LC_ENTER_MACRO = 4,
  LC_MODULE = 5,
};

// What every map starts with; its kind follows from where the start lies.
struct line_map {
  location_t start_location;
};

// A run of lines of one file with a fixed layout per line.
struct ordinary_line_map : line_map {
  lc_reason reason;
  // System-header flag (0 none, 1 system header, 2 implicitly extern "C").
  unsigned char sysp;
  // Bits below the line number: columns and packed ranges.
  unsigned char m_column_and_range_bits;
  // Low bits that hold a packed range width.
  unsigned char m_range_bits;
  linenum_type first_line;
  // Where this file was included; 0 for a main file.
  location_t included_from;
  // Borrowed from the client.
  const char *file_name;
};

// The tokens of one macro expansion.
struct macro_line_map : line_map {
  std::uint32_t token_count;
  const cpp_identifier_node *macro;
  // For token i, element 2i is where it was spelled and 2i+1 where it
  // stands in the macro definition.
  location_t *macro_locations;
  location_t expansion_point;
};

// The first and last character of a source range, both inclusive.
struct location_extent {
  location_t m_start;
  location_t m_finish;
};

// A location decoded for people: file, line, byte column.
struct expanded_location {
  const char *file;
  int line;
  int column;
  void *data;
  bool sysp;
};

// What an ad-hoc location stands for.
struct adhoc_loc_entry {
  location_t locus;
  location_extent src_range;
  void *data;
  std::uint32_t discriminator;
};

struct ordinary_maps_info {
  ordinary_line_map *maps;
  std::uint64_t allocated;
  std::uint64_t used;
  // The map a lookup found last.
  std::uint64_t cache;
};

struct macro_maps_info {
  macro_line_map *maps;
  std::uint64_t allocated;
  std::uint64_t used;
  std::uint64_t cache;
};

using line_map_reallocator = void *(*)(void *block, std::uint64_t size);
using line_map_size_rounder = std::uint64_t (*)(std::uint64_t size);

// The line maps of one compilation.
struct line_map_table {
  ordinary_maps_info ordinary_maps;
  macro_maps_info macro_maps;

  std::uint32_t include_depth;
  // Print each entered file on standard error.
  bool trace_includes;
  // Set by the preprocessor when it handles a line directive.
  bool seen_line_directive;

  // The highest location handed out, and the start of the current line.
  location_t highest_location;
  location_t highest_line;
  // The column range the current line was laid out for.
  std::uint32_t max_column_hint;

  line_map_reallocator reallocator;
  // Rounds a request to the size actually allocated; the client sets it
  // before the first map is added.
  line_map_size_rounder size_rounder;

  hashtab *adhoc_table;
  std::uint64_t adhoc_used;
  std::uint64_t adhoc_allocated;
  adhoc_loc_entry *adhoc_entries;

  location_t builtin_location;
  // Range bits that new lines get.
  std::uint32_t default_range_bits;
  // Ranges packed into a location, and ranges that needed an ad-hoc entry.
  std::uint64_t optimized_ranges;
  std::uint64_t unoptimized_ranges;

  // Set once the ordinary location space has run out: from then on every
  // new line and column is the unknown location, so that no later line can
  // reuse a location an earlier one holds.
  bool location_space_exhausted;

  // The blocks the macro maps' location arrays are carved from
  // (line-map.cc); freed by linemap_table_release.
  struct macro_location_block *macro_location_blocks;
};

// The line table of the current compilation; null when there is none.
extern line_map_table *line_table;

// Kept by the preprocessor's macro expander; the statistics report them.
extern std::uint64_t num_expanded_macros_counter;
extern std::uint64_t num_macro_tokens_counter;

// --- Map access --------------------------------------------------------

bool linemap_map_is_macro_p(const line_map *map);
const ordinary_line_map *linemap_check_ordinary(const line_map *map);
const macro_line_map *linemap_check_macro(const line_map *map);

inline std::uint64_t LINEMAPS_ORDINARY_USED(const line_map_table *table) {
  return table->ordinary_maps.used;
}
inline std::uint64_t LINEMAPS_MACRO_USED(const line_map_table *table) {
  return table->macro_maps.used;
}
const ordinary_line_map *LINEMAPS_ORDINARY_MAP_AT(const line_map_table *table, std::uint64_t index);
const macro_line_map *LINEMAPS_MACRO_MAP_AT(const line_map_table *table, std::uint64_t index);
// The last ordinary or macro map; the table must have one.
const line_map *LINEMAPS_LAST_MAP(const line_map_table *table, bool macro);
inline const ordinary_line_map *LINEMAPS_LAST_ORDINARY_MAP(const line_map_table *table) {
  return static_cast<const ordinary_line_map *>(LINEMAPS_LAST_MAP(table, false));
}
inline const macro_line_map *LINEMAPS_LAST_MACRO_MAP(const line_map_table *table) {
  return static_cast<const macro_line_map *>(LINEMAPS_LAST_MAP(table, true));
}
// The start of the lowest macro map, or just above MAX_LOCATION_T when
// there is none.
location_t LINEMAPS_MACRO_LOWEST_LOCATION(const line_map_table *table);

inline linenum_type SOURCE_LINE(const ordinary_line_map *map, location_t loc) {
  return static_cast<linenum_type>(map->first_line +
                                   ((loc - map->start_location) >> map->m_column_and_range_bits));
}
inline std::uint32_t SOURCE_COLUMN(const ordinary_line_map *map, location_t loc) {
  location_t mask = (location_t{1} << map->m_column_and_range_bits) - 1;
  return static_cast<std::uint32_t>(((loc - map->start_location) & mask) >> map->m_range_bits);
}
inline bool MAIN_FILE_P(const ordinary_line_map *map) {
  return map->included_from == 0;
}

// --- Table set-up ------------------------------------------------------

void linemap_table_init(line_map_table *table, location_t builtin_location);
// Appends N zero-filled maps and returns the first.
line_map *linemap_new_maps(line_map_table *table, bool macro, std::uint64_t n);
void adhoc_loc_table_free(line_map_table *table);
// Frees everything TABLE allocated: both map arrays, the macro maps'
// location arrays, the ad-hoc entries and their hash table. The table may
// be initialised again afterwards.
void linemap_table_release(line_map_table *table);
void linemap_rebuild_adhoc_table(line_map_table *table);

// --- Ordinary maps -----------------------------------------------------

// Starts a map for FILE_NAME at LINE; null when nothing was added (leaving
// the main file, or the location space is exhausted).
const ordinary_line_map *linemap_add(line_map_table *table, lc_reason reason, unsigned sysp,
                                     const char *file_name, linenum_type line);
// The location of column 0 of LINE, laying the line out for columns up to
// MAX_COLUMN_HINT; 0 once the location space is exhausted.
location_t linemap_line_start(line_map_table *table, linenum_type line,
                              std::uint32_t max_column_hint);
location_t linemap_position_for_column(line_map_table *table, std::uint32_t column);
location_t linemap_position_for_line_and_column(line_map_table *table, const ordinary_line_map *map,
                                                linenum_type line, std::uint32_t column);
location_t linemap_module_restore(line_map_table *table, std::uint64_t map_count);
location_t linemap_enter_module_map(line_map_table *table, location_t includer,
                                    const char *file_name);
void linemap_set_included_from(line_map_table *table, location_t loc, location_t value);
void linemap_report_open_files(line_map_table *table);

// --- Macro maps --------------------------------------------------------

// A map for TOKEN_COUNT tokens of an expansion of MACRO at EXPANSION; null
// when the macro area would run into the ordinary area.
const macro_line_map *linemap_start_macro_map(line_map_table *table,
                                              const cpp_identifier_node *macro,
                                              location_t expansion, std::uint32_t token_count);
location_t linemap_add_macro_token(const macro_line_map *map, std::uint32_t token_index,
                                   location_t spelling, location_t definition);
// A zero-filled array of 2 x TOKEN_COUNT locations that lives as long as
// TABLE, for linemap_start_shared_macro_map.
location_t *linemap_alloc_macro_locations(line_map_table *table, std::uint32_t token_count);
// As linemap_start_macro_map, but the map's spelling and definition
// locations are LOCATIONS, already filled and possibly shared by other
// maps (every expansion of an object-like macro has the same ones);
// linemap_add_macro_token is not called for it.
const macro_line_map *linemap_start_shared_macro_map(line_map_table *table,
                                                     const cpp_identifier_node *macro,
                                                     location_t expansion,
                                                     std::uint32_t token_count,
                                                     location_t *locations);
bool linemap_has_macro_maps_p(const line_map_table *table);
bool linemap_location_in_macro_area_p(const line_map_table *table, location_t loc);

// --- Combined locations ------------------------------------------------

location_t get_or_create_combined_loc(line_map_table *table, location_t locus, location_t start,
                                      location_t finish, void *data, std::uint32_t discriminator);
location_t linemap_make_location(line_map_table *table, location_t caret, location_t start,
                                 location_t finish);
location_t get_pure_location(line_map_table *table, location_t loc);
bool pure_location_p(line_map_table *table, location_t loc);
location_extent get_source_range_of_loc(line_map_table *table, location_t loc);
location_t get_location_from_adhoc_loc(const line_map_table *table, location_t loc);
// LOC without its ad-hoc wrapping: the entry's locus for an ad-hoc
// location, LOC itself otherwise.
location_t locus_of(const line_map_table *table, location_t loc);
location_extent get_range_from_adhoc_loc(const line_map_table *table, location_t loc);
void *get_data_from_adhoc_loc(const line_map_table *table, location_t loc);
std::uint32_t get_discriminator_from_adhoc_loc(const line_map_table *table, location_t loc);
std::uint32_t get_discriminator_of_loc(const line_map_table *table, location_t loc);

// --- Lookup ------------------------------------------------------------

enum location_resolution_kind {
  RESOLVE_EXPANSION_POINT = 0,
  RESOLVE_SPELLING_LOCATION = 1,
  RESOLVE_DEFINITION_LOCATION = 2,
};

const ordinary_line_map *linemap_ordinary_map_lookup(line_map_table *table, location_t loc);
const macro_line_map *linemap_macro_map_lookup(line_map_table *table, location_t loc);
const line_map *linemap_find_map(line_map_table *table, location_t loc);
const ordinary_line_map *linemap_includer_map(line_map_table *table, const ordinary_line_map *map);

location_t linemap_macro_map_loc_to_exp_point(const macro_line_map *map, location_t loc);
location_t linemap_macro_map_loc_to_def_point(const macro_line_map *map, location_t loc);
location_t linemap_macro_map_loc_unwind_toward_spelling(line_map_table *table,
                                                        const macro_line_map *map, location_t loc);
const char *linemap_map_get_macro_name(const macro_line_map *map);

// --- Resolution and decoding -------------------------------------------

location_t linemap_resolve_location(line_map_table *table, location_t loc,
                                    location_resolution_kind kind, const ordinary_line_map **map);
expanded_location linemap_expand_location(line_map_table *table, const line_map *map,
                                          location_t loc);
int linemap_expansion_point_line(line_map_table *table, location_t loc);
const char *linemap_expansion_point_file(line_map_table *table, location_t loc);
bool linemap_in_system_header_p(line_map_table *table, location_t loc);
bool linemap_location_in_macro_definition_p(line_map_table *table, location_t loc);
location_t linemap_step_toward_expansion(line_map_table *table, location_t loc,
                                         const line_map **map);
location_t linemap_skip_reserved_locations(line_map_table *table, location_t loc,
                                           const line_map **map);
std::pair<bool, const ordinary_line_map *> linemap_enclosing_module_map(line_map_table *table,
                                                                        location_t loc);
bool linemap_file_last_location(line_map_table *table, const char *file_name, location_t *loc);
bool expanded_location_equal_p(const expanded_location &a, const expanded_location &b);

// --- Ordering and offsets ----------------------------------------------

// Positive when PRE comes before POST, negative when after, 0 when equal;
// saturates at the bounds of int.
int linemap_compare_locations(line_map_table *table, location_t pre, location_t post);
location_t linemap_position_for_loc_and_offset(line_map_table *table, location_t loc,
                                               std::uint32_t column_offset);

// --- Dumps and statistics ----------------------------------------------

struct linemap_stats {
  std::uint64_t num_ordinary_maps_allocated;
  std::uint64_t num_ordinary_maps_used;
  std::uint64_t ordinary_maps_allocated_size;
  std::uint64_t ordinary_maps_used_size;
  std::uint64_t num_expanded_macros;
  std::uint64_t num_macro_tokens;
  std::uint64_t num_macro_maps_used;
  std::uint64_t macro_maps_allocated_size;
  std::uint64_t macro_maps_used_size;
  std::uint64_t macro_maps_locations_size;
  std::uint64_t duplicated_macro_maps_locations_size;
  std::uint64_t adhoc_table_size;
  std::uint64_t adhoc_table_entries_used;
};

void linemap_dump_location(line_map_table *table, location_t loc, std::FILE *stream);
void linemap_dump_map(std::FILE *stream, line_map_table *table, std::uint64_t index, bool macro);
void linemap_dump_table(std::FILE *stream, line_map_table *table, std::uint64_t ordinary_count,
                        std::uint64_t macro_count);
void linemap_get_statistics(line_map_table *table, linemap_stats *stats);
