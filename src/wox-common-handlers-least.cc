/*
 * Supplies the common and target option handlers: the common one ignores its arguments and reports
 * success, while the target one hands both option sets and the decoded option to
 * target_option_handler and returns its answer.
 */
#include "wox-common-handlers-least.h"

#include "common/config/aarch64/target-option-stubs.h"

bool common_handle_option(option_values *, option_values *, const decoded_option *, unsigned,
                          diagnostics::kind, location_t, const option_handlers *,
                          diagnostics::context *, void (*)()) {
  return true;
}

bool target_handle_option(option_values *opts, option_values *opts_set,
                          const decoded_option *decoded, unsigned, diagnostics::kind, location_t,
                          const option_handlers *, diagnostics::context *, void (*)()) {
  return target_option_handler(opts, opts_set, decoded);
}
