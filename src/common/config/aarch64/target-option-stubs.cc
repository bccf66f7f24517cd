#include "common/config/aarch64/target-option-stubs.h"

// Option handling stores the values of target options before any handler
// runs; the stand-in has nothing to add.
bool target_option_handler(option_values *, option_values *, const decoded_option *) {
  return true;
}
