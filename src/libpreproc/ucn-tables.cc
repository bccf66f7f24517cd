// Lookups in the generated universal-character-name tables.

#include "libpreproc/ucn-tables.h"
#include "libpreproc/include/cpp-literals.h"

#include <algorithm>
#include <iterator>

namespace {
#include "libpreproc/ucn-tables.inc"
} // namespace

const ucn_range &ucn_lookup(std::uint32_t code_point) {
  // Rows are ordered by their last code point, so the first row whose last is not below the code
  // point covers it. The result is dereferenced without an end check, so the argument must not
  // exceed the final row's last.
  return *std::lower_bound(std::begin(ucn_ranges), std::end(ucn_ranges), code_point,
                           [](const ucn_range &row, std::uint32_t c) { return row.last < c; });
}

std::int64_t ucn_compose(std::uint32_t first, std::uint32_t second) {
  // Only the second field is compared, so the zeros in the probe are ignored and the table must be
  // sorted by that field.
  auto [from, to] = std::equal_range(
      std::begin(ucn_compositions), std::end(ucn_compositions), ucn_composition{second, 0, 0},
      [](const ucn_composition &a, const ucn_composition &b) { return a.second < b.second; });
  if (from == to)
    return -1;
  // The whole group is scanned, so its order by first character does not matter.
  for (auto it = from; it != to; ++it)
    if (it->first == first)
      return it->composite;
  return 0;
}

const char *const *const ucn_jamo_names[3] = {ucn_jamo_leading, ucn_jamo_vowel, ucn_jamo_trailing};
const unsigned ucn_jamo_counts[3] = {std::size(ucn_jamo_leading), std::size(ucn_jamo_vowel),
                                     std::size(ucn_jamo_trailing)};

const cpp_name_tree &cpp_unicode_name_tree() {
  static const cpp_name_tree tree = {ucn_name_tree, ucn_name_fragments};
  return tree;
}

const char *cpp_unicode_tables_version() {
  return ucn_unicode_version;
}
