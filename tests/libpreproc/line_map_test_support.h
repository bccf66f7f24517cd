// Helpers shared by the line-map tests.
#pragma once

#include <functional>

#include <gtest/gtest.h>

#include "libpreproc/include/line-map.h"
#include "line-table-test.h"

// Runs BODY under a fresh line table for every layout of the fixtures,
// naming the layout in failure messages.
inline void for_all_layouts(const std::function<void(const line_table_variant &)> &body) {
  run_for_all_line_table_cases([&](const line_table_variant &variant) {
    SCOPED_TRACE(::testing::Message() << "range bits " << variant.default_range_bits
                                      << ", base location 0x" << std::hex << variant.base_location);
    line_table_test fixture(variant);
    body(variant);
  });
}

// File, line and column of where LOC was expanded.
inline expanded_location expand(location_t loc) {
  const ordinary_line_map *map;
  location_t resolved = linemap_resolve_location(line_table, loc, RESOLVE_EXPANSION_POINT, &map);
  return linemap_expand_location(line_table, map, resolved);
}

// Whether LOC (its locus when ad-hoc) is low enough to hold a column.
inline bool carries_columns(location_t loc) {
  if (IS_ADHOC_LOC(loc))
    loc = get_location_from_adhoc_loc(line_table, loc);
  return loc <= LINE_MAP_MAX_LOCATION_WITH_COLS;
}

// Checks that LOC expands to FILE and LINE, and to COLUMN where it can
// hold one.
inline void expect_location(const char *file, int line, int column, location_t loc) {
  expanded_location x = expand(loc);
  ASSERT_NE(x.file, nullptr);
  EXPECT_STREQ(x.file, file);
  EXPECT_EQ(x.line, line);
  if (carries_columns(loc))
    EXPECT_EQ(x.column, column);
}

inline std::uint64_t ordinary_map_count() {
  return line_table->ordinary_maps.used;
}
inline const ordinary_line_map *last_map() {
  return LINEMAPS_LAST_ORDINARY_MAP(line_table);
}

// A stand-in for the preprocessor's identifier node, whose first field is
// the macro name that macro maps read.
struct fake_macro_node {
  const char *name;
};

inline const cpp_identifier_node *as_node(const fake_macro_node &node) {
  return reinterpret_cast<const cpp_identifier_node *>(&node);
}
