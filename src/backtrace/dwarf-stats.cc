// Counts of what a module keeps.
#include "backtrace/dwarf-internal.h"

namespace framewalk {

dwarf_module_stats module_stats(const dwarf_module &module) {
  dwarf_module_stats stats{};
  for (size_t i = 0; i < module.table_count; ++i) {
    const line_table &table = module.tables[i];
    // A table whose lines pointer is null or the unusable_lines marker adds neither a table nor
    // rows, so line_tables can be smaller than table_count.
    if (table.lines && table.lines != unusable_lines) {
      ++stats.line_tables;
      stats.line_rows += table.line_count;
    }
  }
  stats.unit_ranges = module.range_count;
  // Counts ranges, not lists: a shared list of three ranges adds 3.
  for (size_t i = 0; i < module.range_count; ++i)
    stats.shared_list_ranges += module.ranges[i].sharers_count != 0;
  stats.list_sharers = module.sharer_count;
  stats.joined_paths = module.joined.count;
  return stats;
}

} // namespace framewalk
