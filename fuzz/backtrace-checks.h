// Callbacks of the backtrace fuzz targets: they touch every text the
// library hands over, so that a text running past its input shows up.
#pragma once

#include <cstdint>
#include <cstring>

namespace fuzz_backtrace {

inline void ignore_error(void *, const char *message, int) {
  (void)std::strlen(message);
}

inline int check_frame(void *, uintptr_t, const char *file, int, const char *function) {
  if (file)
    (void)std::strlen(file);
  if (function)
    (void)std::strlen(function);
  return 0;
}

} // namespace fuzz_backtrace
