// Least form of the option proposer until the suggestion machinery of the
// option library lands: its candidates are the option table's own texts,
// without the negative, long and enumerated-value forms.
#include "options.h"
#include "spellcheck.h"
#include "vec.h"
#include "wox-option-proposer.h"

#include <cstdio>
#include <cstring>

namespace {

vec<const char *> *candidates;

const vec<const char *> &option_candidates() {
  if (!candidates) {
    candidates = new vec<const char *>();
    for (size_t i = 0; i < OPTION_COUNT; i++)
      candidates->safe_push(option_table[i].option_text + 1);
  }
  return *candidates;
}

} // namespace

const char *suggest_option(const char *name) {
  return find_closest_string(name, &option_candidates());
}

void print_completions(const char *prefix) {
  if (!prefix || !*prefix)
    return;
  if (*prefix == '-')
    prefix++;
  size_t length = std::strlen(prefix);
  for (const char *candidate : option_candidates())
    if (!std::strncmp(candidate, prefix, length))
      std::printf("-%s\n", candidate);
}
