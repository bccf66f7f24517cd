// Reading back the AMASS_WOX_OPTIONS word list.
#include "opts-amass.h"

#include "diagnostic-core.h"
#include "portability/alloc-or-die.h"

#include <cstring>

namespace {

// The four characters that stand for a quote inside a word.
constexpr char quoted_quote[] = "'\\''";
constexpr size_t quoted_quote_length = sizeof quoted_quote - 1;

} // namespace

char **split_amass_wox_options(const char *text, obstack *stack, int *count) {
  char *copy = strdup_or_die(text);
  const char *read = copy;
  char *write = copy;
  int words = 0;
  while (*read) {
    if (*read++ != '\'')
      continue;
    // The words are unpacked in place: the write position never passes the
    // read position, because every escape shrinks.
    obstack_append_pointer(stack, write);
    words++;
    for (;;) {
      if (!*read)
        fatal_error(0, "malformed %<AMASS_WOX_OPTIONS%>");
      if (std::strncmp(read, quoted_quote, quoted_quote_length) == 0) {
        *write++ = '\'';
        read += quoted_quote_length;
      } else if (*read == '\'') {
        read++;
        break;
      } else {
        *write++ = *read++;
      }
    }
    *write++ = '\0';
  }
  obstack_append_pointer(stack, nullptr);
  *count = words;
  return static_cast<char **>(obstack_seal(stack));
}

int quote_xassembler_options(const char *text, obstack *stack) {
  int words = 0;
  const char *p = text;
  while (*p) {
    if (*p++ != '\'')
      continue;
    words++;
    static const char prefix[] = " '-Xassembler' '";
    obstack_append(stack, prefix, sizeof prefix - 1);
    for (;;) {
      if (!*p)
        fatal_error(0, "malformed %<AMASS_WOX_OPTIONS%>");
      if (std::strncmp(p, quoted_quote, quoted_quote_length) == 0) {
        obstack_append(stack, quoted_quote, quoted_quote_length);
        p += quoted_quote_length;
      } else if (*p == '\'') {
        p++;
        break;
      } else {
        obstack_append_byte(stack, *p++);
      }
    }
    obstack_append_byte(stack, '\'');
  }
  return words;
}
