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

// The rows, the built-in ones first.  A row keeps its address for the whole
// run: a specs file that a running row includes may add rows while the
// driver still points at the running one.
extern int n_compilers;
compiler_entry &compiler_row(int index);
// The position of ROW in the table (the first row is 0).
int compiler_row_index(const compiler_entry *row);

// Fills the table with the built-in rows, dropping the rows specs files
// added.
void init_compilers_table();
// Adds a row after the last one; the row owns SUFFIX and SPEC.
void append_compiler_row(char *suffix, char *spec);
// The row that compiles NAME (LENGTH characters) in LANGUAGE (null: by
// suffix), or null when the input goes to the linker.
compiler_entry *find_compiler_for_input(const char *name, size_t length, const char *language);
