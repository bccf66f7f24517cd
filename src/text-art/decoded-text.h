// Walks UTF-8 text as the code points a terminal would show: the shared
// display-width decoder reads each character, and bytes that do not decode
// (and values beyond Unicode, which no styled character can hold) produce
// nothing.
#pragma once

#include "libpreproc/charset-width.h"
#include "wox-assert.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace text_art {

inline constexpr std::uint32_t max_code_point = 0x10FFFF;

// Calls VISIT with each code point of the NUL-terminated TEXT in order.
template <typename Visit> void for_each_code_point(const char *text, Visit &&visit) {
  static const cpp_char_column_policy policy(8, cpp_wcwidth);
  const std::size_t length = std::strlen(text);
  // The decoder counts bytes in an int.
  wox_assert(length <= INT_MAX);
  cpp_display_width_computation walk(text, static_cast<int>(length), policy);
  cpp_decoded_char decoded;
  while (!walk.done()) {
    walk.consume_next_char(&decoded);
    if (decoded.valid && decoded.ch <= max_code_point)
      visit(decoded.ch);
  }
}

} // namespace text_art
