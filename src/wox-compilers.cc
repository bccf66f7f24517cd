#include "wox-compilers.h"

#include "builtin-specs.h"
#include "diagnostic-core.h"
#include "portability/alloc-or-die.h"
#include "wox.h"

#include <cstring>

compiler_entry *compilers;
int n_compilers;
static int compilers_allocated;

void init_compilers_table() {
  // The rows after the built-in ones came from specs files and own their
  // texts.
  for (int i = builtin_specs::compiler_count; compilers && i < n_compilers; i++) {
    std::free(const_cast<char *>(compilers[i].suffix));
    std::free(const_cast<char *>(compilers[i].spec));
  }
  std::free(compilers);
  n_compilers = builtin_specs::compiler_count;
  compilers_allocated = n_compilers + 1;
  compilers = static_cast<compiler_entry *>(
      malloc_or_die(sizeof(compiler_entry) * uint64_t(compilers_allocated)));
  std::memcpy(compilers, builtin_specs::compilers, sizeof(compiler_entry) * compilers_allocated);
}

void append_compiler_row(char *suffix, char *spec) {
  if (n_compilers + 2 > compilers_allocated) {
    compilers_allocated = compilers_allocated * 2;
    compilers = static_cast<compiler_entry *>(
        realloc_or_die(compilers, sizeof(compiler_entry) * uint64_t(compilers_allocated)));
  }
  compilers[n_compilers++] = {suffix, spec, nullptr, 0, 0};
  compilers[n_compilers] = {};
}

namespace {

compiler_entry *find_language_row(const char *name, const char *language) {
  for (int i = n_compilers - 1; i >= 0; i--) {
    const char *suffix = compilers[i].suffix;
    if (suffix[0] != '@' || std::strcmp(suffix + 1, language) != 0)
      continue;
    // A header is precompiled into a file named after the input, which
    // standard input does not have.
    if (name && name[0] == '-' && name[1] == '\0' && !have_E &&
        (!std::strcmp(suffix, "@c-header") || !std::strcmp(suffix, "@c++-header")))
      fatal_error(0, "cannot use %<-%> as input filename for a precompiled header");
    return &compilers[i];
  }
  error("language %s not recognized", language);
  return nullptr;
}

} // namespace

compiler_entry *find_compiler_for_input(const char *name, size_t length, const char *language) {
  if (language && language[0] == '*')
    return nullptr;
  if (language)
    return find_language_row(name, language);
  bool standard_input = length == 1 && name[0] == '-';
  for (int i = n_compilers - 1; i >= 0; i--) {
    const char *suffix = compilers[i].suffix;
    size_t suffix_length = std::strlen(suffix);
    bool match = standard_input
                     ? std::strcmp(suffix, "-") == 0
                     : suffix_length < length &&
                           std::memcmp(name + length - suffix_length, suffix, suffix_length) == 0;
    if (!match)
      continue;
    const char *spec = compilers[i].spec;
    if (spec[0] != '@')
      return &compilers[i];
    if (spec[1] == '*' && spec[2] == '\0')
      return nullptr;
    // Reached through a suffix, a header language is not read from "-".
    return find_language_row(nullptr, spec + 1);
  }
  return nullptr;
}
