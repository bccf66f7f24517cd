// Directives given as text, the text forms of lines and definitions, and
// the macro records' public face.
#pragma once

#include "libpreproc/include/line-map.h"

#include <cstdio>

struct cpp_preprocessor;
struct cpp_identifier_node;
struct cpp_macro_record;

// "NAME", "NAME=VALUE" (the first '=' becomes a blank) or "NAME(ARGS)=BODY"
// as a #define; without '=' the value is 1. A newline ends the text.
void cpp_define_macro(cpp_preprocessor *reader, const char *text);
void cpp_define_macro_unused(cpp_preprocessor *reader, const char *text);
void cpp_define_macro_formatted(cpp_preprocessor *reader, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
void cpp_define_macro_formatted_unused(cpp_preprocessor *reader, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
// TEXT is the rest of a #define line as it stands.
void cpp_define_builtin_text(cpp_preprocessor *reader, const char *text);
void cpp_undefine_macro(cpp_preprocessor *reader, const char *name);
// "PRED=ANSWER" as "#assert PRED(ANSWER)", or "PRED" alone.
void cpp_add_assertion(cpp_preprocessor *reader, const char *text);
void cpp_remove_assertion(cpp_preprocessor *reader, const char *text);
// Every identifier back to a plain one.
void cpp_undefine_all(cpp_preprocessor *reader);

// The rest of the directive line's tokens as text, "#NAME " first when a
// name is given; the caller frees it.
unsigned char *cpp_rest_of_line_text(cpp_preprocessor *reader, const char *directive_name);
// The rest of the line's tokens to STREAM, then a newline.
void cpp_write_line_to_stream(cpp_preprocessor *reader, std::FILE *stream);

// "NAME(PARAMS) BODY" of a user macro, valid until the next such call.
const unsigned char *cpp_macro_definition(cpp_preprocessor *reader, cpp_identifier_node *node);
const unsigned char *cpp_macro_record_text(cpp_preprocessor *reader, cpp_identifier_node *node,
                                           const cpp_macro_record *macro);

// Macros whose definitions the client supplies late: a lazy macro's record
// is completed by the lazy-macro callback with NUMBER on first use; a user
// macro without a record asks the deferred-macro callback.
void cpp_define_lazily(cpp_preprocessor *reader, cpp_identifier_node *node, unsigned number);
cpp_macro_record *cpp_get_deferred_macro(cpp_preprocessor *reader, cpp_identifier_node *node,
                                         location_t location);

// Reader accessors.
struct cpp_client_hooks;
void cpp_set_reader_callbacks(cpp_preprocessor *reader, const cpp_client_hooks *hooks);
const char *cpp_narrow_charset_name(cpp_preprocessor *reader);
const char *cpp_wide_charset_name(cpp_preprocessor *reader);
