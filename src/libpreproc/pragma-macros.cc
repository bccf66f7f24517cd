// push_macro and pop_macro: a macro's definition saved as text on a stack
// per name, and put back by parsing that text again.
#include "libpreproc/macro-internal.h"
#include "libpreproc/pragma-internal.h"

#include "portability/alloc-or-die.h"
#include "wox-assert.h"

#include <cstdlib>
#include <cstring>

namespace {

// Copies TEXT (LENGTH bytes) with the newline and spare bytes a buffer
// needs after it.
unsigned char *buffer_text(const char *text, std::size_t length) {
  // One newline ends the text and 16 more bytes follow it. The size here and the fill below must
  // agree. The caller owns the result.
  auto *copy = static_cast<unsigned char *>(malloc_or_die(length + 17));
  std::memcpy(copy, text, length);
  std::memset(copy + length, '\n', 17);
  return copy;
}

// The identifier a string literal spells, or null when it spells anything
// else; nothing is reported.
cpp_identifier_node *lex_identifier_from_string(cpp_preprocessor *reader,
                                                const cpp_token &string) {
  // Searching for the quote skips an encoding prefix such as the L of L"X".
  const auto *begin = static_cast<const unsigned char *>(
      std::memchr(string.val.str.text, '"', string.val.str.len));
  const unsigned char *end = string.val.str.text + string.val.str.len - 1;
  wox_assert(begin && begin < end && *end == '"');
  auto *text = static_cast<unsigned char *>(malloc_or_die(std::size_t(end - begin) + 16));
  unsigned char *out = text;
  for (const unsigned char *p = begin + 1; p < end; p++) {
    if (*p == '\\' && p + 1 < end && (p[1] == '\\' || p[1] == '"'))
      p++;
    *out++ = *p;
  }
  cpp_diagnostic_suppressor quiet(reader);
  const cpp_token *token =
      _cpp_lex_single_token(reader, text, std::size_t(out - text), string.loc);
  return token && token->type == CPP_NAME ? token->val.ident.node : nullptr;
}

// The operand of push_macro or pop_macro (WORD): the node its string
// names, or null after an error or for a string that names none.
cpp_identifier_node *lex_pragma_macro_name(cpp_preprocessor *reader, const char *word) {
  // Held until the line has been skipped, so the operand's token is not recycled meanwhile. Every
  // path reaches the matching decrement.
  reader->token_keep_count++;
  const cpp_token *string = read_pragma_operator_string(reader);
  cpp_identifier_node *node = nullptr;
  if (!string) {
    cpp_report_error(reader, CPP_DL_ERROR, "invalid %<#pragma %s_macro%> directive", word);
  } else {
    // The token is copied because the check for the end of the directive reads further tokens
    // before the string is used.
    const cpp_token literal = *string;
    check_directive_end(reader, false, CPP_W_NONE);
    node = lex_identifier_from_string(reader, literal);
  }
  skip_rest_of_line(reader);
  reader->token_keep_count--;
  return node;
}

// Puts back the definition ENTRY saved for NODE.
void cpp_pop_definition(cpp_preprocessor *reader, const cpp_pushed_macro &entry,
                        cpp_identifier_node *node) {
  if (reader->hooks.on_before_define)
    reader->hooks.on_before_define(reader);
  // The present definition goes first. The hook and the unused-macro report both run before the
  // clearing, while the node still has its macro.
  if (cpp_node_is_macro(node)) {
    if (reader->hooks.on_undef)
      reader->hooks.on_undef(reader, reader->directive_line, node);
    if (reader->opts.warn_unused_macros)
      _cpp_report_unused_macro(reader, node);
    _cpp_clear_macro(node);
  }
  // The name was undefined when it was pushed, so clearing it was the whole restoration.
  if (entry.flags & PUSHED_NOT_A_MACRO)
    return;
  if (entry.flags & PUSHED_BUILTIN) {
    _cpp_restore_builtin(reader, entry.name);
    return;
  }
  // The parameters, or the blank before the body, follow the name.
  const char *start = entry.definition + std::strcspn(entry.definition, "( \n");
  const std::size_t length = std::strcspn(start, "\n");
  unsigned char *text = buffer_text(start, length);
  cpp_input_buffer *buffer = cpp_push_input_buffer(reader, text, length, true);
  // The buffer takes over the text and frees it when popped, so there is no free here.
  buffer->to_free = text;
  buffer->system_header_kind = 1;
  cpp_clean_next_line(reader);
  // The call stands outside the assertion, so the parse does not depend on assertions being
  // compiled in.
  const bool parsed = _cpp_parse_macro_definition(reader, node, 0);
  wox_assert(parsed);
  _cpp_pop_input_buffer(reader);
  cpp_macro_record *macro = node->value.macro;
  // The new parse describes the temporary buffer, not the original definition, so the saved line
  // and the two saved flags replace what it recorded.
  macro->line = entry.line;
  macro->flags &= ~(MACRO_SYSTEM_HEADER | MACRO_USED);
  if (entry.flags & PUSHED_SYSTEM_HEADER)
    macro->flags |= MACRO_SYSTEM_HEADER;
  if (entry.flags & PUSHED_USED)
    macro->flags |= MACRO_USED;
}

// The definition is null for builtins and undefined names, which free accepts.
void free_pushed_macro(cpp_pushed_macro *entry) {
  std::free(entry->name);
  std::free(entry->definition);
  std::free(entry);
}

} // namespace

// Puts an entry on the list even for a name that is no macro, so that the matching pop can make it
// undefined again. The new entry goes to the front, which makes the list a stack for each name.
void push_macro_pragma(cpp_preprocessor *reader) {
  cpp_identifier_node *node = lex_pragma_macro_name(reader, "push");
  if (!node)
    return;
  // The zeroed entry already has a null definition and no flags, so the early returns below leave
  // it complete.
  auto *entry = static_cast<cpp_pushed_macro *>(calloc_or_die(1, sizeof(cpp_pushed_macro)));
  entry->name = strdup_or_die(cpp_node_name(node));
  entry->next = reader->pushed_macros;
  reader->pushed_macros = entry;
  const unsigned char *text = nullptr;
  if (cpp_node_get_kind(node) == NK_BUILTIN_MACRO) {
    entry->flags = PUSHED_BUILTIN;
    return;
  }
  if (cpp_node_get_kind(node) == NK_USER_MACRO)
    text = cpp_macro_definition(reader, node);
  if (!text) {
    entry->flags = PUSHED_NOT_A_MACRO;
    return;
  }
  const std::size_t length = std::strlen(reinterpret_cast<const char *>(text));
  // Two extra bytes hold the newline and the terminating null, both copied from the literal "\n":
  // "A 1" takes five. The entry owns this copy.
  entry->definition = static_cast<char *>(malloc_or_die(length + 2));
  std::memcpy(entry->definition, text, length);
  std::memcpy(entry->definition + length, "\n", 2);
  const cpp_macro_record *macro = node->value.macro;
  entry->line = macro->line;
  if (macro->flags & MACRO_SYSTEM_HEADER)
    entry->flags |= PUSHED_SYSTEM_HEADER;
  if (macro->flags & MACRO_USED)
    entry->flags |= PUSHED_USED;
}

void pop_macro_pragma(cpp_preprocessor *reader) {
  cpp_identifier_node *node = lex_pragma_macro_name(reader, "pop");
  if (!node)
    return;
  const char *name = cpp_node_name(node);
  // The first match is the newest push of that name. After pushes of A, B and A, popping A takes
  // the last one and leaves B and the older A. Walking the links rather than the entries lets the
  // head be removed like any other. Without a match nothing changes.
  for (cpp_pushed_macro **link = &reader->pushed_macros; *link; link = &(*link)->next) {
    cpp_pushed_macro *entry = *link;
    if (std::strcmp(entry->name, name) != 0)
      continue;
    *link = entry->next;
    // The entry is already off the list but must stay allocated until its definition has been
    // restored from it.
    cpp_pop_definition(reader, *entry, node);
    free_pushed_macro(entry);
    return;
  }
}

// The head moves on before its entry is freed, so the list is never left pointing at freed memory
// and ends up empty.
void _cpp_free_pushed_macros(cpp_preprocessor *reader) {
  while (cpp_pushed_macro *entry = reader->pushed_macros) {
    reader->pushed_macros = entry->next;
    free_pushed_macro(entry);
  }
}
