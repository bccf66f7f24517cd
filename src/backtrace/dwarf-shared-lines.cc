// Line tables shared by the units that read one line program alike: link-
// time optimised and generated code may point hundreds of units at one
// large program, and each must not build a copy of its own.
#include "backtrace/dwarf-internal.h"
#include "backtrace/memory.h"
#include "backtrace/sort-records.h"

#include <cstring>

namespace framewalk {
namespace {

int compare_texts(const char *left, const char *right) {
  if (left == right)
    return 0;
  if (!left || !right)
    return left ? 1 : -1;
  return std::strcmp(left, right);
}

template <class T> int compare_numbers(T left, T right) {
  return left < right ? -1 : left > right;
}

// The line program and every unit field that reading it depends on: the
// address size and the string bases of its header's forms, and the
// compilation directory and name that stand for directory 0 and file 0.
int compare_line_keys(const void *a, const void *b) {
  const dwarf_unit &left = **static_cast<dwarf_unit *const *>(a);
  const dwarf_unit &right = **static_cast<dwarf_unit *const *>(b);
  if (int c = compare_numbers(left.line_offset, right.line_offset))
    return c;
  if (int c = compare_numbers(left.version, right.version))
    return c;
  if (int c = compare_numbers(left.address_size, right.address_size))
    return c;
  if (int c = compare_numbers(left.dwarf64, right.dwarf64))
    return c;
  if (int c = compare_numbers(left.str_offsets_base, right.str_offsets_base))
    return c;
  if (int c = compare_texts(left.comp_dir, right.comp_dir))
    return c;
  return compare_texts(left.filename, right.filename);
}

} // namespace

int share_line_tables(backtrace_state *state, dwarf_module *module, error_callback on_error,
                      void *data) {
  const size_t count = module->unit_count;
  if (count < 2)
    return 1;
  const size_t bytes = count * sizeof(dwarf_unit *);
  auto **sorted = static_cast<dwarf_unit **>(block_alloc(state, bytes, on_error, data));
  if (!sorted)
    return 0;
  std::memcpy(sorted, module->units, bytes);
  sort_records(sorted, count, sizeof *sorted, compare_line_keys);
  int ok = 1;
  for (size_t first = 0, end = 0; first < count && ok; first = end) {
    end = first + 1;
    while (end < count && compare_line_keys(&sorted[first], &sorted[end]) == 0)
      ++end;
    if (end - first < 2)
      continue;
    auto *shared = static_cast<shared_line_table *>(
        module_alloc(state, module, sizeof(shared_line_table), on_error, data));
    if (!shared) {
      ok = 0;
      break;
    }
    *shared = {};
    for (size_t i = first; i < end; ++i)
      sorted[i]->shared_lines = shared;
  }
  block_free(state, sorted, bytes, on_error, data);
  return ok;
}

} // namespace framewalk
