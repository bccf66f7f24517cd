// Mapping of long and negative option spellings back to their short form.
#include "options.h"

#include <cstring>

const char *find_option_prefix_remapping(const char *text, size_t length, const char **new_prefix) {
  for (const prefix_remap_row &row : prefix_remap_table) {
    size_t n = std::strlen(row.old_prefix);
    if (n <= length && std::memcmp(text, row.old_prefix, n) == 0) {
      *new_prefix = row.new_prefix;
      return row.old_prefix;
    }
  }
  return nullptr;
}
