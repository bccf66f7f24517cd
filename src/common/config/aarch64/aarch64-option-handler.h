// The AArch64 target's handler for its own options.
#pragma once

#include "config/aarch64/feature-set.h"

#include <cstddef>

struct option_values;

// The ISA flags, and the effective ISA flags that code generation may use:
// the same set without the features that need floating-point or SIMD
// registers when -mgeneral-regs-only is in force.
struct aarch64_isa_flags {
  aarch64_feature_set isa;
  aarch64_feature_set effective;
};

// Stores FLAGS as the ISA flags and recomputes the effective ones.
void aarch64_set_isa_flags(const option_values *opts, aarch64_isa_flags *isa,
                           aarch64_feature_set flags);

// Handles the target option CODE with its argument and value; every other
// option is accepted unchanged. Always true.
bool aarch64_handle_option(option_values *opts, aarch64_isa_flags *isa, size_t code,
                           const char *arg, int value);
