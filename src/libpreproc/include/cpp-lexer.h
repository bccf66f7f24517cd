// The lexer's interface: input buffers, the unexpanded token stream with
// its lookahead, forced token locations, kept comments, and the kinds of
// user-defined literals.
#pragma once

#include "libpreproc/include/cpp-token.h"
#include "libpreproc/include/line-map.h"

#include <cstddef>

struct cpp_preprocessor;
struct cpp_input_buffer;

// Pushes TEXT (LENGTH bytes) as the reader's current input. The byte at
// TEXT + LENGTH must be a newline or a carriage return, and 16 bytes from
// there on must be addressable. PREPROCESSED_TEXT leaves line cleaning out.
cpp_input_buffer *cpp_push_input_buffer(cpp_preprocessor *reader, unsigned char *text,
                                        std::size_t length, bool preprocessed_text);

// The next macro-expanded token and, when LOCATION is given, its virtual
// location (with tracking off, inside an expansion, where the outermost
// expansion began). The token is the reader's: it stays valid until a
// token of the next line is read, and on a line of more than a few hundred
// tokens only through the next call, as the reader then reuses the slots
// of tokens it no longer holds itself. A client copies what it keeps of a
// token for longer.
const cpp_token *cpp_next_token_with_location(cpp_preprocessor *reader, location_t *location);
// The next macro-expanded token; the same skipping padding tokens.
const cpp_token *cpp_next_token(cpp_preprocessor *reader);
const cpp_token *cpp_next_token_no_padding(cpp_preprocessor *reader);
// Reads the current buffer to its end for the effects of its directives,
// with macro expansion outside directives off.
void cpp_scan_without_output(cpp_preprocessor *reader);
// Whether the innermost expansion is of a built-in macro or of a macro
// defined in a system header.
bool cpp_in_system_header_macro(cpp_preprocessor *reader);
// The token INDEX places ahead (0: the next one), consuming nothing.
const cpp_token *cpp_look_ahead_token(cpp_preprocessor *reader, unsigned index);

void cpp_set_forced_token_location(cpp_preprocessor *reader, location_t location);
void cpp_clear_forced_token_location(cpp_preprocessor *reader);
bool cpp_token_is_name(const cpp_token *token, const char *text);

// Comments kept while keep_comments was on, in lexing order.
struct cpp_saved_comment {
  unsigned char *text; // NUL-terminated
  location_t location;
};
struct cpp_comment_table {
  cpp_saved_comment *entries;
  unsigned count;
  unsigned allocated;
};
const cpp_comment_table *cpp_saved_comment_table(cpp_preprocessor *reader);

// User-defined literal kinds; any other kind comes back unchanged.
cpp_token_kind cpp_string_kind_to_userdef(cpp_token_kind kind);
cpp_token_kind cpp_userdef_to_string_kind(cpp_token_kind kind);
cpp_token_kind cpp_char_kind_to_userdef(cpp_token_kind kind);
cpp_token_kind cpp_userdef_to_char_kind(cpp_token_kind kind);
bool cpp_is_userdef_string_kind(cpp_token_kind kind);
bool cpp_is_userdef_char_kind(cpp_token_kind kind);
// Where the ud-suffix of a user-defined literal's text starts.
const unsigned char *cpp_userdef_suffix_start(const cpp_token &token);
