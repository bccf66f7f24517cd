// The tables derived from the definitions: every feature set with its
// closures, the host-word vocabulary, and the checks that fail the build.
#pragma once

#include "definitions.h"

#include "config/aarch64/feature-set.h"

namespace isagen {

inline constexpr size_t expected_arches = 18;
inline constexpr size_t expected_extensions = 107;
inline constexpr size_t expected_cores = 116;

struct model {
  const definitions *defs = nullptr;
  std::vector<aarch64_feature_set> arch_flags;
  std::vector<aarch64_feature_set> ext_flag, ext_on, ext_off;
  std::vector<std::vector<int>> ext_parts; // extension positions
  std::vector<int> core_arch;              // architecture positions
  std::vector<aarch64_feature_set> core_flags;
  // Host detection: the sorted words that "Features" lines may name, and
  // each extension's alternatives as sets of those words.
  std::vector<std::string> host_words;
  std::vector<std::vector<aarch64_host_word_set>> ext_alternatives;
  // Every core name once, in the order of its first row.
  std::vector<std::string> core_candidates;
};

// Bit positions: architecture versions first, then extensions.
inline unsigned arch_bit(size_t arch) {
  return unsigned(arch);
}
inline unsigned ext_bit(size_t ext) {
  return unsigned(expected_arches + ext);
}

// Builds M from DEFS. Wrong counts, unknown names, duplicate architecture or
// extension names, requirement cycles and malformed host words are reported
// as "FILE:LINE: message" ("FILE: message" for the counts) and make the result false.
bool build_model(const definitions &defs, model &m);

} // namespace isagen
