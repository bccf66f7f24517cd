// Checking where a location expands to, as users of the location queries
// see it.
#pragma once

#include "input.h"

#include <gtest/gtest.h>

// LOC expands to FILE and LINE, and to COLUMN when LOC (its locus when
// ad-hoc) can carry a column.
inline void assert_loceq(const char *file, int line, int column, location_t loc) {
  const char *actual_file = LOCATION_FILE(loc);
  ASSERT_NE(actual_file, nullptr);
  EXPECT_STREQ(actual_file, file);
  EXPECT_EQ(LOCATION_LINE(loc), line);
  location_t locus = IS_ADHOC_LOC(loc) ? get_location_from_adhoc_loc(line_table, loc) : loc;
  if (locus <= LINE_MAP_MAX_LOCATION_WITH_COLS)
    EXPECT_EQ(LOCATION_COLUMN(loc), column);
}
