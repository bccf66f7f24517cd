// Location checks for the built-in self-tests; see the header.

#include "input-selftest.h"

#include "input.h"
#include "selftest-checks.h"

void selftest::assert_loceq(const char *file, int line, int column, location_t loc) {
  ASSERT_STREQ(LOCATION_FILE(loc), file);
  ASSERT_EQ(LOCATION_LINE(loc), line);
  // Locations above the column limit keep only their line.
  location_t locus = locus_of(line_table, loc);
  if (locus <= LINE_MAP_MAX_LOCATION_WITH_COLS)
    ASSERT_EQ(LOCATION_COLUMN(loc), column);
}
