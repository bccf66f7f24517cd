// The modifier text that turns a default feature set into a wanted one.
#include "common/config/aarch64/aarch64-common.h"

#include <array>

namespace {

using marks = std::array<bool, aarch64_extension_count>;

// Unmarks every row whose own bit is in SET.
void unmark_rows_in(marks &marked, aarch64_feature_set set) {
  for (size_t row = 0; row < aarch64_extension_count; row++)
    if (set.contains(aarch64_extensions[row].flag))
      marked[row] = false;
}

void append_marked(std::string &out, const marks &marked, const char *prefix) {
  for (size_t row = 0; row < aarch64_extension_count; row++)
    if (marked[row]) {
      out += prefix;
      out += aarch64_extensions[row].name;
    }
}

} // namespace

std::string aarch64_get_extension_string_for_isa_flags(aarch64_feature_set wanted,
                                                       aarch64_feature_set defaults) {
  aarch64_feature_set current = defaults;
  // A wanted CRC is named even when the defaults hold it, except over the
  // Armv8-R defaults.
  const aarch64_feature_set always_named =
      defaults.contains(aarch64_arch_bit(aarch64_arch::armv8_r))
          ? aarch64_feature_set{}
          : aarch64_ext_bit(aarch64_ext::crc);

  marks added{};
  for (size_t row = aarch64_extension_count; row-- > 0;) {
    const aarch64_extension_row &ext = aarch64_extensions[row];
    if (ext.is_alias() || !wanted.contains(ext.flag))
      continue;
    if (!current.contains(ext.flag) || always_named.contains(ext.flag)) {
      added[row] = true;
      current |= ext.flags_on;
    }
  }
  for (size_t row = 0; row < aarch64_extension_count; row++) {
    const aarch64_extension_row &ext = aarch64_extensions[row];
    if (!ext.is_alias() || !wanted.contains(ext.flags_on))
      continue;
    bool all_parts = true;
    for (unsigned p = 0; p < ext.part_count; p++)
      all_parts = all_parts && added[ext.parts[p]];
    if (all_parts) {
      unmark_rows_in(added, ext.flags_on);
      added[row] = true;
    }
  }
  std::string out;
  append_marked(out, added, "+");

  marks removed{};
  for (size_t row = 0; row < aarch64_extension_count; row++) {
    const aarch64_extension_row &ext = aarch64_extensions[row];
    if (!ext.is_alias() && current.contains(ext.flag) && !wanted.contains(ext.flag)) {
      removed[row] = true;
      current &= ~ext.flags_off;
    }
  }
  // "+nocrypto" would also take SM4 away, so it cannot stand for the
  // removal of AES and SHA2 while SM4 is still present.
  const bool sm4_present = current.contains(aarch64_ext_bit(aarch64_ext::sm4));
  for (size_t row = 0; row < aarch64_extension_count; row++) {
    const aarch64_extension_row &ext = aarch64_extensions[row];
    if (!ext.is_alias() || ext.flags_off.intersects(wanted))
      continue;
    if (row == size_t(aarch64_ext::crypto) && sm4_present)
      continue;
    bool any_part = false;
    for (unsigned p = 0; p < ext.part_count; p++)
      any_part = any_part || removed[ext.parts[p]];
    if (any_part) {
      unmark_rows_in(removed, ext.flags_off);
      removed[row] = true;
    }
  }
  append_marked(out, removed, "+no");
  return out;
}
