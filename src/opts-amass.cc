// Reading back the AMASS_WOX_OPTIONS word list.
#include "opts-amass.h"

#include "diagnostic-core.h"
#include "portability/alloc-or-die.h"

#include <cstdlib>
#include <cstring>

namespace {

// The four characters that stand for a quote inside a word.
constexpr char quoted_quote[] = "'\\''";
constexpr size_t quoted_quote_length = sizeof quoted_quote - 1;

// Walks the word that starts after an opening quote at P, handing each of
// its characters to EMIT; returns the position after the closing quote, or
// null when the text ends inside the word.
template <typename Emit> const char *scan_word(const char *p, Emit emit) {
  for (;;) {
    if (!*p)
      return nullptr;
    if (std::strncmp(p, quoted_quote, quoted_quote_length) == 0) {
      emit('\'');
      p += quoted_quote_length;
    } else if (*p == '\'') {
      return p + 1;
    } else {
      emit(*p++);
    }
  }
}

// Calls WORD for every word of TEXT (with the position after its opening
// quote); false when a word is not closed.
template <typename Word> bool for_each_word(const char *text, Word word) {
  const char *p = text;
  while (*p) {
    if (*p++ != '\'')
      continue;
    p = word(p);
    if (!p)
      return false;
  }
  return true;
}

[[noreturn]] void malformed() {
  fatal_error(0, "malformed %<AMASS_WOX_OPTIONS%>");
}

} // namespace

bool amass_wox_options_valid_p(const char *text) {
  return for_each_word(text, [](const char *p) { return scan_word(p, [](char) {}); });
}

char **split_amass_wox_options(const char *text, obstack *stack, int *count) {
  // The words are unpacked in place: the write position never passes the
  // read position, because every escape shrinks.
  char *copy = strdup_or_die(text);
  char *write = copy;
  int words = 0;
  const bool ok = for_each_word(copy, [&](const char *p) {
    obstack_append_pointer(stack, write);
    words++;
    const char *after = scan_word(p, [&](char c) { *write++ = c; });
    *write++ = '\0';
    return after;
  });
  if (!ok) {
    std::free(copy);
    malformed();
  }
  // Without words nothing refers to the copy.
  if (words == 0)
    std::free(copy);
  obstack_append_pointer(stack, nullptr);
  *count = words;
  return static_cast<char **>(obstack_seal(stack));
}

int quote_xassembler_options(const char *text, obstack *stack) {
  int words = 0;
  const bool ok = for_each_word(text, [&](const char *p) {
    words++;
    static const char prefix[] = " '-Xassembler' '";
    obstack_append(stack, prefix, sizeof prefix - 1);
    const char *after = scan_word(p, [&](char c) {
      if (c == '\'')
        obstack_append(stack, quoted_quote, quoted_quote_length);
      else
        obstack_append_byte(stack, c);
    });
    obstack_append_byte(stack, '\'');
    return after;
  });
  if (!ok)
    malformed();
  return words;
}
