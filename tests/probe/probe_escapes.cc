/*
 * Replaces backslash escapes in a text by the characters they stand for, and copies anything it
 * does not recognize as written, so no input is refused.
 */
#include "probe-escapes.h"

#include "portability/char-classes.h"

#include <cstdint>

namespace probe {

std::string unescape(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); i++) {
    const char c = text[i];
    if (c != '\\' || i + 1 == text.size()) {
      result += c;
      continue;
    }
    switch (text[i + 1]) {
    case 'e':
      result += '\33';
      break;
    case 'a':
      result += '\a';
      break;
    case 'n':
      result += '\n';
      break;
    case 't':
      result += '\t';
      break;
    case '\\':
      result += '\\';
      break;
    case 'x': {
      // "\x41" gives 4 * 16 + 1 = 65, an "A". Without two hex digits the backslash is copied and
      // the rest follows as plain text.
      if (i + 3 >= text.size() || !is_hex_digit_char(text[i + 2]) ||
          !is_hex_digit_char(text[i + 3])) {
        result += c;
        continue;
      }
      result += static_cast<char>(hex_digit_value_table[uint8_t(text[i + 2])] * 16 +
                                  hex_digit_value_table[uint8_t(text[i + 3])]);
      // Skips the digits; the steps below skip the letter and the backslash.
      i += 2;
      break;
    }
    default:
      result += c;
      continue;
    }
    i++;
  }
  return result;
}

} // namespace probe
