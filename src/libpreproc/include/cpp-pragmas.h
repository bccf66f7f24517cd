// Pragmas a client registers: a handler the library runs on the pragma's
// line, or a deferred pragma the library hands over as a CPP_PRAGMA token,
// the line's tokens and a CPP_PRAGMA_EOL. Pragmas nobody registered go to
// the on_unknown_pragma callback.
#pragma once

#include <cstdint>

struct cpp_preprocessor;

using cpp_pragma_handler = void (*)(cpp_preprocessor *reader);

// SPACE is the namespace word ("omp" in "#pragma omp parallel") or null.
// ALLOW_EXPANSION expands the macros of the pragma's line; for a deferred
// pragma ALLOW_NAME_EXPANSION expands the name after the namespace word.
void cpp_add_pragma_handler(cpp_preprocessor *reader, const char *space, const char *name,
                            cpp_pragma_handler handler, bool allow_expansion);
void cpp_add_deferred_pragma(cpp_preprocessor *reader, const char *space, const char *name,
                             std::uint32_t number, bool allow_expansion,
                             bool allow_name_expansion);

// The names of every registered pragma and namespace, for keeping across a
// replacement of the identifier table; reloading looks each up in the new
// table and frees the array.
char **cpp_snapshot_pragma_names(cpp_preprocessor *reader);
void cpp_reload_pragma_names(cpp_preprocessor *reader, char **saved);
