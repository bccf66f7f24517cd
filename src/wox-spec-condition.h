// The condition syntax of a brace group, "[!][.|,]ATOM[*]" with blanks
// around, read alike by the evaluator of braces and by the marking of the
// switches that a spec names.  Every reader stops at END and never takes
// the terminating NUL for part of a member, so a text that ends inside a
// group is reported where it ends instead of being read past.
#pragma once

#include "portability/char-classes.h"

#include <cstring>

namespace spec_condition {

// Letters, digits and "_-+=,.@".
inline bool is_atom_char(char c) {
  return is_alnum_char((unsigned char)c) || (c && std::strchr("_-+=,.@", c) != nullptr);
}

// The character at P, or NUL at END.
inline char at(const char *p, const char *end) {
  return p < end ? *p : '\0';
}

inline const char *skip_blanks(const char *p, const char *end) {
  while (p < end && is_blank_char(*p))
    p++;
  return p;
}

enum class test_kind { switch_test, suffix_test, language_test };

// The head of a member up to its atom: blanks, "!", blanks.
inline const char *read_negation(const char *p, const char *end, bool *negated) {
  p = skip_blanks(p, end);
  *negated = at(p, end) == '!';
  return *negated ? skip_blanks(p + 1, end) : p;
}

// "." makes the member a suffix test and "," a language test.
inline const char *read_test_kind(const char *p, const char *end, test_kind *kind) {
  char c = at(p, end);
  *kind = c == '.'   ? test_kind::suffix_test
          : c == ',' ? test_kind::language_test
                     : test_kind::switch_test;
  return *kind == test_kind::switch_test ? p : p + 1;
}

// The end of the run of atom characters that starts at P.
inline const char *scan_atom(const char *p, const char *end) {
  while (p < end && is_atom_char(*p))
    p++;
  return p;
}

// A "*" after the atom accepts any continuation.
inline const char *read_star(const char *p, const char *end, bool *starred) {
  *starred = at(p, end) == '*';
  return *starred ? p + 1 : p;
}

} // namespace spec_condition
