// Tokens as text: their spellings, the names of their kinds, writing them
// to streams, comparing them, and telling whether two adjacent tokens would
// run together when printed without a space between them.
#pragma once

#include "libpreproc/include/cpp-token.h"

#include <cstdint>
#include <cstdio>

struct cpp_preprocessor;
struct cpp_identifier_node;

// An upper bound of the length of TOKEN's spelling.
std::uint32_t cpp_token_spelling_bound(const cpp_token &token);
// Writes TOKEN's spelling (no NUL) to BUFFER, which holds at least
// cpp_token_spelling_bound bytes; returns the end of what was written.
// FOR_STRING spells identifiers as written, UCNs kept.
unsigned char *cpp_write_token_spelling(cpp_preprocessor *reader, const cpp_token &token,
                                        unsigned char *buffer, bool for_string);
// The NUL-terminated spelling, in storage of the reader.
const unsigned char *cpp_token_text(cpp_preprocessor *reader, const cpp_token &token);
// The digraph spelling, the named operator, or the spelling-table entry.
const char *cpp_token_kind_name(cpp_token_kind kind, std::uint16_t flags);
void cpp_write_token_to_stream(const cpp_token &token, std::FILE *stream);
bool cpp_tokens_would_paste(cpp_preprocessor *reader, const cpp_token &first,
                            const cpp_token &second);
bool _cpp_tokens_equal_p(const cpp_token &a, const cpp_token &b);

// Writes the UTF-8 sequence at BYTES as "\U" and eight lower-case hex
// digits (exactly 10 bytes) to BUFFER; returns the sequence's length.
unsigned utf8_to_ucn(unsigned char *buffer, const unsigned char *bytes);
// NODE's name with every non-ASCII character as a 10-byte UCN.
unsigned char *write_identifier_as_ucns(unsigned char *buffer, const cpp_identifier_node *node);
