// Test fixtures that install a fresh line table as the global line_table,
// so that location tests run against known maps, and a driver that runs a
// test for every layout a table can start in.
#pragma once

#include <functional>
#include <span>

#include "libpreproc/include/line-map.h"

// How a fresh test table starts.
struct line_table_variant {
  // Range bits that new ordinary maps get.
  int default_range_bits;
  // When non-zero, the table's highest location and highest line start
  // here, so that its maps begin at this place in the location space.
  location_t base_location;
};

// Installs a fresh line table as line_table for its lifetime and puts the
// previous one back when destroyed. The previous table must exist and have
// its reallocator and size rounder set; the fresh one copies both. Only one
// fixture may be active at a time. The fixture owns the fresh table and
// releases it (maps, macro locations, ad-hoc entries and hash table) with
// free, so the copied reallocator must hand out free-compatible blocks.
class line_table_test {
public:
  line_table_test();
  explicit line_table_test(const line_table_variant &variant);
  ~line_table_test();
  line_table_test(const line_table_test &) = delete;
  line_table_test &operator=(const line_table_test &) = delete;

private:
  void install(int default_range_bits, location_t base_location);

  line_map_table *m_table = nullptr;
};

// The 24 layouts: range bits 0 and 7, each with base locations just below,
// at and just above the packed-range and column limits.
std::span<const line_table_variant> line_table_cases();

// Calls TEST once for every layout, in order.
void run_for_all_line_table_cases(const std::function<void(const line_table_variant &)> &test);
