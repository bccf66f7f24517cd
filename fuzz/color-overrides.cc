// WOX_COLORS comes from the user's environment: any text must leave the
// colour dictionary consistent.
#include "diagnostics/color.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  diagnostics::color_dict dict(diagnostics::default_colors, diagnostics::default_color_count);
  dict.apply_overrides(text.c_str());
  for (size_t i = 0; i < dict.size(); ++i) {
    const auto &e = dict[i];
    // Lookup by name still finds each entry's (possibly overridden) sequence.
    if (dict.get_start_by_name(e.name, e.name_length) != e.start)
      __builtin_trap();
    (void)std::strlen(e.start);
  }
  return 0;
}
