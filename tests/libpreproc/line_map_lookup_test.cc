// Finding maps, resolving macro locations, comparing, moving and dumping
// locations.

#include <climits>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "line_map_test_support.h"

namespace {

// Builds small line tables through the linemap calls, then asserts the exact locations, maps and
// text that lookups, comparisons, column moves and dumps return. The tests work on the global
// line_table, set up by a line_table_test fixture or by for_all_layouts, which runs a lambda
// against several table variants. Locations must be created in source order, because
// linemap_position_for_column works on the line started last. Macro tests share macro_scenario,
// whose virtual tokens chain from an inner expansion through an outer one to the file. Column
// checks are guarded where a variant may have no room for columns.
const fake_macro_node macro_m{"M"};
const fake_macro_node macro_n{"N"};

// Everything a function writes to a stream.
std::string written_by(const std::function<void(std::FILE *)> &write) {
  // One stream serves for writing and reading, so no file name is needed and the file goes away
  // when it is closed.
  std::FILE *stream = std::tmpfile();
  write(stream);
  std::string text;
  // Switching a stream from writing to reading needs a repositioning call in between; this also
  // moves back to the first byte written.
  std::rewind(stream);
  // The character is kept in an int so that a 0xFF byte is not mistaken for EOF.
  for (int c; (c = std::fgetc(stream)) != EOF;)
    text += static_cast<char>(c);
  std::fclose(stream);
  return text;
}

// The text of %p, above all for null, differs between C libraries, so expected dumps are built
// with the same conversion instead of a fixed string.
std::string pointer_text(const void *p) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%p", p);
  return buffer;
}

// m.c:
//   1  #define M(x) x + 1
//   2  #define N y
//   3  M(y)
// M expanded on line 3 gives three tokens: y (from the argument), + and 1;
// N is expanded at M's last token.
struct macro_scenario {
  location_t def_x, def_plus, def_one, def_y, expansion, argument;
  const macro_line_map *m_map, *n_map;
  // Virtual locations: v0 to v2 are M's three tokens in order, n0 is the single token of N.
  location_t v0, v1, v2, n0;

  // Needs a line table without macro maps, since M's map is later fetched as entry 0. The columns
  // match the source above: in "#define M(x) x + 1" the body's x, + and 1 are at 14, 16 and 18.
  macro_scenario() {
    linemap_add(line_table, LC_ENTER, 0, "m.c", 1);
    linemap_line_start(line_table, 1, 80);
    def_x = linemap_position_for_column(line_table, 14);
    def_plus = linemap_position_for_column(line_table, 16);
    def_one = linemap_position_for_column(line_table, 18);
    linemap_line_start(line_table, 2, 80);
    def_y = linemap_position_for_column(line_table, 11);
    linemap_line_start(line_table, 3, 80);
    expansion = linemap_position_for_column(line_table, 1);
    argument = linemap_position_for_column(line_table, 3);

    m_map = linemap_start_macro_map(line_table, as_node(macro_m), expansion, 3);
    // The third argument is where the token was spelled, the fourth its place in the macro
    // definition. They differ just for v0, which comes from the argument (3:3) but replaces the
    // parameter at 1:14.
    v0 = linemap_add_macro_token(m_map, 0, argument, def_x);
    v1 = linemap_add_macro_token(m_map, 1, def_plus, def_plus);
    v2 = linemap_add_macro_token(m_map, 2, def_one, def_one);
    // The expansion point is v2, itself a virtual location, and that is what nests N inside M.
    n_map = linemap_start_macro_map(line_table, as_node(macro_n), v2, 1);
    n0 = linemap_add_macro_token(n_map, 0, def_y, def_y);
    // Starting N's map adds an entry to the table's map array, so M's pointer is fetched again
    // rather than trusting one taken before the array changed.
    m_map = LINEMAPS_MACRO_MAP_AT(line_table, 0);
  }
};

TEST(LineMapLookup, CachedOrdinaryLookups) {
  line_table_test fixture;
  location_t locs[5];
  linemap_add(line_table, LC_ENTER, 0, "f.c", 1);
  linemap_line_start(line_table, 1, 80);
  locs[0] = linemap_position_for_column(line_table, 1);
  for (int i = 1; i < 5; i++) {
    linemap_add(line_table, LC_RENAME, 0, "f.c", 10 * i);
    linemap_line_start(line_table, 10 * i, 80);
    locs[i] = linemap_position_for_column(line_table, 1);
  }
  // The maps lie in one array, so subtracting its base turns a map pointer into its index.
  auto index_of = [](const ordinary_line_map *map) { return map - line_table->ordinary_maps.maps; };
  EXPECT_EQ(index_of(linemap_ordinary_map_lookup(line_table, locs[3])), 3);
  EXPECT_EQ(line_table->ordinary_maps.cache, 3u);
  // The same location again: the cached entry is already right and must stay.
  EXPECT_EQ(index_of(linemap_ordinary_map_lookup(line_table, locs[3])), 3);
  EXPECT_EQ(line_table->ordinary_maps.cache, 3u);
  EXPECT_EQ(index_of(linemap_ordinary_map_lookup(line_table, locs[1])), 1);
  EXPECT_EQ(line_table->ordinary_maps.cache, 1u);
  // No map follows the last one, so a location beyond those handed out still belongs to index 4.
  EXPECT_EQ(index_of(linemap_ordinary_map_lookup(line_table, locs[4] + 100)), 4);
  EXPECT_EQ(index_of(linemap_ordinary_map_lookup(line_table, locs[0])), 0);
  // The pairs 0 and 4, 1 and 3, 2 and 2, 3 and 1, 4 and 0 leave the cache below, above or on the
  // next target.
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(index_of(linemap_ordinary_map_lookup(line_table, locs[i])), i);
    EXPECT_EQ(index_of(linemap_ordinary_map_lookup(line_table, locs[4 - i])), 4 - i);
  }
  // Reserved locations lie before the first map, so the answer is null and not a failed check. A
  // null table is accepted as well.
  EXPECT_EQ(linemap_ordinary_map_lookup(line_table, 0), nullptr);
  EXPECT_EQ(linemap_ordinary_map_lookup(line_table, BUILTINS_LOCATION), nullptr);
  EXPECT_EQ(linemap_ordinary_map_lookup(nullptr, locs[2]), nullptr);
  EXPECT_EQ(linemap_find_map(line_table, locs[2]), LINEMAPS_ORDINARY_MAP_AT(line_table, 2));
}

// The four maps hold 3, 1, 4 and 2 tokens. The tokens of the last two are not set, because lookup
// depends on a map's range and not on its contents.
TEST(LineMapLookup, CachedMacroLookups) {
  for_all_layouts([](const line_table_variant &) {
    macro_scenario s;
    const macro_line_map *maps[4] = {s.m_map, s.n_map};
    maps[2] = linemap_start_macro_map(line_table, as_node(macro_n), s.v1, 4);
    maps[3] = linemap_start_macro_map(line_table, as_node(macro_n), s.v1, 2);
    // Starting two more maps may have changed the array, so all four pointers are taken again
    // before they are compared with lookup results.
    maps[0] = LINEMAPS_MACRO_MAP_AT(line_table, 0);
    maps[1] = LINEMAPS_MACRO_MAP_AT(line_table, 1);
    maps[2] = LINEMAPS_MACRO_MAP_AT(line_table, 2);
    // The order 0, 3, 1, 2, 2, 0 jumps to both sides of the cached map and also repeats one. The
    // second round starts at 0 straight after 0, which is another cache hit.
    for (int round = 0; round < 2; round++)
      for (int i : {0, 3, 1, 2, 2, 0}) {
        for (std::uint32_t token = 0; token < maps[i]->token_count; token++) {
          location_t loc = maps[i]->start_location + token;
          ASSERT_EQ(linemap_macro_map_lookup(line_table, loc), maps[i]) << i << " " << token;
          EXPECT_EQ(line_table->macro_maps.cache, static_cast<std::uint64_t>(i));
          EXPECT_EQ(linemap_find_map(line_table, loc), maps[i]);
        }
      }
  });
}

// A reserved location has no map behind it, so resolving hands it back unchanged whichever kind is
// asked for. The ad-hoc location wrapping 0 counts as reserved too and comes back still wrapped.
TEST(LineMapLookup, ReservedLocationsResolveToThemselves) {
  for_all_layouts([](const line_table_variant &) {
    macro_scenario s;
    int data;
    location_t adhoc_unknown = get_or_create_combined_loc(line_table, 0, 0, 0, &data, 0);
    for (auto kind :
         {RESOLVE_EXPANSION_POINT, RESOLVE_SPELLING_LOCATION, RESOLVE_DEFINITION_LOCATION})
      for (location_t loc : {location_t{0}, BUILTINS_LOCATION, adhoc_unknown}) {
        // Starts as a real map so that the null check below proves the call cleared it.
        const ordinary_line_map *map = LINEMAPS_ORDINARY_MAP_AT(line_table, 0);
        EXPECT_EQ(linemap_resolve_location(line_table, loc, kind, &map), loc);
        EXPECT_EQ(map, nullptr);
      }
    expanded_location unknown = linemap_expand_location(line_table, nullptr, adhoc_unknown);
    EXPECT_EQ(unknown.file, nullptr);
    EXPECT_EQ(unknown.line, 0);
    // The data pointer survives expansion even though there is no file or line to report.
    EXPECT_EQ(unknown.data, &data);
    EXPECT_EQ(linemap_expansion_point_line(line_table, 0), 0);
    EXPECT_EQ(linemap_expansion_point_file(line_table, BUILTINS_LOCATION), nullptr);
    EXPECT_FALSE(linemap_in_system_header_p(line_table, 0));
    EXPECT_FALSE(linemap_location_in_macro_definition_p(line_table, 0));
    EXPECT_EQ(linemap_position_for_loc_and_offset(line_table, BUILTINS_LOCATION, 4),
              BUILTINS_LOCATION);
  });
}

// Follows one token per case: v0 has three different answers for expansion, spelling and
// definition, while n0 must pass through two expansions.
TEST(LineMapLookup, MacroArgumentsAndDefinitions) {
  for_all_layouts([](const line_table_variant &) {
    macro_scenario s;
    const ordinary_line_map *map = nullptr;
    EXPECT_EQ(linemap_resolve_location(line_table, s.v0, RESOLVE_SPELLING_LOCATION, &map),
              s.argument);
    // The out parameter receives the map of the resolved location, not the macro map the search
    // began in.
    EXPECT_EQ(map, linemap_ordinary_map_lookup(line_table, s.argument));
    EXPECT_EQ(linemap_resolve_location(line_table, s.v0, RESOLVE_EXPANSION_POINT, nullptr),
              s.expansion);
    EXPECT_EQ(linemap_resolve_location(line_table, s.v0, RESOLVE_DEFINITION_LOCATION, nullptr),
              s.def_x);
    expect_location("m.c", 3, 3, s.argument);
    // Expanding a virtual location reports its expansion point, so v0 shows as 3:1 and not as the
    // argument's 3:3.
    expect_location("m.c", 3, 1, s.v0);
    expect_location("m.c", 1, 14, s.def_x);

    // The nested expansion unwinds through M's last token.
    EXPECT_EQ(linemap_resolve_location(line_table, s.n0, RESOLVE_EXPANSION_POINT, nullptr),
              s.expansion);
    EXPECT_EQ(linemap_resolve_location(line_table, s.n0, RESOLVE_SPELLING_LOCATION, nullptr),
              s.def_y);
    EXPECT_EQ(linemap_expansion_point_line(line_table, s.n0), 3);
    EXPECT_STREQ(linemap_expansion_point_file(line_table, s.n0), "m.c");

    // The question is where a virtual token was spelled: v0 came from the argument, v1 and n0 from
    // macro bodies. def_x stands in a #define, but it is an ordinary location and so gives false.
    EXPECT_FALSE(linemap_location_in_macro_definition_p(line_table, s.v0));
    EXPECT_TRUE(linemap_location_in_macro_definition_p(line_table, s.v1));
    EXPECT_TRUE(linemap_location_in_macro_definition_p(line_table, s.n0));
    EXPECT_FALSE(linemap_location_in_macro_definition_p(line_table, s.def_x));

    EXPECT_EQ(linemap_macro_map_loc_to_exp_point(s.m_map, s.v1), s.expansion);
    EXPECT_EQ(linemap_macro_map_loc_to_def_point(s.m_map, s.v0), s.def_x);
    EXPECT_EQ(linemap_macro_map_loc_unwind_toward_spelling(line_table, s.m_map, s.v0), s.argument);
    EXPECT_STREQ(linemap_map_get_macro_name(s.n_map), "N");

    // Steps from the inner expansion to the outer one, then to the file.
    const line_map *step_map = s.n_map;
    EXPECT_EQ(linemap_step_toward_expansion(line_table, s.n0, &step_map), s.v2);
    EXPECT_EQ(step_map, s.m_map);
    EXPECT_EQ(linemap_step_toward_expansion(line_table, s.v0, &step_map), s.expansion);
    EXPECT_EQ(step_map, linemap_ordinary_map_lookup(line_table, s.expansion));

    // An ad-hoc wrapper resolves like its locus.
    int data;
    location_t wrapped = get_or_create_combined_loc(line_table, s.v0, s.v0, s.v1, &data, 0);
    EXPECT_EQ(linemap_resolve_location(line_table, wrapped, RESOLVE_EXPANSION_POINT, nullptr),
              s.expansion);
    EXPECT_EQ(linemap_resolve_location(line_table, wrapped, RESOLVE_DEFINITION_LOCATION, nullptr),
              s.def_x);
  });
}

// The result is the second position minus the first, so it is positive when the first location
// comes earlier: v0 against v2 gives 2 - 0 = 2.
TEST(LineMapLookup, TokensOfOneExpansionCompareByPosition) {
  for_all_layouts([](const line_table_variant &) {
    macro_scenario s;
    EXPECT_EQ(linemap_compare_locations(line_table, s.v0, s.v2), 2);
    EXPECT_EQ(linemap_compare_locations(line_table, s.v2, s.v0), -2);
    EXPECT_EQ(linemap_compare_locations(line_table, s.v1, s.v1), 0);
    // N's token stands where M's last token does.
    EXPECT_EQ(linemap_compare_locations(line_table, s.n0, s.v0), -2);
    EXPECT_EQ(linemap_compare_locations(line_table, s.v0, s.n0), 2);
    EXPECT_EQ(linemap_compare_locations(line_table, s.v2, s.n0), 0);
    int data;
    location_t wrapped = get_or_create_combined_loc(line_table, s.v0, s.v0, s.v0, &data, 0);
    EXPECT_EQ(linemap_compare_locations(line_table, wrapped, s.v2), 2);
    // A macro location compares by its expansion point with ordinary ones.
    EXPECT_GT(linemap_compare_locations(line_table, s.def_x, s.v0), 0);
    EXPECT_LT(linemap_compare_locations(line_table, s.v0, s.def_x), 0);
  });
}

// Location differences can exceed an int. Cutting one down to 32 bits could flip its sign and
// reverse the order, so the result is clamped to INT_MAX or INT_MIN.
TEST(LineMapLookup, ComparisonSaturates) {
  for_all_layouts([](const line_table_variant &) {
    linemap_add(line_table, LC_ENTER, 0, "far.c", 1);
    location_t first = linemap_line_start(line_table, 1, 80);
    unsigned bits = last_map()->m_column_and_range_bits;
    // The farthest line the map can still take: about 2^32 locations away.
    auto far_line = static_cast<linenum_type>(1 + (std::uint64_t{1} << (32 - bits)) - 2);
    location_t far = linemap_line_start(line_table, far_line, 80);
    // A second map would break the distance worked out above, so the line must still have fitted
    // in the first.
    ASSERT_EQ(ordinary_map_count(), 1u);
    ASSERT_GT(far - first, static_cast<location_t>(INT_MAX));
    EXPECT_EQ(linemap_compare_locations(line_table, first, far), INT_MAX);
    EXPECT_EQ(linemap_compare_locations(line_table, far, first), INT_MIN);
    int data;
    location_t wrapped = get_or_create_combined_loc(line_table, far, far, far, &data, 0);
    EXPECT_EQ(linemap_compare_locations(line_table, first, wrapped), INT_MAX);
    EXPECT_EQ(linemap_compare_locations(line_table, wrapped, far), 0);
    location_t near = linemap_position_for_column(line_table, 3);
    // A distance that fits is returned exactly. It is computed here because the step between
    // columns depends on the layout.
    EXPECT_EQ(linemap_compare_locations(line_table, far, near), static_cast<int>(near - far));
  });
}

// Line numbers are unsigned: subtracting and converting to int would make UINT32_MAX against 0
// come out as -1, so the extremes are compared in both orders.
TEST(LineMapLookup, CompareLineNumbers) {
  constexpr linenum_type smallest = 0, largest = UINT32_MAX;
  EXPECT_EQ(compare(smallest, smallest), 0);
  EXPECT_EQ(compare(largest, largest), 0);
  EXPECT_GT(compare(largest, smallest), 0);
  EXPECT_LT(compare(smallest, largest), 0);
  EXPECT_LT(compare(7, 8), 0);
}

// A move that cannot be represented returns the original location, so callers get a usable
// position either way.
TEST(LineMapLookup, MovingByColumns) {
  for_all_layouts([](const line_table_variant &) {
    linemap_add(line_table, LC_ENTER, 0, "f.c", 1);
    linemap_line_start(line_table, 1, 80);
    linemap_line_start(line_table, 2, 80);
    location_t loc = linemap_position_for_column(line_table, 10);
    // The column and range bits are counted together; taking off the range bits leaves the width
    // of the column field.
    unsigned column_bits = last_map()->m_column_and_range_bits - last_map()->m_range_bits;
    EXPECT_EQ(linemap_position_for_loc_and_offset(line_table, loc, 0), loc);
    // An offset of 2^column_bits is more than the column field can hold: with 7 bits, 128 is
    // refused.
    EXPECT_EQ(linemap_position_for_loc_and_offset(line_table, loc, 1u << column_bits), loc);
    if (column_bits == 0) {
      EXPECT_EQ(linemap_position_for_loc_and_offset(line_table, loc, 3), loc);
      // Leaves the lambda for this layout; the others still run.
      return;
    }
    location_t moved = linemap_position_for_loc_and_offset(line_table, loc, 3);
    if (carries_columns(moved))
      expect_location("f.c", 2, 13, moved);

    // A longer line splits the map; moving past the old map's end lands in
    // the rename that continues the line.
    if (line_table->highest_line > LINE_MAP_MAX_LOCATION_WITH_COLS)
      return;
    // The line was started for 80 columns, so column 200 needs a new map with a wider column
    // field.
    location_t wide = linemap_position_for_column(line_table, 200);
    ASSERT_EQ(ordinary_map_count(), 2u);
    const ordinary_line_map *rename = last_map();
    ASSERT_EQ(rename->reason, LC_RENAME);
    // Column 10 + 120 = 130. With a 7-bit field the offset is below the refused 128, yet the
    // target is outside the old map.
    location_t split = linemap_position_for_loc_and_offset(line_table, loc, 120);
    if (carries_columns(wide)) {
      EXPECT_EQ(linemap_find_map(line_table, split), rename);
      expect_location("f.c", 2, 130, split);
    }
  });
}

// The counterpart of the split line above: here the following map is a new LC_ENTER, so running
// into it must not yield a location in that map.
TEST(LineMapLookup, MovingStopsAtAnotherEntry) {
  for_all_layouts([](const line_table_variant &) {
    linemap_add(line_table, LC_ENTER, 0, "f.c", 2);
    linemap_line_start(line_table, 2, 80);
    location_t loc = linemap_position_for_column(line_table, 16);
    unsigned range_bits = last_map()->m_range_bits;
    const ordinary_line_map *next = linemap_add(line_table, LC_ENTER, 0, "f.c", 3);
    location_t moved = linemap_position_for_loc_and_offset(line_table, loc, 1);
    // Where the next map starts right after the column, moving reaches it
    // and stops: it is not a continuation of the same line.
    if (next->start_location == loc + (location_t{1} << range_bits))
      EXPECT_EQ(moved, loc);
    else if (carries_columns(loc))
      expect_location("f.c", 2, 17, moved);
  });
}

// Covers a token spelled in a system header but expanded in user code, and built-in tokens with no
// spelling, for which the place of expansion decides.
TEST(LineMapLookup, SystemHeadersAndReservedSpellings) {
  for_all_layouts([](const line_table_variant &) {
    linemap_add(line_table, LC_ENTER, 0, "u.c", 1);
    linemap_line_start(line_table, 1, 80);
    linemap_line_start(line_table, 2, 80);
    linemap_add(line_table, LC_ENTER, 1, "sys.h", 1);
    linemap_line_start(line_table, 1, 80);
    location_t sys_token = linemap_position_for_column(line_table, 9);
    linemap_line_start(line_table, 4, 80);
    location_t sys_expansion = linemap_position_for_column(line_table, 2);
    // Leaving needs no name or line; the map returns to the includer, u.c.
    linemap_add(line_table, LC_LEAVE, 0, nullptr, 0);
    linemap_line_start(line_table, 5, 80);
    location_t user_expansion = linemap_position_for_column(line_table, 1);
    location_t user_token = linemap_position_for_column(line_table, 5);
    const ordinary_line_map *user_map = last_map();

    // A user macro whose first token expands a system-header macro.
    const macro_line_map *outer =
        linemap_start_macro_map(line_table, as_node(macro_m), user_expansion, 2);
    location_t o0 = linemap_add_macro_token(outer, 0, user_token, user_token);
    location_t o1 = linemap_add_macro_token(outer, 1, user_token, user_token);
    const macro_line_map *inner = linemap_start_macro_map(line_table, as_node(macro_n), o0, 1);
    location_t i0 = linemap_add_macro_token(inner, 0, sys_token, sys_token);
    // Built-in macros spelled nowhere, expanded in the header and in u.c.
    const macro_line_map *builtin_sys =
        linemap_start_macro_map(line_table, as_node(macro_n), sys_expansion, 1);
    location_t b_sys =
        linemap_add_macro_token(builtin_sys, 0, BUILTINS_LOCATION, BUILTINS_LOCATION);
    const macro_line_map *builtin_user =
        linemap_start_macro_map(line_table, as_node(macro_n), user_expansion, 1);
    location_t b_user =
        linemap_add_macro_token(builtin_user, 0, BUILTINS_LOCATION, BUILTINS_LOCATION);
    // Fetched after the last macro map was started, because it is compared by address below.
    const line_map *outer_map = LINEMAPS_MACRO_MAP_AT(line_table, 0);

    // i0 is spelled in sys.h, which outweighs its expansion in u.c.
    EXPECT_TRUE(linemap_in_system_header_p(line_table, i0));
    EXPECT_TRUE(linemap_in_system_header_p(line_table, sys_token));
    // b_sys is spelled at BUILTINS_LOCATION, so its expansion point in sys.h is used; b_user has
    // the same spelling but expands in u.c.
    EXPECT_TRUE(linemap_in_system_header_p(line_table, b_sys));
    EXPECT_FALSE(linemap_in_system_header_p(line_table, o0));
    EXPECT_FALSE(linemap_in_system_header_p(line_table, b_user));
    EXPECT_FALSE(linemap_in_system_header_p(line_table, user_token));

    const line_map *map = nullptr;
    // The token from the system header is skipped and the search stops at o0, the user token it
    // was expanded from.
    EXPECT_EQ(linemap_skip_reserved_locations(line_table, i0, &map), o0);
    EXPECT_EQ(map, outer_map);
    EXPECT_EQ(linemap_skip_reserved_locations(line_table, b_user, &map), user_expansion);
    EXPECT_EQ(map, user_map);
    // Entry 3 is the map of b_user, which holds neither o1 nor user_token. Finding it unchanged
    // shows that map is not written when nothing is skipped.
    const line_map *untouched = LINEMAPS_MACRO_MAP_AT(line_table, 3);
    map = untouched;
    EXPECT_EQ(linemap_skip_reserved_locations(line_table, o1, &map), o1);
    EXPECT_EQ(map, untouched);
    EXPECT_EQ(linemap_skip_reserved_locations(line_table, user_token, &map), user_token);
    EXPECT_EQ(map, untouched);
  });
}

// A file's last location is the one just before the next map, even if nothing was created there.
// For the file still open it is the table's highest location.
TEST(LineMapLookup, LastLocationOfAFile) {
  line_table_test fixture;
  linemap_add(line_table, LC_ENTER, 0, "main.c", 1);
  linemap_line_start(line_table, 1, 80);
  linemap_add(line_table, LC_ENTER, 0, "a.h", 1);
  linemap_line_start(line_table, 1, 80);
  linemap_position_for_column(line_table, 20);
  const ordinary_line_map *back = linemap_add(line_table, LC_LEAVE, 0, nullptr, 0);
  location_t back_start = back->start_location;
  linemap_line_start(line_table, 2, 80);
  linemap_position_for_column(line_table, 7);
  location_t last = 0;
  EXPECT_TRUE(linemap_file_last_location(line_table, "a.h", &last));
  EXPECT_EQ(last, back_start - 1);
  // main.c has two maps, before and after a.h; the later one decides.
  EXPECT_TRUE(linemap_file_last_location(line_table, "main.c", &last));
  EXPECT_EQ(last, line_table->highest_location);
  EXPECT_FALSE(linemap_file_last_location(line_table, "x.c", &last));
}

TEST(LineMapLookup, ExpandedLocationEquality) {
  // Two arrays guarantee different addresses for the same text, so equality must come from
  // comparing the names and not the pointers.
  char file_a[] = "a.c", file_a2[] = "a.c";
  int data;
  expanded_location a{file_a, 3, 4, nullptr, false};
  expanded_location b{file_a2, 3, 4, nullptr, false};
  EXPECT_TRUE(expanded_location_equal_p(a, b));
  EXPECT_TRUE(expanded_location_equal_p(expanded_location{}, expanded_location{}));
  // Each candidate differs from a in a single field, so leaving any one field out of the
  // comparison would fail here. The null file also checks that a missing name is handled.
  for (expanded_location other : {expanded_location{nullptr, 3, 4, nullptr, false},
                                  expanded_location{"b.c", 3, 4, nullptr, false},
                                  expanded_location{file_a, 2, 4, nullptr, false},
                                  expanded_location{file_a, 3, 5, nullptr, false},
                                  expanded_location{file_a, 3, 4, &data, false},
                                  expanded_location{file_a, 3, 4, nullptr, true}})
    EXPECT_FALSE(expanded_location_equal_p(a, other));
}

TEST(LineMapDump, Locations) {
  line_table_test fixture;
  linemap_add(line_table, LC_ENTER, 0, "main.c", 1);
  linemap_line_start(line_table, 1, 80);
  linemap_add(line_table, LC_ENTER, 1, "a.h", 1);
  linemap_line_start(line_table, 2, 80);
  location_t loc = linemap_position_for_column(line_table, 3);
  const ordinary_line_map *header = last_map();
  const macro_line_map *macro = linemap_start_macro_map(line_table, as_node(macro_m), loc, 1);
  // Spelling, definition and expansion are all loc, so the resolved value is loc whichever way it
  // is resolved.
  location_t virtual_loc = linemap_add_macro_token(macro, 0, loc, loc);

  auto dump = [](location_t l) {
    return written_by([l](std::FILE *stream) { linemap_dump_location(line_table, l, stream); });
  };
  EXPECT_EQ(dump(0), "");
  int data;
  // An ad-hoc wrapper around 0 prints nothing either, despite its data.
  EXPECT_EQ(dump(get_or_create_combined_loc(line_table, 0, 0, 0, &data, 0)), "");
  EXPECT_EQ(dump(BUILTINS_LOCATION),
            "{P:;F:;L:-1;C:-1;S:-1;M:" + pointer_text(nullptr) + ";E:-1,LOC:1,R:1}");
  std::string n = std::to_string(loc);
  EXPECT_EQ(dump(loc), "{P:a.h;F:main.c;L:2;C:3;S:1;M:" + pointer_text(header) + ";E:0,LOC:" + n +
                           ",R:" + n + "}");
  // Compared with the plain location, F turns into N/A and E into 1; LOC keeps the virtual value
  // while R shows the ordinary one it resolves to.
  EXPECT_EQ(dump(virtual_loc), "{P:a.h;F:N/A;L:2;C:3;S:1;M:" + pointer_text(header) +
                                   ";E:1,LOC:" + std::to_string(virtual_loc) + ",R:" + n + "}");
}

TEST(LineMapDump, MapsAndTables) {
  line_table_test fixture;
  linemap_add(line_table, LC_ENTER, 0, "main.c", 1);
  linemap_line_start(line_table, 1, 80);
  linemap_add(line_table, LC_ENTER, 1, "a.h", 7);
  location_t in_header = linemap_line_start(line_table, 7, 80);
  linemap_start_macro_map(line_table, as_node(macro_m), in_header, 3);
  // The dump prints map addresses, so the pointers are read after the last map has been added.
  const ordinary_line_map *main_map = LINEMAPS_ORDINARY_MAP_AT(line_table, 0);
  const ordinary_line_map *header = LINEMAPS_ORDINARY_MAP_AT(line_table, 1);
  const macro_line_map *macro = LINEMAPS_MACRO_MAP_AT(line_table, 0);

  // The first map starts at 2, since 0 and 1 are reserved; with no includer the index is -1.
  std::string main_text = "Map #0 [" + pointer_text(main_map) +
                          "] - LOC: 2 - REASON: LC_ENTER - SYSP: no\n"
                          "File: main.c:1\n"
                          "Included from: [-1] None\n\n";
  std::string header_text = "Map #1 [" + pointer_text(header) +
                            "] - LOC: " + std::to_string(header->start_location) +
                            " - REASON: LC_ENTER - SYSP: yes\n"
                            "File: a.h:7\n"
                            "Included from: [0] main.c\n\n";
  std::string macro_text = "Map #0 [" + pointer_text(macro) +
                           "] - LOC: " + std::to_string(macro->start_location) +
                           " - REASON: LC_ENTER_MACRO - SYSP: no\n"
                           "Macro: M (3 tokens)\n\n";
  EXPECT_EQ(written_by([](std::FILE *s) { linemap_dump_map(s, line_table, 1, false); }),
            header_text);
  // The flag chooses the array: index 0 is main.c's map among the ordinary maps, but M's here.
  EXPECT_EQ(written_by([](std::FILE *s) { linemap_dump_map(s, line_table, 0, true); }), macro_text);

  std::string head = "# of ordinary maps:  2\n"
                     "# of macro maps:     1\n"
                     "Include stack depth: 2\n"
                     "Highest location:    " +
                     std::to_string(line_table->highest_location) + "\n";
  EXPECT_EQ(written_by([](std::FILE *s) { linemap_dump_table(s, line_table, 2, 1); }),
            head + "\nOrdinary line maps\n" + main_text + header_text + "\n" +
                "\nMacro line maps\n" + macro_text + "\n");
  // With both limits at 0 the section headings disappear too, not just the maps.
  EXPECT_EQ(written_by([](std::FILE *s) { linemap_dump_table(s, line_table, 0, 0); }), head);
  EXPECT_EQ(written_by([](std::FILE *s) { linemap_dump_table(s, nullptr, 2, 1); }), "");
  testing::internal::CaptureStderr();
  // A null stream means stderr, so the output is captured there instead of through written_by.
  linemap_dump_map(nullptr, line_table, 0, false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), main_text);
}

TEST(LineMapDump, Statistics) {
  line_table_test fixture;
  linemap_add(line_table, LC_ENTER, 0, "main.c", 1);
  linemap_line_start(line_table, 1, 80);
  location_t a = linemap_position_for_column(line_table, 1);
  location_t b = linemap_position_for_column(line_table, 5);
  const macro_line_map *first = linemap_start_macro_map(line_table, as_node(macro_m), a, 3);
  linemap_add_macro_token(first, 0, a, a);
  // The one token whose two locations differ; the other two store the same location twice.
  linemap_add_macro_token(first, 1, a, b);
  linemap_add_macro_token(first, 2, b, b);
  linemap_start_macro_map(line_table, as_node(macro_n), b, 2);
  int data;
  get_or_create_combined_loc(line_table, a, a, b, &data, 0);
  // Set by hand to values that do not match the two maps and five tokens made here, which shows
  // that the statistics report these counters and do not recount.
  num_expanded_macros_counter = 4;
  num_macro_tokens_counter = 9;

  linemap_stats stats;
  linemap_get_statistics(line_table, &stats);
  // The counters are global, so they go back to zero before other tests run.
  num_expanded_macros_counter = 0;
  num_macro_tokens_counter = 0;
  EXPECT_EQ(stats.num_ordinary_maps_allocated, 256u);
  EXPECT_EQ(stats.num_ordinary_maps_used, 1u);
  EXPECT_EQ(stats.ordinary_maps_allocated_size, 256 * sizeof(ordinary_line_map));
  EXPECT_EQ(stats.ordinary_maps_used_size, sizeof(ordinary_line_map));
  EXPECT_EQ(stats.num_expanded_macros, 4u);
  EXPECT_EQ(stats.num_macro_tokens, 9u);
  EXPECT_EQ(stats.num_macro_maps_used, 2u);
  EXPECT_EQ(stats.macro_maps_allocated_size, 256 * sizeof(macro_line_map));
  EXPECT_EQ(stats.macro_maps_used_size, 2 * sizeof(macro_line_map));
  // A token stores two locations: (3 + 2) tokens * 2 = 10.
  EXPECT_EQ(stats.macro_maps_locations_size, 10 * sizeof(location_t));
  // Two tokens of the first map, and both unset tokens of the second.
  EXPECT_EQ(stats.duplicated_macro_maps_locations_size, 4 * sizeof(location_t));
  EXPECT_EQ(stats.adhoc_table_size, 128 * sizeof(adhoc_loc_entry));
  EXPECT_EQ(stats.adhoc_table_entries_used, 1u);
}

// A broken precondition must end the process. The checks run in child processes, so this table
// stays usable for the next one, and the empty pattern accepts any message.
TEST(LineMapLookupDeathTest, Preconditions) {
  line_table_test fixture({0, 0x10000});
  linemap_add(line_table, LC_ENTER, 0, "f.c", 1);
  linemap_line_start(line_table, 1, 80);
  // In this variant 0x100 is not reserved, yet it lies below the first map.
  EXPECT_DEATH(linemap_ordinary_map_lookup(line_table, 0x100), "");
  // Must come before the macro map is started: at this point there is none to find.
  EXPECT_DEATH(linemap_macro_map_lookup(line_table, 0x3ffffffffffffff0), "");
  const macro_line_map *macro =
      linemap_start_macro_map(line_table, as_node(macro_m), line_table->highest_line, 2);
  // Two tokens make start and start + 1 valid; this is one past the end, and the next check is one
  // before the start.
  EXPECT_DEATH(linemap_macro_map_loc_to_exp_point(macro, macro->start_location + 2), "");
  EXPECT_DEATH(linemap_macro_map_loc_to_def_point(macro, macro->start_location - 1), "");
  EXPECT_DEATH(linemap_resolve_location(line_table, macro->start_location,
                                        static_cast<location_resolution_kind>(7), nullptr),
               "");
  // A null map is accepted for reserved locations only; an ordinary location needs its map, and a
  // macro map, as tried next, will not do.
  EXPECT_DEATH(linemap_expand_location(line_table, nullptr, line_table->highest_line), "");
  EXPECT_DEATH(linemap_expand_location(line_table, macro, macro->start_location), "");
}

} // namespace
