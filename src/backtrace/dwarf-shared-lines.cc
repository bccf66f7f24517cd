// Line tables shared by the units that read one line program alike: link-
// time optimised and generated code may point hundreds of units at one
// large program, and each must not build a copy of its own.
#include "backtrace/dwarf-internal.h"
#include "backtrace/memory.h"
#include "backtrace/sort-records.h"

#include <cstring>

namespace framewalk {
namespace {

template <class T> int compare_numbers(T left, T right) {
  return left < right ? -1 : left > right;
}

// The line program and every unit field that reading it depends on: the
// version, format and address size of its header's forms and the string
// base of their indexes. Not the unit's name and compilation directory:
// the table keeps the names that depend on them as parts.
int compare_line_keys(const void *a, const void *b) {
  const dwarf_unit &left = **static_cast<dwarf_unit *const *>(a);
  const dwarf_unit &right = **static_cast<dwarf_unit *const *>(b);
  if (int c = compare_numbers(left.has_line_program, right.has_line_program))
    return c;
  if (int c = compare_numbers(left.line_offset, right.line_offset))
    return c;
  if (int c = compare_numbers(left.version, right.version))
    return c;
  if (int c = compare_numbers(left.address_size, right.address_size))
    return c;
  if (int c = compare_numbers(left.dwarf64, right.dwarf64))
    return c;
  return compare_numbers(left.str_offsets_base, right.str_offsets_base);
}

} // namespace

int share_line_tables(backtrace_state *state, dwarf_module *module, error_callback on_error,
                      void *data) {
  const size_t count = module->unit_count;
  if (count == 0)
    return 1;
  const size_t bytes = count * sizeof(dwarf_unit *);
  auto **sorted = static_cast<dwarf_unit **>(block_alloc(state, bytes, on_error, data));
  if (!sorted)
    return 0;
  std::memcpy(sorted, module->units, bytes);
  sort_records(sorted, count, sizeof *sorted, compare_line_keys);
  size_t groups = 0;
  for (size_t i = 0; i < count; ++i)
    groups += i == 0 || compare_line_keys(&sorted[i - 1], &sorted[i]) != 0;
  auto *tables = static_cast<line_table *>(
      module_alloc(state, module, groups * sizeof(line_table), on_error, data));
  if (tables) {
    size_t group = 0;
    for (size_t i = 0; i < count; ++i) {
      if (i > 0 && compare_line_keys(&sorted[i - 1], &sorted[i]) != 0)
        ++group;
      tables[group] = {};
      sorted[i]->table = &tables[group];
    }
    module->tables = tables;
    module->table_count = groups;
  }
  block_free(state, sorted, bytes, on_error, data);
  return tables != nullptr;
}

} // namespace framewalk
