// Parsing of -march=, -mcpu= and -mtune= values against the generated
// tables.
#include "common/config/aarch64/aarch64-common.h"

#include <span>

namespace {

// Compares whole names, case included, and returns the first match. The pointer leads into ROWS
// itself, which lets parse_named turn it into a row position by subtraction.
template <typename Row> const Row *find_by_name(std::span<const Row> rows, std::string_view name) {
  for (const Row &row : rows)
    if (name == row.name)
      return &row;
  return nullptr;
}

// The name before the first '+' and the modifiers from that '+' on.
std::pair<std::string_view, std::string_view> split_value(std::string_view value) {
  size_t plus = value.find('+');
  if (plus == std::string_view::npos)
    return {value, {}};
  // "armv8-a+crc+nofp" becomes "armv8-a" and "+crc+nofp". The '+' stays with the modifiers because
  // aarch64_parse_extension drops one character at the start of each round.
  return {value.substr(0, plus), value.substr(plus)};
}

// ID and FLAGS are written only when the whole value parses, so a failed call leaves both
// untouched. INVALID is set only for an unknown modifier.
template <typename Row>
aarch64_parse_result parse_named(std::span<const Row> rows, std::string_view value, int *id,
                                 aarch64_feature_set *flags, std::string_view *invalid) {
  auto [name, modifiers] = split_value(value);
  if (name.empty())
    return aarch64_parse_result::missing_arg;
  const Row *row = find_by_name(rows, name);
  if (!row)
    return aarch64_parse_result::invalid_arg;
  // Modifiers adjust a copy of the row's own flags, so a bad one halfway through leaves neither
  // the table nor the caller's set partly changed.
  aarch64_feature_set parsed = row->flags;
  aarch64_parse_result result = aarch64_parse_extension(modifiers, &parsed, invalid);
  if (result != aarch64_parse_result::ok)
    return result;
  *id = int(row - rows.data());
  *flags = parsed;
  return result;
}

} // namespace

// Applies the modifiers from left to right, so in "+fp+nofp" the later one decides. TEXT must be
// empty or begin with '+', as the first character is removed unchecked. FLAGS is changed in place:
// after a failure it keeps the effect of the modifiers before the bad one.
aarch64_parse_result aarch64_parse_extension(std::string_view text, aarch64_feature_set *flags,
                                             std::string_view *invalid) {
  while (!text.empty()) {
    text.remove_prefix(1); // the '+'
    size_t end = text.find('+');
    std::string_view modifier = text.substr(0, end);
    // The remainder keeps its '+', so a trailing one is noticed: "+crc+" leaves "+", whose
    // modifier is empty and gives missing_arg.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end);
    if (modifier.empty())
      return aarch64_parse_result::missing_arg;
    // "nofp" removes "fp", and a bare "no" ends as missing_arg below. An extension name must not
    // itself begin with "no", since it would be read as a removal.
    const bool remove = modifier.size() >= 2 && modifier.starts_with("no");
    std::string_view name = remove ? modifier.substr(2) : modifier;
    if (name.empty())
      return aarch64_parse_result::missing_arg;
    const aarch64_extension_row *row =
        find_by_name(std::span<const aarch64_extension_row>(aarch64_extensions), name);
    if (!row) {
      *invalid = name;
      return aarch64_parse_result::invalid_feature;
    }
    if (remove)
      *flags &= ~row->flags_off;
    else
      *flags |= row->flags_on;
  }
  return aarch64_parse_result::ok;
}

aarch64_parse_result aarch64_parse_arch(std::string_view value, int *arch_id,
                                        aarch64_feature_set *flags, std::string_view *invalid) {
  return parse_named(std::span<const aarch64_arch_row>(aarch64_arches), value, arch_id, flags,
                     invalid);
}

aarch64_parse_result aarch64_parse_cpu(std::string_view value, int *core_id,
                                       aarch64_feature_set *flags, std::string_view *invalid) {
  return parse_named(std::span<const aarch64_core_row>(aarch64_cores), value, core_id, flags,
                     invalid);
}

// The value is looked up whole, without splitting at '+', so a core name followed by modifiers is
// an invalid_arg here.
aarch64_parse_result aarch64_parse_tune(std::string_view value, int *core_id) {
  const aarch64_core_row *row =
      find_by_name(std::span<const aarch64_core_row>(aarch64_cores), value);
  if (!row)
    return aarch64_parse_result::invalid_arg;
  *core_id = row->core_id;
  return aarch64_parse_result::ok;
}
