// Least form of the common and target option handlers until the common
// option handler of the option library lands: both accept every option,
// whose value option handling has already stored.
#pragma once

#include "opts-common.h"

bool common_handle_option(option_values *opts, option_values *opts_set,
                          const decoded_option *decoded, unsigned lang_mask, diagnostics::kind kind,
                          location_t loc, const option_handlers *handlers, diagnostics::context *dc,
                          void (*target_option_override_hook)());
bool target_handle_option(option_values *opts, option_values *opts_set,
                          const decoded_option *decoded, unsigned lang_mask, diagnostics::kind kind,
                          location_t loc, const option_handlers *handlers, diagnostics::context *dc,
                          void (*target_option_override_hook)());
