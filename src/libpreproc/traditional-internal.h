// Traditional mode: text-based preprocessing. Logical lines are copied
// into an output buffer with macros replaced as text; directive lines are
// lexed again from that buffer through an overlay on the input buffer.
#pragma once

#include "libpreproc/macro-internal.h"

#include <cstddef>
#include <cstdint>

// One piece of a function-like traditional macro's body: its text, then
// the parameter ARG_INDEX (1-based; 0 ends the sequence). A block occupies
// trad_block_size(length) bytes.
struct cpp_trad_text_block {
  std::uint32_t length;
  std::uint16_t arg_index;
  // The text follows.
};
constexpr std::size_t trad_block_header = sizeof(std::uint32_t) + sizeof(std::uint16_t);
inline const unsigned char *trad_block_text(const cpp_trad_text_block *block) {
  return reinterpret_cast<const unsigned char *>(block) + trad_block_header;
}
constexpr std::size_t trad_block_size(std::size_t length) {
  return (length + trad_block_header + 7) & ~std::size_t(7);
}

// The text of a kind-text record: the body with a newline after it, or
// the block sequence of a macro with parameters.
inline const unsigned char *&trad_record_text(cpp_macro_record *record) {
  return *reinterpret_cast<const unsigned char **>(&record->tokens[0]);
}
inline const unsigned char *trad_record_text(const cpp_macro_record *record) {
  return *reinterpret_cast<const unsigned char *const *>(&record->tokens[0]);
}

// Reads the next line into the output buffer (skipping lines of skipped
// groups and directive lines); false when the input is used up.
bool _cpp_read_trad_line(cpp_preprocessor *reader);
// The output buffer's current line: from *BASE, LENGTH bytes ending in the
// line's newline.
void _cpp_trad_output(cpp_preprocessor *reader, const unsigned char **base, std::size_t *length);
// Copies one logical line into the output buffer; MACRO is the macro whose
// definition is being read, IN_ARGS set while a has-operator's argument is
// read. True when a complete line was produced.
bool _cpp_copy_logical_line(cpp_preprocessor *reader, cpp_macro_record *macro, bool in_args);
void prepare_directive_traditional(cpp_preprocessor *reader);
// The traditional half of ending a directive: expansion unblocked and the
// overlay removed.
void finish_directive_traditional(cpp_preprocessor *reader);
void _cpp_push_overlay(cpp_preprocessor *reader, const unsigned char *text, std::size_t length);
void _cpp_pop_overlay(cpp_preprocessor *reader);
cpp_macro_record *_cpp_parse_trad_definition(cpp_preprocessor *reader);
bool trad_expansions_differ(const cpp_macro_record *a, const cpp_macro_record *b);
// The body as the text form of a definition shows it: parameters by name.
std::size_t trad_replacement_text_length(const cpp_macro_record *record);
unsigned char *copy_trad_replacement_text(const cpp_macro_record *record, unsigned char *dest);
void push_trad_replacement_text(cpp_preprocessor *reader, cpp_identifier_node *node);
void _cpp_destroy_traditional(cpp_preprocessor *reader);
