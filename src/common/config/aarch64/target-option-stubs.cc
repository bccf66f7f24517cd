#include "common/config/aarch64/target-option-stubs.h"

// No target option codes exist yet, so every option is one to ignore.
bool target_option_handler(option_values *, option_values *, const decoded_option *) {
  return true;
}

const default_option_row target_option_level_table[] = {{0, 0, nullptr, 0}};
