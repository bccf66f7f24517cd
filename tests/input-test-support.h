// Helpers of the tests of location expansion and rich locations.
#pragma once

#include "input-selftest.h"
#include "input.h"

#include <gtest/gtest.h>

// The fixtures' location check; a mismatch ends the test program with the
// check that failed.
using selftest::assert_loceq;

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
