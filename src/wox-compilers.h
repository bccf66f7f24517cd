// The compilers table: which spec compiles an input, by its suffix or by
// the language that -x names.
#pragma once

#include <cstddef>

struct compiler_entry {
  const char *suffix;   // ".c", "-", or "@" and a language
  const char *spec;     // a spec, "@LANG" to use that row, or "#NAME" for no compiler
  const char *cpp_spec; // replaces the cpp spec for this row's inputs, or null
  int combinable;
  int needs_preprocessing;
};

extern compiler_entry *compilers;
extern int n_compilers;

// Copies the built-in rows to the heap, with room for the rows specs files
// add after them.
void init_compilers_table();
// Adds a row after the last one and rewrites the terminating row; the row
// owns SUFFIX and SPEC.
void append_compiler_row(char *suffix, char *spec);
// The row that compiles NAME (LENGTH characters) in LANGUAGE (null: by
// suffix), or null when the input goes to the linker.
compiler_entry *find_compiler_for_input(const char *name, size_t length, const char *language);
