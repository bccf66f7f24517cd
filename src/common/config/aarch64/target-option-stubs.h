// Stand-ins for the AArch64 target's option entries, until the target's
// option code and the option records it works on land. Only the shapes that
// the common target hook record needs are declared here; the target code
// replaces this file.
#pragma once

#include <cstdint>

// Owned by option processing: the option values record and one decoded
// option. Only pointers to them pass through the hooks.
struct option_values;
struct decoded_option;

// One row of an optimisation-level table: the level rule (0 ends the
// table), the option's index, its argument text (none in the target's
// table) and its value.
struct default_option_row {
  int32_t level;
  uint32_t option_index;
  const char *argument;
  int32_t value;
};

// Handles the target's own options, storing their values in VALUES; every
// other option is ignored. Always true.
bool target_option_handler(option_values *values, option_values *set,
                           const decoded_option *decoded);

// Options each optimisation level enables on this target, ended by a row
// whose level is 0.
extern const default_option_row target_option_level_table[];
