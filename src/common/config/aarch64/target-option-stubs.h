// Stand-in for the AArch64 target's option handler, until the target's
// option code lands; the target code replaces this file.
#pragma once

struct option_values;
struct decoded_option;

// Handles the target's own options, storing their values in VALUES; every
// other option is ignored. Always true.
bool target_option_handler(option_values *values, option_values *set,
                           const decoded_option *decoded);
