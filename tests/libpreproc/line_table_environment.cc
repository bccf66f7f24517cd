// The process-wide line table that the line-table fixtures replace, as a
// compiler would have it: maps grow through realloc_or_die and requests are
// allocated exactly as asked.

#include <gtest/gtest.h>

#include "libpreproc/include/line-map.h"
#include "portability/alloc-or-die.h"

namespace {

std::uint64_t exact_size(std::uint64_t size) {
  return size;
}

class line_table_environment : public ::testing::Environment {
public:
  void SetUp() override {
    linemap_table_init(&m_table, BUILTINS_LOCATION);
    m_table.size_rounder = exact_size;
    line_table = &m_table;
  }
  void TearDown() override { release(); }
  // A death test's child exits without TearDown, and its exit deletes the
  // environment; the table's memory must not be lost there either.
  ~line_table_environment() override { release(); }

private:
  void release() {
    if (line_table != &m_table)
      return;
    line_table = nullptr;
    linemap_table_release(&m_table);
  }

  line_map_table m_table;
};

const bool registered = (::testing::AddGlobalTestEnvironment(new line_table_environment), true);

} // namespace
