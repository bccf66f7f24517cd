// Finding the map of a location, following macro locations back to where a
// token was spelled, defined or expanded, decoding, ordering and moving
// locations.

#include <climits>
#include <cstring>

#include "libpreproc/include/line-map.h"
#include "portability/file-names.h"
#include "wox-assert.h"

namespace {

// Tests the upper bound as a difference, which is reached only when loc is at or above the start,
// so neither start + token_count nor the subtraction can wrap. A map starting at 1000 with 4
// tokens holds 1000 to 1003. A map with no tokens holds nothing.
bool token_in_map_p(const macro_line_map *map, location_t loc) {
  return loc >= map->start_location && loc - map->start_location < map->token_count;
}

// Follows LOC through macro maps, one STEP (macro map, locus -> location)
// at a time, until it reaches an ordinary location, which is returned as the
// step gave it (ad-hoc or not); stores the ordinary map reached.
template <typename Step>
location_t unwind_macro_maps(line_map_table *table, location_t loc,
                             const ordinary_line_map **map_out, Step step) {
  const line_map *map;
  while (true) {
    // The map arithmetic needs a plain location, so the ad-hoc wrapper is removed for the lookup
    // and the step, while loc itself stays as the step gave it and can be returned that way.
    location_t locus = locus_of(table, loc);
    map = linemap_find_map(table, locus);
    // A reserved location has no map, and a null map does not count as a macro map. The loop
    // therefore also ends when a step leads to a reserved location.
    if (!linemap_map_is_macro_p(map))
      break;
    loc = step(linemap_check_macro(map), locus);
  }
  // Stores null when the walk ended on a reserved location, because linemap_check_ordinary lets
  // null through.
  if (map_out)
    *map_out = linemap_check_ordinary(map);
  return loc;
}

// The names below match the steps of a resolution in internal-error
// reports.

location_t linemap_macro_loc_to_exp_point(line_map_table *table, location_t loc,
                                          const ordinary_line_map **map_out) {
  // Unlike the two resolvers below, this one drops the ad-hoc part of its input at once, so an
  // ordinary ad-hoc location comes back as its plain locus.
  loc = locus_of(table, loc);
  wox_assert(loc >= RESERVED_LOCATION_COUNT);
  return unwind_macro_maps(table, loc, map_out, linemap_macro_map_loc_to_exp_point);
}

location_t linemap_macro_loc_to_spelling_point(line_map_table *table, location_t loc,
                                               const ordinary_line_map **map_out) {
  wox_assert(locus_of(table, loc) >= RESERVED_LOCATION_COUNT);
  // The spelling step takes the table as an extra argument, so a lambda adapts it to the
  // two-argument form that unwind_macro_maps calls.
  return unwind_macro_maps(table, loc, map_out, [table](const macro_line_map *map, location_t l) {
    return linemap_macro_map_loc_unwind_toward_spelling(table, map, l);
  });
}

location_t linemap_macro_loc_to_def_point(line_map_table *table, location_t loc,
                                          const ordinary_line_map **map_out) {
  wox_assert(locus_of(table, loc) >= RESERVED_LOCATION_COUNT);
  return unwind_macro_maps(table, loc, map_out, linemap_macro_map_loc_to_def_point);
}

// The innermost macro map that holds both locations, walking the one from
// the more recent expansion outward; stores the two locations found there.
const line_map *linemap_common_macro_map(line_map_table *table, location_t *loc0,
                                         location_t *loc1) {
  location_t l0 = locus_of(table, *loc0);
  location_t l1 = locus_of(table, *loc1);
  const line_map *map0 = linemap_find_map(table, l0);
  const line_map *map1 = linemap_find_map(table, l1);
  while (linemap_map_is_macro_p(map0) && linemap_map_is_macro_p(map1) && map0 != map1) {
    // Macro maps are numbered downward, so the map with the lower start is the more recent one.
    // Only that side steps out: a recent expansion may sit inside an older one, but not the
    // reverse, and stepping the older side could walk past the common map.
    if (map0->start_location < map1->start_location) {
      l0 = linemap_macro_map_loc_to_exp_point(linemap_check_macro(map0), l0);
      map0 = linemap_find_map(table, l0);
    } else {
      l1 = linemap_macro_map_loc_to_exp_point(linemap_check_macro(map1), l1);
      map1 = linemap_find_map(table, l1);
    }
  }
  // The walk also stops when a side reaches ordinary space. Two different maps give null and leave
  // the caller's locations untouched, while one ordinary map shared by both sides is returned like
  // a common macro map.
  if (map0 != map1)
    return nullptr;
  *loc0 = l0;
  *loc1 = l1;
  return map0;
}

} // namespace

// --- Lookup ------------------------------------------------------------

const ordinary_line_map *linemap_ordinary_map_lookup(line_map_table *table, location_t loc) {
  if (!table)
    return nullptr;
  loc = locus_of(table, loc);
  // Reserved locations belong to no map. Callers rely on this null to end their walks up the
  // include chain.
  if (loc < RESERVED_LOCATION_COUNT)
    return nullptr;

  const ordinary_line_map *maps = table->ordinary_maps.maps;
  std::uint64_t n = table->ordinary_maps.used;
  std::uint64_t cached = table->ordinary_maps.cache;
  // This also fails for a table without ordinary maps, so a location that is not reserved may be
  // looked up only after the first linemap_add.
  wox_assert(cached < n);
  std::uint64_t low, high;
  // Tries the map found last time, as lookups tend to cluster. If it misses, the comparison still
  // tells which side of it to search.
  if (loc >= maps[cached].start_location) {
    if (cached + 1 == n || loc < maps[cached + 1].start_location)
      return &maps[cached];
    low = cached;
    high = n;
  } else {
    low = 0;
    high = cached;
  }
  // Keeps the rule that maps[low] starts at or before loc and maps[high], if there is one, starts
  // after it. The result is the last map whose start is not above loc, so of several maps with the
  // same start the newest one wins. For starts 32, 64, 64, 128 and loc 70, that is index 2.
  while (high - low > 1) {
    std::uint64_t middle = (low + high) / 2;
    if (loc < maps[middle].start_location)
      high = middle;
    else
      low = middle;
  }
  table->ordinary_maps.cache = low;
  wox_assert(loc >= maps[low].start_location);
  return &maps[low];
}

// Finds the macro map whose tokens include loc, which must lie in the macro area. The search is
// the mirror image of the ordinary one, since later maps have lower starts.
const macro_line_map *linemap_macro_map_lookup(line_map_table *table, location_t loc) {
  loc = locus_of(table, loc);
  wox_assert(linemap_location_in_macro_area_p(table, loc));

  // Macro maps lie in decreasing start order.
  const macro_line_map *maps = table->macro_maps.maps;
  std::uint64_t n = table->macro_maps.used;
  std::uint64_t cached = table->macro_maps.cache;
  wox_assert(cached < n);
  std::uint64_t low, high;
  if (loc >= maps[cached].start_location) {
    // Starting at or below loc is not enough here: loc may belong to an older map with a higher
    // start, so the token count has to be checked too.
    if (token_in_map_p(&maps[cached], loc))
      return &maps[cached];
    // Above the cached map's tokens: an earlier expansion.
    wox_assert(cached > 0);
    low = 0;
    high = cached - 1;
  } else {
    low = cached;
    high = n;
  }
  // Looks for the first index whose start is at or below loc, with the answer kept between low and
  // high. For starts 900, 850, 800 and loc 860, index 1 is the answer. When an empty map shares
  // its start with the older map that holds the tokens, taking the first index picks the one with
  // tokens.
  while (high > low) {
    std::uint64_t middle = (low + high) / 2;
    if (loc < maps[middle].start_location)
      low = middle + 1;
    else
      high = middle;
  }
  wox_assert(high < n && maps[high].start_location <= loc);
  table->macro_maps.cache = high;
  return &maps[high];
}

// Picks the search by area: macro locations lie at or above the lowest macro start, the others
// below it. The result is null for a null table or a reserved location, so callers must test it or
// pass it to a function that accepts null.
const line_map *linemap_find_map(line_map_table *table, location_t loc) {
  if (!table)
    return nullptr;
  loc = locus_of(table, loc);
  if (linemap_location_in_macro_area_p(table, loc))
    return linemap_macro_map_lookup(table, loc);
  return linemap_ordinary_map_lookup(table, loc);
}

// Returns null once included_from is a reserved location, as it is for the main file, whose value
// is 0. Loops that climb the include chain end on that.
const ordinary_line_map *linemap_includer_map(line_map_table *table, const ordinary_line_map *map) {
  return linemap_ordinary_map_lookup(table, map->included_from);
}

// The token's position plays no part in the result: the tokens of one map share its expansion
// point. loc must be a plain location, because its ad-hoc part is not removed here.
location_t linemap_macro_map_loc_to_exp_point(const macro_line_map *map, location_t loc) {
  linemap_check_macro(map);
  wox_assert(token_in_map_p(map, loc));
  return map->expansion_point;
}

location_t linemap_macro_map_loc_to_def_point(const macro_line_map *map, location_t loc) {
  linemap_check_macro(map);
  wox_assert(loc >= RESERVED_LOCATION_COUNT);
  wox_assert(token_in_map_p(map, loc));
  // The array holds a pair for each token, spelling first and definition second. With a map start
  // of 1000, location 1003 is token 3, its spelling is in slot 6 and its definition in slot 7.
  return map->macro_locations[2 * (loc - map->start_location) + 1];
}

// Takes a single step. The result may itself lie in another macro map, so code that needs the
// final spelling has to repeat the step, as unwind_macro_maps does.
location_t linemap_macro_map_loc_unwind_toward_spelling(line_map_table *table,
                                                        const macro_line_map *map, location_t loc) {
  loc = locus_of(table, loc);
  linemap_check_macro(map);
  wox_assert(loc >= RESERVED_LOCATION_COUNT);
  wox_assert(token_in_map_p(map, loc));
  return map->macro_locations[2 * (loc - map->start_location)];
}

const char *linemap_map_get_macro_name(const macro_line_map *map) {
  linemap_check_macro(map);
  // The node begins with its spelling pointer.
  const char *name;
  // Copying the bytes avoids reading the node through a pointer of another type. It depends on the
  // name pointer staying the node's first member.
  std::memcpy(&name, static_cast<const void *>(map->macro), sizeof name);
  return name;
}

// --- Resolution and decoding -------------------------------------------

location_t linemap_resolve_location(line_map_table *table, location_t loc,
                                    location_resolution_kind kind, const ordinary_line_map **map) {
  // The macro walks assert that their input is not reserved, so such a location is answered here,
  // unchanged and with a null map.
  if (locus_of(table, loc) < RESERVED_LOCATION_COUNT) {
    if (map)
      *map = nullptr;
    return loc;
  }
  switch (kind) {
  case RESOLVE_EXPANSION_POINT:
    return linemap_macro_loc_to_exp_point(table, loc, map);
  case RESOLVE_SPELLING_LOCATION:
    return linemap_macro_loc_to_spelling_point(table, loc, map);
  case RESOLVE_DEFINITION_LOCATION:
    return linemap_macro_loc_to_def_point(table, loc, map);
  }
  wox_unreachable();
}

// Decodes a location that has already been resolved out of macro space, with map being the
// ordinary map that holds it. A reserved location needs no map and gives a null file with line and
// column 0.
expanded_location linemap_expand_location(line_map_table *table, const line_map *map,
                                          location_t loc) {
  expanded_location result{};
  if (IS_ADHOC_LOC(loc)) {
    // The data has to be read before loc is replaced by its locus, since only the ad-hoc form
    // leads to it. It is kept even when the locus turns out to be reserved.
    result.data = get_data_from_adhoc_loc(table, loc);
    loc = get_location_from_adhoc_loc(table, loc);
  }
  if (loc < RESERVED_LOCATION_COUNT)
    return result;
  wox_assert(map != nullptr);
  wox_assert(!linemap_location_in_macro_area_p(table, loc));
  const ordinary_line_map *ordinary = linemap_check_ordinary(map);
  result.file = ordinary->file_name;
  result.line = static_cast<int>(SOURCE_LINE(ordinary, loc));
  result.column = static_cast<int>(SOURCE_COLUMN(ordinary, loc));
  result.sysp = ordinary->sysp != 0;
  return result;
}

int linemap_expansion_point_line(line_map_table *table, location_t loc) {
  loc = locus_of(table, loc);
  if (loc < RESERVED_LOCATION_COUNT)
    return 0;
  const ordinary_line_map *map;
  loc = linemap_macro_loc_to_exp_point(table, loc, &map);
  return static_cast<int>(SOURCE_LINE(map, loc));
}

const char *linemap_expansion_point_file(line_map_table *table, location_t loc) {
  loc = locus_of(table, loc);
  if (loc < RESERVED_LOCATION_COUNT)
    return nullptr;
  const ordinary_line_map *map;
  linemap_macro_loc_to_exp_point(table, loc, &map);
  return map->file_name;
}

// Judges a token by where it was spelled, not by where its macro was expanded, so a token written
// in a system header's macro counts as being there even when user code expands it.
bool linemap_in_system_header_p(line_map_table *table, location_t loc) {
  loc = locus_of(table, loc);
  if (loc < RESERVED_LOCATION_COUNT)
    return false;
  // Ends with false when the walk reaches a location without a map, for example when an expansion
  // point is itself reserved.
  while (const line_map *map = linemap_find_map(table, loc)) {
    if (!linemap_map_is_macro_p(map))
      return linemap_check_ordinary(map)->sysp != 0;
    const macro_line_map *macro = linemap_check_macro(map);
    location_t spelling = linemap_macro_map_loc_unwind_toward_spelling(table, macro, loc);
    // A token of a built-in macro has no spelling; look where it was
    // expanded instead.
    loc = spelling < RESERVED_LOCATION_COUNT ? linemap_macro_map_loc_to_exp_point(macro, loc)
                                             : locus_of(table, spelling);
  }
  return false;
}

// Follows the spelling inward to the last macro map and compares the pair recorded there. Equal
// spelling and definition locations mean that the token comes from the macro's own text.
bool linemap_location_in_macro_definition_p(line_map_table *table, location_t loc) {
  loc = locus_of(table, loc);
  if (!linemap_location_in_macro_area_p(table, loc))
    return false;
  while (true) {
    const macro_line_map *map = linemap_check_macro(linemap_find_map(table, loc));
    location_t spelling = linemap_macro_map_loc_unwind_toward_spelling(table, map, loc);
    if (!linemap_location_in_macro_area_p(table, spelling))
      return spelling == linemap_macro_map_loc_to_def_point(map, loc);
    loc = locus_of(table, spelling);
  }
}

// Moves one step outward from *map, which must be the macro map holding loc. A spelling that lies
// in another macro map is taken first, and otherwise the expansion point is. Both the location and
// *map are advanced together, so the pair can be fed straight into the next call.
location_t linemap_step_toward_expansion(line_map_table *table, location_t loc,
                                         const line_map **map) {
  const macro_line_map *macro = linemap_check_macro(*map);
  loc = locus_of(table, loc);
  location_t resolved = linemap_macro_map_loc_unwind_toward_spelling(table, macro, loc);
  const line_map *resolved_map = linemap_find_map(table, resolved);
  if (!linemap_map_is_macro_p(resolved_map)) {
    resolved = linemap_macro_map_loc_to_exp_point(macro, loc);
    resolved_map = linemap_find_map(table, resolved);
  }
  *map = resolved_map;
  return resolved;
}

// Moves a macro location outward until its spelling is neither reserved nor in a system header, or
// until it leaves macro space. *map is written only after that walk. The two early returns leave
// it as it was, so the caller must set it beforehand if it reads it.
location_t linemap_skip_reserved_locations(line_map_table *table, location_t loc,
                                           const line_map **map) {
  loc = locus_of(table, loc);
  const line_map *current = linemap_find_map(table, loc);
  if (!linemap_map_is_macro_p(current))
    return loc;
  // A token spelled in a system header is unwound like one without a
  // spelling at all.
  auto needs_step = [&](location_t l) {
    const ordinary_line_map *spelling_map;
    location_t spelling =
        linemap_resolve_location(table, l, RESOLVE_SPELLING_LOCATION, &spelling_map);
    return spelling < RESERVED_LOCATION_COUNT || (spelling_map && spelling_map->sysp);
  };
  if (!needs_step(loc))
    return loc;
  // The step function updates current along with loc. The map test has to come first, as the step
  // asserts that it is given a macro map.
  while (linemap_map_is_macro_p(current) && needs_step(loc))
    loc = linemap_step_toward_expansion(table, loc, &current);
  if (map)
    *map = current;
  return loc;
}

// Climbs from the file where the token was spelled through its includers until a module map is
// met. Passing the main file yields a null map, reported as false.
std::pair<bool, const ordinary_line_map *> linemap_enclosing_module_map(line_map_table *table,
                                                                        location_t loc) {
  const ordinary_line_map *map = nullptr;
  linemap_resolve_location(table, loc, RESOLVE_SPELLING_LOCATION, &map);
  while (map && map->reason != LC_MODULE)
    map = linemap_includer_map(table, map);
  return {map != nullptr, map};
}

bool linemap_file_last_location(line_map_table *table, const char *file_name, location_t *loc) {
  std::uint64_t n = table->ordinary_maps.used;
  // Scans from the newest map back, so the first match is the file's last stretch. The decrement
  // inside the test lets the unsigned index stop cleanly at 0.
  for (std::uint64_t i = n; i-- > 0;) {
    const ordinary_line_map *map = &table->ordinary_maps.maps[i];
    if (compare_file_names(map->file_name, file_name) != 0)
      continue;
    *loc = i + 1 == n ? table->highest_location : map[1].start_location - 1;
    return true;
  }
  return false;
}

bool expanded_location_equal_p(const expanded_location &a, const expanded_location &b) {
  // Compares file names by content, so two copies of one name are equal. Two null names match each
  // other, but null does not match a real name.
  bool same_file = (!a.file && !b.file) || (a.file && b.file && std::strcmp(a.file, b.file) == 0);
  return same_file && a.line == b.line && a.column == b.column && a.data == b.data &&
         a.sysp == b.sysp;
}

// --- Ordering and offsets ----------------------------------------------

int linemap_compare_locations(line_map_table *table, location_t pre, location_t post) {
  location_t l0 = locus_of(table, pre);
  location_t l1 = locus_of(table, post);
  if (l0 == l1)
    return 0;

  bool pre_in_macro = linemap_location_in_macro_area_p(table, l0);
  // Macro numbers fall as expansions are added and say nothing about source order, so a macro
  // token is placed at its expansion point first.
  if (pre_in_macro)
    l0 = linemap_resolve_location(table, l0, RESOLVE_EXPANSION_POINT, nullptr);
  bool post_in_macro = linemap_location_in_macro_area_p(table, l1);
  if (post_in_macro)
    l1 = linemap_resolve_location(table, l1, RESOLVE_EXPANSION_POINT, nullptr);

  if (l0 == l1 && pre_in_macro && post_in_macro) {
    // Two tokens of one expansion: order them by their place in it.
    l0 = pre;
    l1 = post;
    if (const line_map *map = linemap_common_macro_map(table, &l0, &l1)) {
      auto i0 = static_cast<std::uint32_t>(l0 - map->start_location);
      auto i1 = static_cast<std::uint32_t>(l1 - map->start_location);
      // The unsigned difference wraps and becomes negative when read as int, so tokens 2 and 5
      // give 3, and tokens 5 and 2 give -3.
      return static_cast<int>(i1 - i0);
    }
    // Without columns, tokens of separate expansions on one line can share
    // an expansion point.
    wox_assert(pre > LINE_MAP_MAX_LOCATION_WITH_COLS);
  }

  // Expansion points may be ad-hoc locations, and the branch above may have put the original
  // arguments back, so both are reduced to plain loci before subtracting.
  l0 = locus_of(table, l0);
  l1 = locus_of(table, l1);
  std::int64_t difference = static_cast<std::int64_t>(l1) - static_cast<std::int64_t>(l0);
  // Two locations can be further apart than an int can tell. Clamping keeps the sign, which a
  // plain cast could turn round.
  if (difference > INT_MAX)
    return INT_MAX;
  if (difference < INT_MIN)
    return INT_MIN;
  return static_cast<int>(difference);
}

// Moves loc right by a number of columns on the same line. When the target cannot be expressed,
// loc comes back without its ad-hoc part and otherwise unmoved, so callers cannot take the move
// for granted.
location_t linemap_position_for_loc_and_offset(line_map_table *table, location_t loc,
                                               std::uint32_t column_offset) {
  loc = locus_of(table, loc);
  if (linemap_location_in_macro_area_p(table, loc) || column_offset == 0 ||
      loc < RESERVED_LOCATION_COUNT)
    return loc;

  const ordinary_line_map *map = linemap_ordinary_map_lookup(table, loc);
  // Columns sit above the range bits: with 5 range bits, an offset of 3 adds 96.
  location_t moved = loc + (static_cast<location_t>(column_offset) << map->m_range_bits);
  if (moved <= map->start_location)
    return loc;

  linenum_type line = SOURCE_LINE(map, loc);
  std::uint64_t column = SOURCE_COLUMN(map, loc);
  // A line-length change may have split the file's map; the moved location
  // can lie in a following rename of the same file.
  const ordinary_line_map *last = LINEMAPS_LAST_ORDINARY_MAP(table);
  // Steps through later maps as long as the target lies beyond the next start. The next map must
  // be a rename of the same file that starts no later than this line, or the target would decode
  // to another place.
  for (; map != last && moved >= map[1].start_location; map++)
    if (map[1].reason != LC_RENAME || line < map[1].first_line ||
        std::strcmp(map[1].file_name, map->file_name) != 0)
      return loc;

  column += column_offset;
  // Maps differ in width, so the column is checked against the map finally chosen. With 12
  // combined bits and 5 range bits, 7 remain, and column 128 no longer fits. The 64-bit sum cannot
  // wrap before this test.
  if (column >= (std::uint64_t{1} << (map->m_column_and_range_bits - map->m_range_bits)))
    return loc;
  location_t result =
      linemap_position_for_line_and_column(table, map, line, static_cast<std::uint32_t>(column));
  wox_assert(result <= table->highest_location);
  // The result has to decode through the same map that was used to encode it.
  wox_assert(linemap_find_map(table, result) == map);
  return result;
}
