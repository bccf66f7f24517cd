// Lines and definitions as text: the rest of a directive line, a line
// written to a stream, and the text form of a macro definition.

#include "libpreproc/macro-internal.h"
#include "libpreproc/traditional-internal.h"

#include "portability/alloc-or-die.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Turns tokens and macro definitions back into text. The rest of a directive line becomes a heap
// string that the caller frees, while a whole line can also go straight to a stream; both read
// tokens until CPP_EOF and shrink the white space between two tokens to one blank. A macro's text
// is measured first and then written into a buffer that the reader owns and the next definition
// overwrites, so a caller must use or copy it before asking for another.
unsigned char *cpp_rest_of_line_text(cpp_preprocessor *reader, const char *directive_name) {
  std::size_t size = 120, length = 0;
  if (directive_name)
    size += std::strlen(directive_name);
  auto *text = static_cast<unsigned char *>(malloc_or_die(size));
  if (directive_name)
    length = std::size_t(std::snprintf(reinterpret_cast<char *>(text), size, "#%s ",
                                       directive_name));
  const cpp_token *token = directive_token(reader, nullptr);
  while (token->type != CPP_EOF) {
    // The 2 covers the blank that may follow this token and the final zero byte. At size 120 and
    // length 100, a bound of 200 needs 302, more than the doubled 240, so 302 is taken.
    const std::size_t need = length + cpp_token_spelling_bound(*token) + 2;
    if (need > size) {
      size = std::max(size * 2, need);
      text = static_cast<unsigned char *>(realloc_or_die(text, size));
    }
    length = std::size_t(cpp_write_token_spelling(reader, *token, text + length, false) - text);
    token = directive_token(reader, nullptr);
    if (token->flags & TOKEN_PREV_WHITE)
      text[length++] = ' ';
  }
  text[length] = '\0';
  return text;
}

// White space before the first token is dropped, but a flagged CPP_EOF still puts a blank before
// the newline.
void cpp_write_line_to_stream(cpp_preprocessor *reader, std::FILE *stream) {
  const cpp_token *token = cpp_next_token_with_location(reader, nullptr);
  while (token->type != CPP_EOF) {
    cpp_write_token_to_stream(*token, stream);
    token = cpp_next_token_with_location(reader, nullptr);
    if (token->flags & TOKEN_PREV_WHITE)
      std::putc(' ', stream);
  }
  std::putc('\n', stream);
}

namespace {

// Growing may move the buffer, so text returned earlier must not be used after a later call.
unsigned char *reserve(cpp_preprocessor *reader, std::size_t size) {
  if (reader->macro_buffer_size < size) {
    reader->macro_buffer = static_cast<unsigned char *>(realloc_or_die(reader->macro_buffer, size));
    reader->macro_buffer_size = size;
  }
  return reader->macro_buffer;
}

// Bytes an identifier may take when every character is spelled as a UCN.
std::size_t name_room(const cpp_identifier_node *node) {
  // The longest UCN is \U with eight hex digits, 10 bytes, so a name of length 3 gets 30.
  return 10 * std::size_t(cpp_node_name_length(node));
}

} // namespace

// The writing below checks no bounds, so whatever it can emit must also be counted in the sizing
// pass.
const unsigned char *cpp_macro_record_text(cpp_preprocessor *reader, cpp_identifier_node *node,
                                           const cpp_macro_record *macro) {
  const bool function_like = macro->flags & MACRO_FUNCTION_LIKE;
  // Every piece is sized by what is written: parameters by their names.
  std::size_t size = name_room(node) + (function_like ? 6 : 2);
  for (unsigned i = 0; function_like && i < macro->parameter_count; i++)
    size += name_room(macro_parameters(macro)[i]) + 1;
  // A traditional body is text, its count a length in bytes.
  const std::uint32_t token_count = macro_kind(macro) == MACRO_KIND_TEXT ? 0 : macro->count;
  if (macro_kind(macro) == MACRO_KIND_TEXT)
    size += trad_replacement_text_length(macro);
  for (std::uint32_t i = 0; i < token_count; i++) {
    const cpp_token &token = macro->tokens[i];
    if (token.type == CPP_MACRO_ARG)
      size += name_room(token.val.param.written_as);
    else
      size += cpp_token_spelling_bound(token);
    // Room for a blank before the token, a # and a trailing " ##".
    size += 1 + 1 + 3;
  }
  unsigned char *buffer = reserve(reader, size + 1);
  unsigned char *out = write_identifier_as_ucns(buffer, node);
  if (function_like) {
    *out++ = '(';
    for (unsigned i = 0; i < macro->parameter_count; i++) {
      cpp_identifier_node *parameter = macro_parameters(macro)[i];
      // The name __VA_ARGS__ is left out, so such a macro reads (a,...), while a named variadic
      // parameter keeps its name, as in (a,rest...).
      if (parameter != reader->node_va_args)
        out = write_identifier_as_ucns(out, parameter);
      if (i + 1 < macro->parameter_count)
        *out++ = ',';
      else if (macro->flags & MACRO_VARIADIC)
        out = static_cast<unsigned char *>(std::memcpy(out, "...", 3)) + 3;
    }
    *out++ = ')';
  }
  *out++ = ' ';
  if (macro_kind(macro) == MACRO_KIND_TEXT)
    out = copy_trad_replacement_text(macro, out);
  for (std::uint32_t i = 0; i < token_count; i++) {
    const cpp_token &token = macro->tokens[i];
    // With extra tokens flagged, the first CPP_PASTE ends the text. The sizing loop counted the
    // tokens from there on too, which only leaves room unused. Other pastes are written from the
    // flag on their left operand.
    if (token.type == CPP_PASTE && (macro->flags & MACRO_EXTRA_TOKENS))
      break;
    if (token.flags & TOKEN_PREV_WHITE)
      *out++ = ' ';
    if (token.flags & TOKEN_STRINGIFY_ARG)
      *out++ = '#';
    if (token.type == CPP_MACRO_ARG)
      out = write_identifier_as_ucns(out, token.val.param.written_as);
    else
      out = cpp_write_token_spelling(reader, token, out, false);
    if (token.flags & TOKEN_PASTE_LEFT)
      out = static_cast<unsigned char *>(std::memcpy(out, " ##", 3)) + 3;
  }
  *out = '\0';
  return buffer;
}

// Null when the lookup yields no macro; otherwise the text lies in the reader's shared buffer and
// must not be freed by the caller.
const unsigned char *cpp_macro_definition(cpp_preprocessor *reader, cpp_identifier_node *node) {
  if (cpp_node_get_kind(node) != NK_USER_MACRO)
    cpp_report_error(reader, CPP_DL_ICE, "cpp_macro_definition of a non-macro");
  const cpp_macro_record *macro = get_deferred_or_lazy_macro(reader, node, 0);
  return macro ? cpp_macro_record_text(reader, node, macro) : nullptr;
}
