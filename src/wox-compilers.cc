#include "wox-compilers.h"

#include "builtin-specs.h"
#include "diagnostic-core.h"
#include "portability/alloc-or-die.h"
#include "wox.h"

#include <cstring>
#include <deque>

int n_compilers;

namespace {

// Appending to a deque never moves its elements.
std::deque<compiler_entry> &rows = *new std::deque<compiler_entry>;

} // namespace

compiler_entry &compiler_row(int index) {
  return rows[size_t(index)];
}

int compiler_row_index(const compiler_entry *row) {
  for (int i = 0; i < n_compilers; i++)
    if (&rows[size_t(i)] == row)
      return i;
  return -1;
}

void init_compilers_table() {
  // The rows after the built-in ones came from specs files and own their
  // texts.
  for (int i = builtin_specs::compiler_count; i < n_compilers; i++) {
    std::free(const_cast<char *>(rows[size_t(i)].suffix));
    std::free(const_cast<char *>(rows[size_t(i)].spec));
  }
  rows.assign(builtin_specs::compilers, builtin_specs::compilers + builtin_specs::compiler_count);
  n_compilers = builtin_specs::compiler_count;
}

void append_compiler_row(char *suffix, char *spec) {
  rows.push_back({suffix, spec, nullptr, 0, 0});
  n_compilers++;
}

namespace {

compiler_entry *find_language_row(const char *name, const char *language) {
  for (int i = n_compilers - 1; i >= 0; i--) {
    const char *suffix = rows[size_t(i)].suffix;
    if (suffix[0] != '@' || std::strcmp(suffix + 1, language) != 0)
      continue;
    // A header is precompiled into a file named after the input, which
    // standard input does not have.
    if (name && name[0] == '-' && name[1] == '\0' && !have_E &&
        (!std::strcmp(suffix, "@c-header") || !std::strcmp(suffix, "@c++-header")))
      fatal_error(0, "cannot use %<-%> as input filename for a precompiled header");
    return &rows[size_t(i)];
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
    const compiler_entry &row = rows[size_t(i)];
    const char *suffix = row.suffix;
    size_t suffix_length = std::strlen(suffix);
    bool match = standard_input
                     ? std::strcmp(suffix, "-") == 0
                     : suffix_length < length &&
                           std::memcmp(name + length - suffix_length, suffix, suffix_length) == 0;
    if (!match)
      continue;
    const char *spec = row.spec;
    if (spec[0] != '@')
      return &rows[size_t(i)];
    if (spec[1] == '*' && spec[2] == '\0')
      return nullptr;
    // Reached through a suffix, a header language is not read from "-".
    return find_language_row(nullptr, spec + 1);
  }
  return nullptr;
}
