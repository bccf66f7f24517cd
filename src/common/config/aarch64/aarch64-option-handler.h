// The AArch64 target's handler for its own options, and the ISA flags it
// keeps in the option values record.
#pragma once

#include "config/aarch64/feature-set.h"

#include <cstddef>
#include <cstdint>

struct option_values;
struct decoded_option;

// The ISA flags, and the effective ISA flags that code generation may use:
// the same set without the features that need floating-point or SIMD
// registers when -mgeneral-regs-only is in force.
aarch64_feature_set aarch64_isa_flags(const option_values *opts);
aarch64_feature_set aarch64_effective_isa_flags(const option_values *opts);

// Stores FLAGS as the ISA flags and recomputes the effective ones.
void aarch64_set_isa_flags(option_values *opts, aarch64_feature_set flags);

// Handles the target option CODE with its argument and value; every other
// option is accepted unchanged. Always true.
bool aarch64_handle_option(option_values *opts, size_t code, const char *arg, int64_t value);

// The same, in the form of the target's option hook.
bool aarch64_target_handle_option(option_values *opts, option_values *opts_set,
                                  const decoded_option *decoded);
