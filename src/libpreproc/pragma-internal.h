// The pragma registry, the library's own pragmas and the macro definitions
// that push_macro saves.
#pragma once

#include "libpreproc/directives-internal.h"
#include "libpreproc/include/cpp-pragmas.h"

#include <cstdint>

// One registered name. Entries come from the reader's aligned pool and
// live as long as it.
struct cpp_pragma_entry {
  cpp_pragma_entry *next;
  cpp_identifier_node *name;
  bool is_namespace;
  bool is_internal;
  bool is_deferred;
  // For a pragma: expand its line; for a namespace: expand the name after
  // the namespace word.
  bool allow_expansion;
  union {
    cpp_pragma_handler handler;
    cpp_pragma_entry *space;
    std::uint32_t number;
  } u;
};

// Flags of a saved definition.
constexpr unsigned char PUSHED_SYSTEM_HEADER = 1;
constexpr unsigned char PUSHED_USED = 2;
constexpr unsigned char PUSHED_NOT_A_MACRO = 4;
constexpr unsigned char PUSHED_BUILTIN = 8;

// A definition saved by push_macro, newest first on the reader's list.
struct cpp_pushed_macro {
  cpp_pushed_macro *next;
  char *name;
  // "NAME(PARAMS) BODY\n", null for a name that was no user macro.
  char *definition;
  location_t line;
  unsigned char flags;
};

void register_builtin_pragmas(cpp_preprocessor *reader);
void handle_pragma_directive(cpp_preprocessor *reader);
// The operand of _Pragma or of push_macro and pop_macro: '(', a string
// literal and ')', padding skipped; an end of input or of the directive is
// left unread. The string token, or null when the operand is malformed.
const cpp_token *read_pragma_operator_string(cpp_preprocessor *reader);
// Frees the saved definitions when the reader goes.
void _cpp_free_pushed_macros(cpp_preprocessor *reader);

// The library's own pragmas.
void once_pragma_handler(cpp_preprocessor *reader);
void push_macro_pragma(cpp_preprocessor *reader);
void pop_macro_pragma(cpp_preprocessor *reader);
void poison_pragma_handler(cpp_preprocessor *reader);
void system_header_pragma_handler(cpp_preprocessor *reader);
void dependency_pragma_handler(cpp_preprocessor *reader);
void pragma_warning_handler(cpp_preprocessor *reader);
void pragma_error_handler(cpp_preprocessor *reader);
