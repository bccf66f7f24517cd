// Helpers of the tests of location expansion and rich locations.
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

// Enters FILE in the current line table and hands out the locations of its
// columns, starting each new line (laid out for 100 columns) as it is
// asked for; lines must be asked for in increasing order.
class source_positions {
public:
  explicit source_positions(const char *file) { linemap_add(line_table, LC_ENTER, 0, file, 1); }

  location_t at(linenum_type line, std::uint32_t column) {
    if (line != m_line)
      m_line_start = linemap_line_start(line_table, line, 100);
    m_line = line;
    return linemap_position_for_column(line_table, column);
  }
  // The location of column 0 of the line asked for last.
  location_t line_start() const { return m_line_start; }

private:
  linenum_type m_line = 0;
  location_t m_line_start = 0;
};
