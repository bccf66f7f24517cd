// Reading of the host's CPU description (the "/proc/cpuinfo" format): the
// implementer, the part numbers and variants, and the extensions that the
// first "Features" line names.
#pragma once

#include "config/aarch64/feature-set.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

struct aarch64_cpuinfo {
  // Detection has already failed: a second implementer, 0xff, or a fourth
  // distinct part or variant.
  bool failed = false;
  bool implementer_known = false;
  uint8_t implementer = 0;
  // Distinct values in the order met; -1 stands for an unreadable one.
  int parts[3] = {};
  int part_count = 0;
  int variants[3] = {};
  int variant_count = 0;
  bool features_done = false;
  aarch64_feature_set detected;
  aarch64_feature_set undetectable;
};

// Applies the rules for one line to INFO. The "Features" line is skipped for
// a tune request, which does not look at extensions.
void aarch64_cpuinfo_line(aarch64_cpuinfo &info, std::string_view line, bool tune);

// Reads FILE line by line into INFO, stopping at the first failure.
void aarch64_read_cpuinfo(FILE *file, aarch64_cpuinfo &info, bool tune);
