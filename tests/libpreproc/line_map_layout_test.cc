// Laying out locations: ordinary maps, line starts and columns, macro-map
// placement, packed ranges and the ad-hoc table.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include <gtest/gtest.h>

#include "line_map_test_support.h"

namespace {

// Exercises the table that packs file, line and column into one integer, through the global
// line_table. Ordinary maps take locations upward from the bottom and macro maps downward from the
// top, and this constant is the border: the highest ordinary location is one below it, while a
// macro map may start right on it. A test enters a file, starts a line, then asks for columns, and
// expect_location() decodes the result. for_all_layouts() repeats a body over several range widths
// and base locations, while a line_table_test object installs a single table for its scope. Map
// pointers are fetched again after maps are added, since the arrays can move.
constexpr location_t limit = LINE_MAP_ORDINARY_LOCATION_LIMIT;

// Line widths go up and down on purpose, because each line start may have to choose new column
// bits while the earlier locations keep their meaning.
TEST(LineMapLayout, LinesAndColumnsInEveryLayout) {
  for_all_layouts([](const line_table_variant &) {
    linemap_add(line_table, LC_ENTER, 0, "foo.c", 1);
    linemap_line_start(line_table, 1, 100);
    expect_location("foo.c", 1, 1, linemap_position_for_column(line_table, 1));
    expect_location("foo.c", 1, 23, linemap_position_for_column(line_table, 23));
    linemap_line_start(line_table, 2, 100);
    expect_location("foo.c", 2, 1, linemap_position_for_column(line_table, 1));
    expect_location("foo.c", 2, 17, linemap_position_for_column(line_table, 17));
    linemap_line_start(line_table, 3, 2000);
    expect_location("foo.c", 3, 700, linemap_position_for_column(line_table, 700));
    // A hint of 0 does not mean no columns. Where columns are tracked, at least 7 bits remain,
    // room for 128, so column 100 still decodes.
    linemap_line_start(line_table, 4, 0);
    expect_location("foo.c", 4, 100, linemap_position_for_column(line_table, 100));
    location_t line5 = linemap_line_start(line_table, 5, 2000);
    expect_location("foo.c", 5, 2000, linemap_position_for_column(line_table, 2000));
    // Columns this large cannot be encoded, so the result is the location of the line itself,
    // which decodes as column 0.
    for (std::uint32_t huge : {0x80000000u, 0x80000001u}) {
      location_t loc = linemap_position_for_column(line_table, huge);
      EXPECT_EQ(loc, line5);
      expect_location("foo.c", 5, 0, loc);
    }
    // The oversized columns must not spoil the table for the next line.
    linemap_line_start(line_table, 6, 100);
    expect_location("foo.c", 6, 10, linemap_position_for_column(line_table, 10));

    // Leaving the outermost file has no includer to resume, so no map is made, yet the depth drops
    // to 0 and another file can be entered.
    EXPECT_EQ(linemap_add(line_table, LC_LEAVE, 0, nullptr, 0), nullptr);
    EXPECT_EQ(line_table->include_depth, 0u);
    linemap_add(line_table, LC_ENTER, 0, "bar.c", 1);
    linemap_line_start(line_table, 1, 200);
    expect_location("bar.c", 1, 150, linemap_position_for_column(line_table, 150));
  });
}

TEST(LineMapLayout, WidthsOfTheDocumentedExample) {
  line_table_test fixture({5, 0});
  const ordinary_line_map *map = linemap_add(line_table, LC_ENTER, 0, "foo.c", 0);
  // The first free location is 2, rounded up to a multiple of 2^5 so that the range bits start out
  // as zero.
  EXPECT_EQ(map->start_location, 32u);

  location_t line1 = linemap_line_start(line_table, 1, 100);
  EXPECT_EQ(ordinary_map_count(), 1u);
  EXPECT_EQ(last_map()->m_column_and_range_bits, 12);
  EXPECT_EQ(last_map()->m_range_bits, 5);
  EXPECT_EQ(line1, 32u + (1u << 12));

  location_t line2578 = linemap_line_start(line_table, 2578, 255);
  EXPECT_EQ(ordinary_map_count(), 2u);
  // A hint of 255 no longer fits in 7 bits, so 8 + 5 = 13, and the changed width takes a new map.
  EXPECT_EQ(last_map()->m_column_and_range_bits, 13);
  EXPECT_EQ(last_map()->m_range_bits, 5);
  expect_location("foo.c", 2578, 0, line2578);

  // Still on the new map's first line, but 404198 - 2578 lines do not fit
  // below 2^(32 - 15).
  EXPECT_EQ(last_map()->first_line, 2578u);
  // The jump is 401620 lines, but 2^17 is only 131072. A hint of 512 also needs 10 column bits,
  // since 9 bits end at 511.
  location_t line404198 = linemap_line_start(line_table, 404198, 512);
  EXPECT_EQ(ordinary_map_count(), 3u);
  EXPECT_EQ(last_map()->m_column_and_range_bits, 15);
  EXPECT_EQ(last_map()->m_range_bits, 5);
  EXPECT_EQ(last_map()->start_location, line404198);
  expect_location("foo.c", 404198, 0, line404198);
}

TEST(LineMapLayout, LineJumpsStayInOrLeaveTheMap) {
  {
    line_table_test fixture({5, 0});
    linemap_add(line_table, LC_ENTER, 0, "foo.c", 1);
    linemap_line_start(line_table, 1, 100);
    linemap_line_start(line_table, 2, 100);
    linemap_line_start(line_table, 3, 100);
    // The jump sizes below are counted with this width, so a different one would make the rest
    // meaningless.
    ASSERT_EQ(last_map()->m_column_and_range_bits, 12);
    // 11 lines of 12 bits: 132 bits of jump stay in the map.
    expect_location("foo.c", 14, 0, linemap_line_start(line_table, 14, 100));
    EXPECT_EQ(ordinary_map_count(), 1u);
    // 90 lines of 12 bits: 1080 bits start a new map.
    expect_location("foo.c", 104, 0, linemap_line_start(line_table, 104, 100));
    EXPECT_EQ(ordinary_map_count(), 2u);
    EXPECT_EQ(last_map()->first_line, 104u);
    // The caller asked for no rename. The table made this map itself, to avoid spending locations
    // on the skipped lines.
    EXPECT_EQ(last_map()->reason, LC_RENAME);
  }
  {
    // From the map's first line the same jump only recomputes the widths.
    line_table_test fixture({5, 0});
    linemap_add(line_table, LC_ENTER, 0, "foo.c", 1);
    linemap_line_start(line_table, 1, 100);
    expect_location("foo.c", 91, 0, linemap_line_start(line_table, 91, 100));
    EXPECT_EQ(ordinary_map_count(), 1u);
    EXPECT_EQ(last_map()->m_column_and_range_bits, 12);
  }
}

TEST(LineMapLayout, GoingBackAlwaysStartsANewMap) {
  for_all_layouts([](const line_table_variant &) {
    linemap_add(line_table, LC_ENTER, 0, "foo.c", 1);
    linemap_line_start(line_table, 1, 80);
    location_t line5 = linemap_line_start(line_table, 5, 80);
    std::uint64_t maps = ordinary_map_count();
    location_t line3 = linemap_line_start(line_table, 3, 80);
    EXPECT_EQ(ordinary_map_count(), maps + 1);
    EXPECT_GT(line3, line5);
    expect_location("foo.c", 3, 0, line3);
    expect_location("foo.c", 5, 0, line5);
  });
}

TEST(LineMapLayout, EmptyFileNames) {
  for_all_layouts([](const line_table_variant &) {
    // On entering a file, an empty name is replaced by <stdin>. The verbatim rename below keeps it
    // empty.
    const ordinary_line_map *stdin_map = linemap_add(line_table, LC_ENTER, 0, "", 1);
    EXPECT_STREQ(stdin_map->file_name, "<stdin>");
    const ordinary_line_map *verbatim = linemap_add(line_table, LC_RENAME_VERBATIM, 0, "", 2);
    EXPECT_STREQ(verbatim->file_name, "");
    EXPECT_EQ(verbatim->reason, LC_RENAME_VERBATIM);
    EXPECT_EQ(verbatim->first_line, 2u);
    EXPECT_EQ(verbatim->included_from, 0u);
  });
}

// With base 0 and 7 range bits the expected start is (2 + 127) / 128 * 128 = 128. From the column
// limit upward there is no rounding, as the condition shows.
TEST(LineMapLayout, MapStartsFollowTheRangeBits) {
  for_all_layouts([](const line_table_variant &variant) {
    const ordinary_line_map *map = linemap_add(line_table, LC_ENTER, 0, "a.c", 1);
    location_t start = variant.base_location ? variant.base_location + 1 : 2;
    if (start < LINE_MAP_MAX_LOCATION_WITH_COLS) {
      location_t align = location_t{1} << variant.default_range_bits;
      start = (start + align - 1) / align * align;
    }
    EXPECT_EQ(map->start_location, start);
    EXPECT_EQ(line_table->highest_location, start);
    EXPECT_EQ(line_table->highest_line, start);
    // The widths stay 0 until the first line start picks them.
    EXPECT_EQ(map->m_column_and_range_bits, 0);
  });
}

// A range can be held in two ways: as an offset in the low bits of the location, or as an entry in
// the ad-hoc table. The checks after the branches hold for both, so callers need not know which
// one was used.
TEST(LineMapLayout, PackedRangesAndAdhocLocations) {
  for_all_layouts([](const line_table_variant &) {
    linemap_add(line_table, LC_ENTER, 0, "foo.c", 1);
    linemap_line_start(line_table, 1, 100);
    location_t caret = linemap_position_for_column(line_table, 5);
    location_t finish = linemap_position_for_column(line_table, 9);
    const ordinary_line_map *map = last_map();

    location_t combined = get_or_create_combined_loc(line_table, caret, caret, finish, nullptr, 0);
    if (caret == finish) {
      // No columns: the range collapses onto the caret.
      EXPECT_EQ(combined, caret);
    } else if (map->m_range_bits > 0 && caret < LINE_MAP_PACKED_RANGE_LIMIT) {
      EXPECT_FALSE(IS_ADHOC_LOC(combined));
      // The low bits hold the distance in columns from caret to finish, 9 - 5 = 4.
      EXPECT_EQ(combined & ((1u << map->m_range_bits) - 1), 4u);
      EXPECT_FALSE(pure_location_p(line_table, combined));
      EXPECT_EQ(get_pure_location(line_table, combined), caret);
      EXPECT_EQ(line_table->optimized_ranges, 1u);
    } else {
      EXPECT_TRUE(IS_ADHOC_LOC(combined));
      EXPECT_EQ(get_location_from_adhoc_loc(line_table, combined), caret);
      // The two counters tell which way was taken, and this test makes just one such range before
      // reading them.
      EXPECT_EQ(line_table->unoptimized_ranges, 1u);
    }
    location_extent range = get_source_range_of_loc(line_table, combined);
    EXPECT_EQ(range.m_start, caret);
    EXPECT_EQ(range.m_finish, finish);
    // Asking again for the same range must give the same value, whether it is packed or in the
    // table.
    EXPECT_EQ(linemap_make_location(line_table, caret, caret, finish), combined);
    EXPECT_TRUE(pure_location_p(line_table, caret));

    // A point is its own combined location.
    EXPECT_EQ(get_or_create_combined_loc(line_table, caret, caret, caret, nullptr, 0), caret);

    // Client data always needs an entry, and the same entry is found again.
    int data1, data2;
    location_t with_data = get_or_create_combined_loc(line_table, caret, caret, finish, &data1, 0);
    EXPECT_TRUE(IS_ADHOC_LOC(with_data));
    EXPECT_EQ(get_or_create_combined_loc(line_table, caret, caret, finish, &data1, 0), with_data);
    // Entries are told apart by the address of the data. What it points to plays no part, which is
    // why data1 and data2 are never set.
    EXPECT_NE(get_or_create_combined_loc(line_table, caret, caret, finish, &data2, 0), with_data);
    EXPECT_EQ(get_data_from_adhoc_loc(line_table, with_data), &data1);
    EXPECT_EQ(get_location_from_adhoc_loc(line_table, with_data), caret);
    EXPECT_FALSE(pure_location_p(line_table, with_data));
    // Strips both the range and the data, leaving just the caret.
    EXPECT_EQ(get_pure_location(line_table, with_data), caret);
    EXPECT_EQ(get_range_from_adhoc_loc(line_table, with_data).m_finish, finish);
    EXPECT_EQ(get_discriminator_of_loc(line_table, with_data), 0u);
    // An ad-hoc locus is unwrapped first.
    location_t rewrapped =
        get_or_create_combined_loc(line_table, with_data, caret, caret, nullptr, 7);
    EXPECT_EQ(get_location_from_adhoc_loc(line_table, rewrapped), caret);
    EXPECT_EQ(get_discriminator_from_adhoc_loc(line_table, rewrapped), 7u);
    // A location without an ad-hoc entry has discriminator 0.
    EXPECT_EQ(get_discriminator_of_loc(line_table, caret), 0u);

    EXPECT_EQ(get_or_create_combined_loc(line_table, 0, 0, 0, nullptr, 0), 0u);
    // Location 0 without data stays 0, but with data even it needs an entry.
    EXPECT_TRUE(IS_ADHOC_LOC(get_or_create_combined_loc(line_table, 0, 0, 0, &data1, 0)));
  });
}

TEST(LineMapLayout, AdhocEntriesSurviveTheirArrayGrowing) {
  line_table_test fixture;
  linemap_add(line_table, LC_ENTER, 0, "foo.c", 1);
  linemap_line_start(line_table, 1, 100);
  location_t caret = linemap_position_for_column(line_table, 1);
  // The 300 addresses make 300 different entries although the caret stays the same. Entries are
  // numbered from 0 in order of creation, so entry i has i in the low bits.
  static char data[300];
  for (int i = 0; i < 300; i++)
    ASSERT_EQ(get_or_create_combined_loc(line_table, caret, caret, caret, &data[i], 0),
              LINE_MAP_ADHOC_BASE | i);
  EXPECT_EQ(line_table->adhoc_used, 300u);
  EXPECT_EQ(line_table->adhoc_allocated, 512u);
  // The second pass must find the old entries rather than add new ones, so lookup has to keep
  // working after the growth.
  for (int i = 0; i < 300; i++) {
    location_t again = get_or_create_combined_loc(line_table, caret, caret, caret, &data[i], 0);
    ASSERT_EQ(again, LINE_MAP_ADHOC_BASE | i);
    ASSERT_EQ(get_data_from_adhoc_loc(line_table, again), &data[i]);
  }
}

TEST(LineMapLayout, MacroMapsArePlacedDownward) {
  for_all_layouts([](const line_table_variant &) {
    struct {
      const char *name;
    } node{"M"};
    // A local struct with only a name is enough here, because the name is all that the test reads
    // back through the map.
    const auto *macro = reinterpret_cast<const cpp_identifier_node *>(&node);
    EXPECT_FALSE(linemap_has_macro_maps_p(line_table));
    // With no macro maps the lowest location is one past the top, so a new map can always start at
    // the lowest minus its token count.
    EXPECT_EQ(LINEMAPS_MACRO_LOWEST_LOCATION(line_table), MAX_LOCATION_T + 1);

    const macro_line_map *first = linemap_start_macro_map(line_table, macro, 5, 3);
    ASSERT_NE(first, nullptr);
    // Three tokens take the top three locations, ending in d, e and f. The next map's two tokens
    // take those ending in b and c.
    EXPECT_EQ(first->start_location, 0x3ffffffffffffffdu);
    const macro_line_map *second = linemap_start_macro_map(line_table, macro, 6, 2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->start_location, 0x3ffffffffffffffbu);
    EXPECT_TRUE(linemap_has_macro_maps_p(line_table));
    EXPECT_EQ(LINEMAPS_MACRO_LOWEST_LOCATION(line_table), 0x3ffffffffffffffbu);
    EXPECT_TRUE(linemap_map_is_macro_p(second));
    EXPECT_TRUE(linemap_location_in_macro_area_p(line_table, 0x3ffffffffffffffbu));
    // One below the lowest map is already outside the macro area.
    EXPECT_FALSE(linemap_location_in_macro_area_p(line_table, 0x3ffffffffffffffau));
    EXPECT_STREQ(linemap_map_get_macro_name(second), "M");

    // Fetched again, since adding the second map may have moved the array.
    first = LINEMAPS_MACRO_MAP_AT(line_table, 0);
    // Token 2 gets the map's start plus 2. Its two locations go to slots 2 * 2 and 2 * 2 + 1, and
    // the slots of the other tokens stay 0.
    EXPECT_EQ(linemap_add_macro_token(first, 2, 7, 8), 0x3fffffffffffffffu);
    EXPECT_EQ(first->macro_locations[4], 7u);
    EXPECT_EQ(first->macro_locations[5], 8u);
    EXPECT_EQ(first->macro_locations[0], 0u);
    EXPECT_EQ(first->expansion_point, 5u);
    EXPECT_EQ(first->token_count, 3u);
  });
}

// Maps may share one location array (every expansion of an object-like
// macro records the same pairs). Arrays come zero-filled from the table's
// blocks, one larger than a block included, and never overlap.
TEST(LineMapLayout, SharedAndLargeMacroLocationArrays) {
  line_table_test fixture;
  struct {
    const char *name;
  } node{"M"};
  const auto *macro = reinterpret_cast<const cpp_identifier_node *>(&node);
  // Room for two tokens means four locations, one pair for each token.
  location_t *shared = linemap_alloc_macro_locations(line_table, 2);
  EXPECT_EQ(shared[0] | shared[1] | shared[2] | shared[3], 0u);
  shared[0] = shared[1] = 11;
  shared[2] = shared[3] = 12;
  const macro_line_map *first = linemap_start_shared_macro_map(line_table, macro, 5, 2, shared);
  ASSERT_NE(first, nullptr);
  // Saved as a number, because the pointer may not outlive the next added map.
  const location_t first_start = first->start_location;
  const macro_line_map *second = linemap_start_shared_macro_map(line_table, macro, 6, 2, shared);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->start_location, first_start - 2);
  // Both locations are token 1 of their map, so both must read the second pair of the shared
  // array.
  for (location_t loc : {first_start + 1, second->start_location + 1}) {
    const macro_line_map *map = linemap_macro_map_lookup(line_table, loc);
    EXPECT_EQ(linemap_macro_map_loc_to_def_point(map, loc), 12u);
    EXPECT_EQ(linemap_macro_map_loc_unwind_toward_spelling(line_table, map, loc), 12u);
  }
  // Only the locations are shared. The expansion point stays with each map, 5 for the first.
  EXPECT_EQ(linemap_macro_map_loc_to_exp_point(linemap_macro_map_lookup(line_table, first_start),
                                               first_start),
            5u);

  const std::uint32_t big_count = 100000;
  const macro_line_map *big = linemap_start_macro_map(line_table, macro, 7, big_count);
  ASSERT_NE(big, nullptr);
  const macro_line_map *small = linemap_start_macro_map(line_table, macro, 8, 3);
  ASSERT_NE(small, nullptr);
  // The small map sits lowest with 3 tokens, so the lowest location plus 3 is the first token of
  // the big one.
  big = linemap_macro_map_lookup(line_table, LINEMAPS_MACRO_LOWEST_LOCATION(line_table) + 3);
  EXPECT_EQ(big->token_count, big_count);
  for (std::uint32_t i = 0; i < 3; i++)
    linemap_add_macro_token(small, i, 21, 22);
  linemap_add_macro_token(big, big_count - 1, 31, 32);
  std::uint64_t nonzero = 0;
  // Checks all slots except the last pair, which was just written. A nonzero one would mean that
  // the arrays overlap or were not cleared. Counting first gives one failure instead of thousands.
  for (std::uint64_t i = 0; i + 2 < 2 * std::uint64_t{big_count}; i++)
    nonzero += big->macro_locations[i] != 0;
  EXPECT_EQ(nonzero, 0u);
  EXPECT_EQ(big->macro_locations[2 * big_count - 1], 32u);
  EXPECT_EQ(small->macro_locations[5], 22u);
  EXPECT_EQ(shared[3], 12u);
}

// The macro area ends where the ordinary area begins. Reaching that point
// takes billions of expansions, so the test moves the lowest map down.
TEST(LineMapLayout, MacroMapsStopAtTheOrdinaryArea) {
  line_table_test fixture;
  struct {
    const char *name;
  } node{"M"};
  const auto *macro = reinterpret_cast<const cpp_identifier_node *>(&node);
  const macro_line_map *map = linemap_start_macro_map(line_table, macro, 5, 3);
  const_cast<macro_line_map *>(map)->start_location = limit + 3;
  const macro_line_map *last_fit = linemap_start_macro_map(line_table, macro, 5, 3);
  ASSERT_NE(last_fit, nullptr);
  // Three tokens fit exactly, with the start on the limit itself.
  EXPECT_EQ(last_fit->start_location, limit);
  // Not even one more token fits. The refusal must leave the number of maps and the lowest
  // location as they were.
  EXPECT_EQ(linemap_start_macro_map(line_table, macro, 5, 1), nullptr);
  EXPECT_EQ(line_table->macro_maps.used, 2u);
  EXPECT_EQ(LINEMAPS_MACRO_LOWEST_LOCATION(line_table), limit);
}

// A position computed inside a map never reaches into the macro area.
TEST(LineMapLayout, PositionsStayBelowTheMacroArea) {
  line_table_test fixture;
  linemap_add(line_table, LC_ENTER, 0, "a.c", 1);
  location_t line1 = linemap_line_start(line_table, 1, 80);
  struct {
    const char *name;
  } node{"M"};
  const macro_line_map *macro = linemap_start_macro_map(
      line_table, reinterpret_cast<const cpp_identifier_node *>(&node), line1, 1);
  const_cast<macro_line_map *>(macro)->start_location = line1 + (5u << 7);
  location_t far = linemap_position_for_line_and_column(line_table, last_map(), 9, 3);
  EXPECT_EQ(far, line1 + (5u << 7) - 1);
  EXPECT_EQ(line_table->highest_location, far);
  EXPECT_EQ(linemap_position_for_line_and_column(line_table, last_map(), 2, 3),
            line1 + (1u << 7) + 3);
}

TEST(LineMapLayout, ColumnsAfterTheColumnLimit) {
  for_all_layouts([](const line_table_variant &) {
    linemap_add(line_table, LC_ENTER, 0, "foo.c", 1);
    // Read after the map is added and before the line starts, since the map's start decides
    // whether there is room for columns.
    bool without_columns = line_table->highest_location > LINE_MAP_MAX_LOCATION_WITH_COLS;
    location_t line = linemap_line_start(line_table, 1, 100);
    // 200 and 5000 lie beyond the hint of 100. They must still decode exactly where columns are
    // tracked, and give the line's own location where they are not.
    for (std::uint32_t column : {1u, 50u, 200u, 5000u}) {
      location_t loc = linemap_position_for_column(line_table, column);
      if (without_columns)
        EXPECT_EQ(loc, line) << column;
      else
        expect_location("foo.c", 1, static_cast<int>(column), loc);
    }
  });
}

TEST(LineMapLayout, NarrowLineAfterAWideOne) {
  for_all_layouts([](const line_table_variant &) {
    linemap_add(line_table, LC_ENTER, 0, "foo.c", 1);
    linemap_line_start(line_table, 1, 2000);
    // 2000 columns need 11 bits, as 2^11 is 2048.
    bool with_columns = line_table->highest_location <= LINE_MAP_MAX_LOCATION_WITH_COLS;
    if (with_columns)
      EXPECT_EQ(last_map()->m_column_and_range_bits - last_map()->m_range_bits, 11);
    linemap_line_start(line_table, 2, 0);
    const ordinary_line_map *map = last_map();
    // A much narrower line gives the spare bits back, down to the minimum of 7.
    EXPECT_EQ(map->m_column_and_range_bits - map->m_range_bits, with_columns ? 7 : 0);
  });
}

TEST(LineMapLayout, MapArraysGrowGeometrically) {
  line_table_test fixture;
  linemap_add(line_table, LC_ENTER, 0, "a.c", 1);
  EXPECT_EQ(line_table->ordinary_maps.allocated, 256u);
  for (int i = 0; i < 256; i++)
    linemap_add(line_table, LC_RENAME, 0, "a.c", i + 2);
  EXPECT_EQ(ordinary_map_count(), 257u);
  // Map 257 no longer fits in 256, and the new room is twice the count needed, 2 * 257 = 514.
  EXPECT_EQ(line_table->ordinary_maps.allocated, 514u);

  // The client's rounding decides the final size.
  line_table->size_rounder = [](std::uint64_t size) -> std::uint64_t {
    return (size + 65535) / 65536 * 65536;
  };
  line_map *macro = linemap_new_maps(line_table, true, 1);
  // The requested bytes are rounded up to 65536, and the array counts every whole map that fits
  // there, not just those asked for.
  EXPECT_EQ(line_table->macro_maps.allocated, 65536 / sizeof(macro_line_map));
  EXPECT_EQ(macro, reinterpret_cast<line_map *>(line_table->macro_maps.maps));
}

// A reallocator whose new room holds 0xa5 bytes rather than zeros.
void *dirty_realloc(void *block, std::uint64_t size) {
  // The old size is not passed in, so it is remembered for each block. Without it the copy could
  // read past the end of the old block.
  static std::unordered_map<void *, std::uint64_t> sizes;
  auto *fresh = static_cast<unsigned char *>(std::malloc(size));
  // Filled before the copy, so whatever the old block did not cover stays 0xa5.
  std::memset(fresh, 0xa5, size);
  if (block) {
    // The smaller of the two sizes keeps the copy inside both blocks, also when shrinking.
    std::memcpy(fresh, block, std::min(size, sizes[block]));
    sizes.erase(block);
    std::free(block);
  }
  sizes[fresh] = size;
  return fresh;
}

// The end is exclusive, and an empty range counts as dirty.
bool all_dirty(const void *from, const void *to) {
  for (auto *p = static_cast<const unsigned char *>(from); p < to; p++)
    if (*p != 0xa5)
      return false;
  return true;
}

// Each appended map is zero-filled, and the room beyond the used maps is
// left untouched, so that the spare part of a large array is never made
// resident.
TEST(LineMapLayout, AppendingClearsOnlyTheAppendedMaps) {
  line_table_test fixture;
  const line_map_reallocator saved = line_table->reallocator;
  line_table->reallocator = dirty_realloc;
  static const macro_line_map zero{};
  // Reads the array's address on every call, because linemap_new_maps() may move the array.
  auto maps = [] { return reinterpret_cast<macro_line_map *>(line_table->macro_maps.maps); };
  // The first round creates the array with 3 maps, and the second adds 1 inside the existing room.
  for (std::uint64_t n : {3u, 1u}) {
    linemap_new_maps(line_table, true, n);
    const std::uint64_t used = line_table->macro_maps.used;
    for (std::uint64_t i = used - n; i < used; i++)
      EXPECT_EQ(std::memcmp(&maps()[i], &zero, sizeof zero), 0) << i;
    EXPECT_TRUE(all_dirty(&maps()[used], &maps()[line_table->macro_maps.allocated]));
  }
  // Past the end of the first array: the array grows, and only the maps
  // appended are cleared.
  const std::uint64_t room = line_table->macro_maps.allocated - line_table->macro_maps.used;
  // Two more than the free room forces the array to grow, with the appended maps on both sides of
  // the old end.
  linemap_new_maps(line_table, true, room + 2);
  const std::uint64_t used = line_table->macro_maps.used;
  EXPECT_GT(line_table->macro_maps.allocated, used);
  // The first four maps were checked above, so this starts with the first one appended here.
  for (std::uint64_t i = 4; i < used; i++)
    ASSERT_EQ(std::memcmp(&maps()[i], &zero, sizeof zero), 0) << i;
  EXPECT_TRUE(all_dirty(&maps()[used], &maps()[line_table->macro_maps.allocated]));
  line_table->reallocator = saved;
}

TEST(LineMapLayout, IncludesRecordWhereTheyHappened) {
  line_table_test fixture;
  // The flag is 1 here and 0 in the later leave, so finding 1 afterwards shows that it comes from
  // the includer's map.
  const ordinary_line_map *main_map = linemap_add(line_table, LC_ENTER, 1, "main.c", 1);
  EXPECT_EQ(main_map->included_from, 0u);
  linemap_line_start(line_table, 1, 80);
  location_t line5 = linemap_line_start(line_table, 5, 80);
  const ordinary_line_map *header = linemap_add(line_table, LC_ENTER, 0, "a.h", 1);
  EXPECT_EQ(header->included_from, line5);
  EXPECT_EQ(line_table->include_depth, 2u);
  EXPECT_EQ(linemap_includer_map(line_table, header), LINEMAPS_ORDINARY_MAP_AT(line_table, 0));
  linemap_line_start(line_table, 1, 80);
  linemap_line_start(line_table, 2, 80);

  // Leaving resumes the includer: its name, flags and the line of the
  // next map's start.
  const ordinary_line_map *back = linemap_add(line_table, LC_LEAVE, 0, nullptr, 0);
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back->file_name, "main.c");
  EXPECT_EQ(back->sysp, 1);
  EXPECT_EQ(back->first_line, 5u);
  EXPECT_EQ(back->reason, LC_LEAVE);
  EXPECT_EQ(back->included_from, 0u);
  EXPECT_EQ(line_table->include_depth, 1u);

  // Leaving the main file adds nothing.
  std::uint64_t maps = ordinary_map_count();
  EXPECT_EQ(linemap_add(line_table, LC_LEAVE, 0, nullptr, 0), nullptr);
  EXPECT_EQ(ordinary_map_count(), maps);
  EXPECT_EQ(line_table->include_depth, 0u);
}

// The line a leave resumes at depends on whether the includer's map was
// followed by a plain rename (the include happened inside the includer's
// own map) or by anything else.
TEST(LineMapLayout, LeavingAfterARenamedIncluder) {
  for (lc_reason rename : {LC_RENAME, LC_RENAME_VERBATIM}) {
    SCOPED_TRACE(rename);
    line_table_test fixture;
    linemap_add(line_table, LC_ENTER, 0, "main.c", 1);
    linemap_line_start(line_table, 1, 80);
    location_t line2 = linemap_line_start(line_table, 2, 80);
    linemap_line_start(line_table, 30, 80);
    linemap_add(line_table, rename, 0, "main.c", 5);
    const ordinary_line_map *header = linemap_add(line_table, LC_ENTER, 0, "b.h", 1);
    linemap_set_included_from(line_table, header->start_location, line2);
    const ordinary_line_map *back = linemap_add(line_table, LC_LEAVE, 0, nullptr, 0);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->file_name, "main.c");
    // After a plain rename the file resumes on the line after the include, 2 + 1. After a verbatim
    // one it resumes at 30, the last line that the includer's map reached.
    EXPECT_EQ(back->first_line, rename == LC_RENAME ? 3u : 30u);
  }
}

TEST(LineMapLayout, TracedIncludesAndOpenFiles) {
  line_table_test fixture;
  line_table->trace_includes = true;
  testing::internal::CaptureStderr();
  linemap_add(line_table, LC_ENTER, 0, "main.c", 1);
  linemap_line_start(line_table, 1, 80);
  linemap_add(line_table, LC_ENTER, 0, "a.h", 1);
  linemap_line_start(line_table, 1, 80);
  linemap_add(line_table, LC_ENTER, 0, "b.h", 1);
  linemap_line_start(line_table, 1, 80);
  // One dot for each level below the main file, then a blank and the name.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), " main.c\n. a.h\n.. b.h\n");

  testing::internal::CaptureStderr();
  linemap_report_open_files(line_table);
  // Innermost file first. The main file is still open too but is not reported.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "line-map: file \"b.h\" entered but not left\n"
            "line-map: file \"a.h\" entered but not left\n");
}

TEST(LineMapLayout, ModuleMaps) {
  line_table_test fixture;
  linemap_add(line_table, LC_ENTER, 0, "main.cc", 1);
  linemap_line_start(line_table, 1, 80);
  location_t import = linemap_position_for_column(line_table, 4);
  linemap_line_start(line_table, 9, 80);
  location_t module_start = linemap_enter_module_map(line_table, import, "mod.cc");
  const ordinary_line_map *module = last_map();
  EXPECT_EQ(module->reason, LC_MODULE);
  EXPECT_EQ(module->included_from, import);
  EXPECT_EQ(module->first_line, 0u);
  EXPECT_EQ(module_start, module->start_location);

  auto [found, enclosing] = linemap_enclosing_module_map(line_table, module_start);
  EXPECT_TRUE(found);
  EXPECT_EQ(enclosing, module);
  // A location in the importing file has no enclosing module, so the flag is false and the map is
  // null.
  auto [found_in_main, none] = linemap_enclosing_module_map(line_table, import);
  EXPECT_FALSE(found_in_main);
  EXPECT_EQ(none, nullptr);

  // Restoring resumes main.cc at the last line before the module.
  location_t restored = linemap_module_restore(line_table, 1);
  const ordinary_line_map *after = last_map();
  EXPECT_EQ(restored, after->start_location);
  EXPECT_EQ(after->reason, LC_RENAME_VERBATIM);
  EXPECT_STREQ(after->file_name, "main.cc");
  // The resumed line is the one reached before the module was entered, not the line of the import.
  EXPECT_EQ(after->first_line, 9u);
  EXPECT_EQ(after->included_from, 0u);
}

// Once the ordinary locations run out, every later line and column is
// unknown; no later line may reuse a location an earlier line holds.
TEST(LineMapLayout, ExhaustedLocationSpaceStaysPinned) {
  line_table_test fixture;
  linemap_add(line_table, LC_ENTER, 0, "big.c", 1);
  linemap_line_start(line_table, 1, 80);
  // Moved by hand to leave room for one more ordinary location, which the rename below takes.
  line_table->highest_location = limit - 2;
  ASSERT_NE(linemap_add(line_table, LC_RENAME, 0, "big.c", 2), nullptr);
  EXPECT_EQ(linemap_line_start(line_table, 2, 80), limit - 1);
  expect_location("big.c", 2, 0, limit - 1);

  EXPECT_EQ(linemap_line_start(line_table, 3, 80), 0u);
  // The highest location stays at the last valid value after each refused request. It must not
  // creep into the macro area or fall back to values already handed out.
  auto expect_pinned = [] {
    EXPECT_EQ(line_table->highest_location, limit - 1);
    EXPECT_EQ(line_table->highest_line, limit - 1);
    EXPECT_EQ(line_table->max_column_hint, 1u);
  };
  expect_pinned();

  std::uint64_t maps = ordinary_map_count();
  EXPECT_EQ(linemap_line_start(line_table, 4, 80), 0u);
  EXPECT_EQ(linemap_position_for_column(line_table, 3), 0u);
  EXPECT_EQ(linemap_add(line_table, LC_ENTER, 0, "inc.h", 1), nullptr);
  // The entry is counted although no map was made, so that the matching leave below stays
  // balanced.
  EXPECT_EQ(line_table->include_depth, 2u);
  EXPECT_EQ(linemap_line_start(line_table, 1, 80), 0u);
  EXPECT_EQ(linemap_position_for_column(line_table, 1), 0u);
  EXPECT_EQ(linemap_add(line_table, LC_LEAVE, 0, nullptr, 0), nullptr);
  EXPECT_EQ(linemap_add(line_table, LC_RENAME, 0, "big.c", 40), nullptr);
  EXPECT_EQ(linemap_line_start(line_table, 41, 80), 0u);
  // None of the refused calls may have added a map.
  EXPECT_EQ(ordinary_map_count(), maps);
  expect_pinned();

  // Earlier locations still decode.
  expect_location("big.c", 2, 0, limit - 1);
}

TEST(LineMapLayout, LineStartAtOrAboveTheLimitOverflows) {
  line_table_test fixture;
  linemap_add(line_table, LC_ENTER, 0, "big.c", 1);
  linemap_line_start(line_table, 1, 80);
  // A highest location already on the limit is brought back to the last ordinary one, and later
  // lines stay unknown.
  line_table->highest_location = limit;
  EXPECT_EQ(linemap_line_start(line_table, 2, 80), 0u);
  EXPECT_EQ(line_table->highest_location, limit - 1);
  EXPECT_EQ(line_table->highest_line, limit - 1);
  EXPECT_EQ(line_table->max_column_hint, 1u);
  EXPECT_EQ(linemap_line_start(line_table, 3, 80), 0u);
}

TEST(LineMapLayout, MapAtTheLimitIsRefused) {
  line_table_test fixture;
  linemap_add(line_table, LC_ENTER, 0, "big.c", 1);
  linemap_line_start(line_table, 1, 80);
  line_table->highest_location = limit - 1;
  // The next map would have to start on the limit itself, so it is refused. The old map stays
  // last, and line starts must give 0 rather than count lines of the new position in it.
  EXPECT_EQ(linemap_add(line_table, LC_RENAME, 0, "big.c", 5), nullptr);
  EXPECT_EQ(ordinary_map_count(), 1u);
  EXPECT_EQ(linemap_line_start(line_table, 5, 80), 0u);
  EXPECT_EQ(linemap_line_start(line_table, 6, 80), 0u);
  EXPECT_EQ(line_table->highest_location, limit - 1);
  EXPECT_EQ(line_table->highest_line, limit - 1);
}

// Each death statement runs in a child process, so the table here is unchanged by it and the next
// step can build on it.
TEST(LineMapLayoutDeathTest, Preconditions) {
  line_table_test fixture;
  // A line cannot start before a file has been entered, and for the same reason neither a rename
  // nor a leave can come first.
  EXPECT_DEATH(linemap_line_start(line_table, 1, 80), "");
  EXPECT_DEATH(linemap_add(line_table, LC_RENAME, 0, "a.c", 1), "");
  EXPECT_DEATH(linemap_add(line_table, LC_LEAVE, 0, "a.c", 1), "");
  // This reason belongs to macro maps, so linemap_add() rejects it.
  EXPECT_DEATH(linemap_add(line_table, LC_ENTER_MACRO, 0, "a.c", 1), "");
  EXPECT_DEATH(get_location_from_adhoc_loc(line_table, 5), "");
  linemap_add(line_table, LC_ENTER, 0, "main.c", 1);
  linemap_line_start(line_table, 1, 80);
  linemap_add(line_table, LC_ENTER, 0, "a.h", 1);
  linemap_line_start(line_table, 1, 80);
  // Leaving toward a file that did not include this one.
  EXPECT_DEATH(linemap_add(line_table, LC_LEAVE, 0, "other.c", 3), "");
  struct {
    const char *name;
  } node{"M"};
  const macro_line_map *macro = linemap_start_macro_map(
      line_table, reinterpret_cast<const cpp_identifier_node *>(&node), 2, 2);
  // With two tokens the valid indices are 0 and 1.
  EXPECT_DEATH(linemap_add_macro_token(macro, 2, 2, 2), "");
  EXPECT_DEATH(LINEMAPS_ORDINARY_MAP_AT(line_table, 9), "");
}

TEST(LineTableFixture, InstallsAndRestores) {
  line_map_table *outer = line_table;
  {
    line_table_test fixture({7, 0x10000});
    EXPECT_NE(line_table, outer);
    EXPECT_EQ(line_table->default_range_bits, 7u);
    EXPECT_EQ(line_table->highest_location, 0x10000u);
    EXPECT_EQ(line_table->highest_line, 0x10000u);
    EXPECT_EQ(line_table->builtin_location, BUILTINS_LOCATION);
    EXPECT_EQ(line_table->size_rounder, outer->size_rounder);
    // Only one fixture may be alive at a time. The second is built in the child process, so this
    // one is not disturbed.
    EXPECT_DEATH(line_table_test second, "");
  }
  // The outer table is back as soon as the fixture goes out of scope.
  EXPECT_EQ(line_table, outer);
  std::size_t calls = 0;
  run_for_all_line_table_cases([&](const line_table_variant &variant) {
    // The range width is the outer loop: twelve base locations with 0 bits, then the same twelve
    // with 7.
    EXPECT_EQ(variant.default_range_bits, calls < 12 ? 0 : 7);
    EXPECT_EQ(variant.base_location, line_table_cases()[calls % 12].base_location);
    calls++;
  });
  EXPECT_EQ(calls, 24u);
  // Written as plain numbers, so that a change to the constants behind the cases is noticed here.
  EXPECT_EQ(line_table_cases()[2].base_location, 0x27ffffffffffff00u);
  EXPECT_EQ(line_table_cases()[11].base_location, 0x3000000000000200u);
}

} // namespace
