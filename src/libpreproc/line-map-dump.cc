// Debugging dumps and statistics of a line-map table.

#include <cstdio>

#include "libpreproc/include/line-map.h"
#include "wox-assert.h"

namespace {

const char *reason_name(unsigned reason) {
  static const char *const names[] = {"LC_ENTER",           "LC_LEAVE",       "LC_RENAME",
                                      "LC_RENAME_VERBATIM", "LC_ENTER_MACRO", "LC_MODULE"};
  return reason < sizeof names / sizeof names[0] ? names[reason] : "???";
}

} // namespace

void linemap_dump_location(line_map_table *table, location_t loc, std::FILE *stream) {
  // An ad-hoc location is reduced to its plain one first, so one that wraps location 0 prints
  // nothing either, and LOC shows the reduced value. STREAM must not be null here; there is no
  // fallback to stderr.
  if (IS_ADHOC_LOC(loc))
    loc = get_location_from_adhoc_loc(table, loc);
  if (loc == 0)
    return;

  const ordinary_line_map *map;
  location_t resolved = linemap_resolve_location(table, loc, RESOLVE_DEFINITION_LOCATION, &map);
  const char *path = "";
  const char *from = "";
  int line = -1, column = -1, sysp = -1, expanded = -1;
  // Without a map the location must be one of the reserved ones; the names then print empty and
  // the numbers keep their -1.
  if (!map) {
    wox_assert(resolved < RESERVED_LOCATION_COUNT);
  } else {
    path = map->file_name;
    line = static_cast<int>(SOURCE_LINE(map, resolved));
    column = static_cast<int>(SOURCE_COLUMN(map, resolved));
    sysp = map->sysp != 0;
    // Resolving to the definition changes a location that came from a macro expansion and leaves
    // others as they are, so a difference means expanded. No includer is looked up in that case.
    expanded = resolved != loc;
    if (expanded) {
      from = "N/A";
    } else {
      const ordinary_line_map *includer = linemap_includer_map(table, map);
      from = includer ? includer->file_name : "<NULL>";
    }
  }
  std::fprintf(stream, "{P:%s;F:%s;L:%d;C:%d;S:%d;M:%p;E:%d,LOC:%llu,R:%llu}", path, from, line,
               column, sysp, static_cast<const void *>(map), expanded,
               static_cast<unsigned long long>(loc), static_cast<unsigned long long>(resolved));
}

void linemap_dump_map(std::FILE *stream, line_map_table *table, std::uint64_t index, bool macro) {
  if (!stream)
    stream = stderr;
  const line_map *map;
  unsigned reason;
  bool sysp;
  if (macro) {
    // Macro maps get a fixed reason and system flag, since those two fields are read only from
    // ordinary maps. INDEX must be below the used count of the chosen kind.
    map = LINEMAPS_MACRO_MAP_AT(table, index);
    reason = LC_ENTER_MACRO;
    sysp = false;
  } else {
    const ordinary_line_map *ordinary = LINEMAPS_ORDINARY_MAP_AT(table, index);
    map = ordinary;
    reason = ordinary->reason;
    sysp = ordinary->sysp != 0;
  }
  std::fprintf(stream, "Map #%llu [%p] - LOC: %llu - REASON: %s - SYSP: %s\n",
               static_cast<unsigned long long>(index), static_cast<const void *>(map),
               static_cast<unsigned long long>(map->start_location), reason_name(reason),
               sysp ? "yes" : "no");
  if (macro) {
    const macro_line_map *macro_map = linemap_check_macro(map);
    std::fprintf(stream, "Macro: %s (%u tokens)\n", linemap_map_get_macro_name(macro_map),
                 macro_map->token_count);
  } else {
    const ordinary_line_map *ordinary = linemap_check_ordinary(map);
    const ordinary_line_map *includer = linemap_includer_map(table, ordinary);
    std::fprintf(stream, "File: %s:%u\n", ordinary->file_name, ordinary->first_line);
    // The pointer difference is the includer's index in the ordinary map array: an includer at
    // maps + 2 prints as [2], and -1 stands for none.
    long long includer_index = includer ? includer - table->ordinary_maps.maps : -1;
    std::fprintf(stream, "Included from: [%lld] %s\n", includer_index,
                 includer ? includer->file_name : "None");
  }
  std::fprintf(stream, "\n");
}

void linemap_dump_table(std::FILE *stream, line_map_table *table, std::uint64_t ordinary_count,
                        std::uint64_t macro_count) {
  if (!table)
    return;
  if (!stream)
    stream = stderr;
  std::fprintf(stream, "# of ordinary maps:  %llu\n",
               static_cast<unsigned long long>(table->ordinary_maps.used));
  std::fprintf(stream, "# of macro maps:     %llu\n",
               static_cast<unsigned long long>(table->macro_maps.used));
  std::fprintf(stream, "Include stack depth: %d\n", static_cast<int>(table->include_depth));
  std::fprintf(stream, "Highest location:    %llu\n",
               static_cast<unsigned long long>(table->highest_location));
  // The counts say how many maps to print from index 0, and 0 leaves the section out. They are not
  // limited to the used totals printed above, so the caller must not ask for more.
  if (ordinary_count) {
    std::fprintf(stream, "\nOrdinary line maps\n");
    for (std::uint64_t i = 0; i < ordinary_count; i++)
      linemap_dump_map(stream, table, i, false);
    std::fprintf(stream, "\n");
  }
  if (macro_count) {
    std::fprintf(stream, "\nMacro line maps\n");
    for (std::uint64_t i = 0; i < macro_count; i++)
      linemap_dump_map(stream, table, i, true);
    std::fprintf(stream, "\n");
  }
}

void linemap_get_statistics(line_map_table *table, linemap_stats *stats) {
  std::uint64_t locations_size = 0;
  std::uint64_t duplicated_size = 0;
  for (std::uint64_t i = 0; i < table->macro_maps.used; i++) {
    const macro_line_map *map = linemap_check_macro(&table->macro_maps.maps[i]);
    // Each macro token owns two neighbouring locations. A map of 3 tokens therefore counts 6 of
    // them, and if one pair holds equal values, one sizeof(location_t) is added as duplicated.
    locations_size += 2 * std::uint64_t{map->token_count} * sizeof(location_t);
    for (std::uint32_t j = 0; j < map->token_count; j++)
      if (map->macro_locations[2 * j] == map->macro_locations[2 * j + 1])
        duplicated_size += sizeof(location_t);
  }

  *stats = linemap_stats{};
  stats->num_ordinary_maps_allocated = table->ordinary_maps.allocated;
  stats->num_ordinary_maps_used = table->ordinary_maps.used;
  stats->ordinary_maps_allocated_size = table->ordinary_maps.allocated * sizeof(ordinary_line_map);
  stats->ordinary_maps_used_size = table->ordinary_maps.used * sizeof(ordinary_line_map);
  // These two counters are globals and not part of TABLE, unlike the other figures.
  stats->num_expanded_macros = num_expanded_macros_counter;
  stats->num_macro_tokens = num_macro_tokens_counter;
  stats->num_macro_maps_used = table->macro_maps.used;
  stats->macro_maps_allocated_size = table->macro_maps.allocated * sizeof(macro_line_map);
  stats->macro_maps_used_size = table->macro_maps.used * sizeof(macro_line_map);
  stats->macro_maps_locations_size = locations_size;
  stats->duplicated_macro_maps_locations_size = duplicated_size;
  stats->adhoc_table_size = table->adhoc_allocated * sizeof(adhoc_loc_entry);
  stats->adhoc_table_entries_used = table->adhoc_used;
}
