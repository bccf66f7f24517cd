// The preprocessor library: a client makes a reader for a language, sets
// its options and callbacks, and reads preprocessed tokens from it. This
// header carries the reader's life cycle; the others under include/ carry
// the identifier nodes, options, diagnostics and character sets.
#pragma once

#include "libpreproc/include/converted-source.h"
#include "libpreproc/include/cpp-builtins.h"
#include "libpreproc/include/cpp-deps.h"
#include "libpreproc/include/cpp-files.h"
#include "libpreproc/include/cpp-charset.h"
#include "libpreproc/include/cpp-diagnostics.h"
#include "libpreproc/include/cpp-directives.h"
#include "libpreproc/include/cpp-directives-only.h"
#include "libpreproc/include/cpp-identifiers.h"
#include "libpreproc/include/cpp-lexer.h"
#include "libpreproc/include/cpp-literals.h"
#include "libpreproc/include/cpp-numbers.h"
#include "libpreproc/include/cpp-options.h"
#include "libpreproc/include/cpp-pragmas.h"
#include "libpreproc/include/cpp-token-spelling.h"
#include "libpreproc/include/cpp-token.h"
#include "libpreproc/include/string-table.h"

// The reader; its record is the library's own.
struct cpp_preprocessor;

// A new reader for LANGUAGE (a cpp_language) recording locations in TABLE.
// Null tables make the reader create its own identifier and poison tables.
cpp_preprocessor *cpp_new_reader(std::int32_t language, string_table *identifiers,
                                 line_map_table *table, string_table *poison_locations);
void cpp_delete_reader(cpp_preprocessor *reader);

// Stores the language and copies its word's 28 option bits.
void cpp_set_language(cpp_preprocessor *reader, std::int32_t language);
cpp_option_block *cpp_reader_options(cpp_preprocessor *reader);
cpp_client_hooks *cpp_reader_callbacks(cpp_preprocessor *reader);
line_map_table *cpp_get_line_table(cpp_preprocessor *reader);
void cpp_set_line_table(cpp_preprocessor *reader, line_map_table *table);

// Validates and derives settings once the client has set the options.
void cpp_finalize_options(cpp_preprocessor *reader);
// Enters the built-in macro nodes (the text definitions come with the
// directives).
void cpp_install_builtins(cpp_preprocessor *reader, bool hosted);
// The named operator spelling the operator of KIND, or null.
const char *cpp_named_operator_spelling(cpp_token_kind kind);

// Identifiers.
cpp_identifier_node *cpp_find_identifier(cpp_preprocessor *reader, const unsigned char *text,
                                         std::uint32_t length);
bool cpp_macro_defined_p(cpp_preprocessor *reader, const unsigned char *text, std::uint32_t length);
using cpp_identifier_callback = int (*)(cpp_preprocessor *reader, cpp_identifier_node *node,
                                        void *data);
void cpp_for_each_identifier(cpp_preprocessor *reader, cpp_identifier_callback callback,
                             void *data);
string_table *cpp_identifier_table(cpp_preprocessor *reader);

// The special nodes kept for fast comparison.
enum class cpp_special_node { defined_, true_, false_, va_args, va_opt };
cpp_identifier_node *cpp_special_identifier(cpp_preprocessor *reader, cpp_special_node which);
