// What the character-set units share: the output buffer's growth and the
// built-in UTF conversion table.
#pragma once

#include "libpreproc/include/cpp-charset.h"

#include <cstddef>

// Room for BYTES more bytes at the end of OUT, growing it geometrically;
// returns where they go. The caller raises the length.
unsigned char *_cpp_reserve_output(cpp_conversion_buffer *out, std::size_t bytes);

struct cpp_builtin_conversion {
  const char *name; // "FROM/TO"
  cpp_conversion_fn func;
  int big_endian;
};
constexpr std::size_t cpp_builtin_conversion_count = 8;
extern const cpp_builtin_conversion cpp_builtin_conversions[cpp_builtin_conversion_count];
