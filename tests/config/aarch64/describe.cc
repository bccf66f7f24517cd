/*
 * Turns feature sets into blank-separated names and names back into sets, by walking the
 * architecture table and then the extension table. A further helper returns the flags that the
 * -march= parser gives. Problems are reported as non-fatal test expectations, so the caller gets a
 * set back even then.
 */
#include "describe.h"

#include "common/config/aarch64/aarch64-common.h"

#include <gtest/gtest.h>

std::string describe(aarch64_feature_set set) {
  std::string out;
  auto add = [&](const char *name, aarch64_feature_set bit) {
    if (set.contains(bit))
      out += (out.empty() ? "" : " ") + std::string(name);
  };
  for (size_t a = 0; a < aarch64_arch_count; a++)
    add(aarch64_arches[a].name, aarch64_arch_bit(aarch64_arch(a)));
  for (const aarch64_extension_row &ext : aarch64_extensions)
    add(ext.name, ext.flag);
  return out;
}

aarch64_feature_set features(std::string_view names) {
  aarch64_feature_set set;
  while (!names.empty()) {
    size_t end = names.find(' ');
    std::string_view name = names.substr(0, end);
    // The last name needs its own case: npos + 1 wraps to 0, and substr(0) would give the same
    // text again without end.
    names = end == std::string_view::npos ? std::string_view() : names.substr(end + 1);
    bool found = false;
    for (size_t a = 0; a < aarch64_arch_count; a++)
      if (name == aarch64_arches[a].name) {
        set |= aarch64_arch_bit(aarch64_arch(a));
        found = true;
      }
    for (const aarch64_extension_row &ext : aarch64_extensions)
      if (name == ext.name) {
        set |= ext.flag;
        found = true;
      }
    EXPECT_TRUE(found) << name;
  }
  return set;
}

aarch64_feature_set arch_flags(std::string_view value) {
  int id;
  aarch64_feature_set flags;
  std::string_view invalid;
  EXPECT_EQ(aarch64_parse_arch(value, &id, &flags, &invalid), aarch64_parse_result::ok) << value;
  return flags;
}
