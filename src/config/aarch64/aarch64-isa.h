// Row types of the AArch64 architecture, extension and core tables. The
// rows themselves are generated from aarch64-isa.def into
// config/aarch64/aarch64-isa-tables.h; this header only shapes them.
#pragma once

#include "config/aarch64/feature-set.h"

#include <cstdint>

// The target's tables.

struct aarch64_arch_row {
  const char *name;
  int arch_id; // the row's position
  aarch64_feature_set flags;
};

struct aarch64_core_row {
  const char *name;
  int core_id; // the row's position
  int arch_id;
  aarch64_feature_set flags;
};

struct aarch64_extension_row {
  const char *name;
  aarch64_feature_set flag;      // the extension's own bit
  aarch64_feature_set flags_on;  // set by "+NAME": the extension and all it needs
  aarch64_feature_set flags_off; // cleared by "+noNAME": it and all that needs it
  uint8_t part_count;            // non-zero only for an alias
  uint8_t parts[2];              // extension row positions
  bool is_alias() const { return part_count != 0; }
};

// The driver's copies for host detection.

struct aarch64_host_arch_row {
  const char *identifier; // "8A", "8_1A", ...
  const char *name;
  aarch64_feature_set flags;
};

struct aarch64_host_cpu_row {
  const char *name;
  int arch; // row position in the host architecture table
  uint8_t implementer;
  // A 12-bit part number, or for a big.LITTLE pair the big core's part
  // shifted left by 12 over the little core's; -1 matches nothing.
  int part;
  int variant; // -1 for any
  aarch64_feature_set flags;
};

struct aarch64_host_extension_row {
  const char *name;
  aarch64_feature_set flag;
  const char *feature_words; // as the definitions give them; "" when undetectable
  // The words of each alternative as members of aarch64_host_words; the
  // extension is present when all words of some alternative are.
  uint8_t alternative_count;
  aarch64_host_word_set alternatives[2];
};
