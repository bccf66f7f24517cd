/*
 * Swaps a freshly allocated line table into the global line_table for the lifetime of a fixture,
 * and builds the list of starting layouts that tests are run over. Both constructors go through
 * install, which parks the current table in displaced_line_table; the destructor puts it back and
 * frees the fresh one. That single slot also serves as the flag that a fixture is active, so
 * fixtures cannot nest.
 */
#include "line-table-test.h"

#include <cstdlib>

#include "wox-assert.h"

namespace {

// The table a fixture displaced; set only while a fixture is active.
line_map_table *displaced_line_table;

void release_line_table(line_map_table *table) {
  linemap_table_release(table);
  std::free(table);
}

constexpr location_t base_locations[] = {
    0,
    0x10000,
    // Around the end of the locations that may carry packed ranges.
    0x27ffffffffffff00,
    0x27ffffffffffffff,
    0x2800000000000000,
    0x2800000000000001,
    0x2800000000000100,
    // Around the end of the locations that may carry columns.
    0x2ffffffffffffe00,
    0x2fffffffffffffff,
    0x3000000000000000,
    0x3000000000000001,
    0x3000000000000200,
};

constexpr std::size_t base_location_count = sizeof base_locations / sizeof base_locations[0];

struct variant_list {
  line_table_variant variants[2 * base_location_count];
  constexpr variant_list() : variants() {
    std::size_t i = 0;
    // Range bits vary slowest: entries 0 to 11 use 0 and entries 12 to 23 use 7, so entry 12 is
    // {7, 0}.
    for (int range_bits : {0, 7})
      for (location_t base : base_locations)
        variants[i++] = {range_bits, base};
  }
};

constexpr variant_list all_variants;

} // namespace

line_table_test::line_table_test() {
  install(0, 0);
}

line_table_test::line_table_test(const line_table_variant &variant) {
  install(variant.default_range_bits, variant.base_location);
}

void line_table_test::install(int default_range_bits, location_t base_location) {
  wox_assert(displaced_line_table == nullptr);
  wox_assert(line_table != nullptr);
  wox_assert(line_table->reallocator != nullptr && line_table->size_rounder != nullptr);
  m_table = static_cast<line_map_table *>(std::calloc(1, sizeof(line_map_table)));
  wox_assert(m_table != nullptr);
  linemap_table_init(m_table, BUILTINS_LOCATION);
  m_table->reallocator = line_table->reallocator;
  m_table->size_rounder = line_table->size_rounder;
  m_table->default_range_bits = static_cast<std::uint32_t>(default_range_bits);
  // A zero base keeps the starting locations that linemap_table_init left in the table.
  if (base_location) {
    m_table->highest_location = base_location;
    m_table->highest_line = base_location;
  }
  displaced_line_table = line_table;
  line_table = m_table;
}

line_table_test::~line_table_test() {
  wox_assert(displaced_line_table != nullptr);
  // The global is switched back before the release, so it does not point at a freed table.
  line_table = displaced_line_table;
  displaced_line_table = nullptr;
  release_line_table(m_table);
}

std::span<const line_table_variant> line_table_cases() {
  return all_variants.variants;
}

void run_for_all_line_table_cases(const std::function<void(const line_table_variant &)> &test) {
  for (const line_table_variant &variant : line_table_cases())
    test(variant);
}
