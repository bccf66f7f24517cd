// Strings as the option subcommands print them: in double quotes with \t,
// \n, \" and \\ escapes, or null.
#pragma once

#include <cstdio>

namespace probe {

inline void print_quoted(const char *text) {
  if (!text) {
    std::fputs("null", stdout);
    return;
  }
  std::putchar('"');
  for (const char *p = text; *p; p++) {
    switch (*p) {
    case '\t':
      std::fputs("\\t", stdout);
      break;
    case '\n':
      std::fputs("\\n", stdout);
      break;
    case '"':
    case '\\':
      std::putchar('\\');
      std::putchar(*p);
      break;
    default:
      std::putchar(*p);
    }
  }
  std::putchar('"');
}

} // namespace probe
