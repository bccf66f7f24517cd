// A line table of its own for a reader under test: maps grow through the
// default reallocator, requests are allocated exactly as asked, and every
// map, macro location and ad-hoc entry is freed with the table.
#pragma once

#include "libpreproc/include/line-map.h"

class fresh_line_table {
public:
  explicit fresh_line_table(unsigned default_range_bits = 5) {
    linemap_table_init(&m_table, BUILTINS_LOCATION);
    m_table.size_rounder = [](std::uint64_t size) { return size; };
    m_table.default_range_bits = default_range_bits;
  }
  ~fresh_line_table() { linemap_table_release(&m_table); }
  fresh_line_table(const fresh_line_table &) = delete;
  fresh_line_table &operator=(const fresh_line_table &) = delete;

  line_map_table *get() { return &m_table; }

private:
  line_map_table m_table;
};
