// The _Pragma operator: its string becomes a pragma line of its own, read
// from a buffer pushed over the current one while the waiting macro
// contexts are set aside. A deferred pragma's tokens are handed on in a
// context at the operator's place.
#include "libpreproc/pragma-internal.h"

#include "portability/alloc-or-die.h"

#include <cstring>
#include <vector>

namespace {

bool string_kind_p(cpp_token_kind kind) {
  return kind == CPP_STRING || kind == CPP_WSTRING || kind == CPP_STRING16 ||
         kind == CPP_STRING32 || kind == CPP_UTF8STRING;
}

// The literal's text between its quotes with \\ and \" undone, in a heap
// block with the newline and spare bytes a buffer needs; its length.
unsigned char *destringize(const cpp_counted_string &literal, std::size_t *length) {
  const unsigned char *p = literal.text;
  const unsigned char *end = literal.text + literal.len - 1; // the closing quote
  while (p < end && *p != '"')
    p++;
  p++;
  auto *text = static_cast<unsigned char *>(malloc_or_die(std::size_t(end - p) + 17));
  unsigned char *out = text;
  for (; p < end; p++) {
    if (*p == '\\' && p + 1 < end && (p[1] == '\\' || p[1] == '"'))
      p++;
    *out++ = *p;
  }
  *length = std::size_t(out - text);
  std::memset(out, '\n', 17);
  return text;
}

// Runs the pragma line TEXT (taken over) for the operator expanded at
// LOCATION; the tokens to deliver in its place.
std::vector<cpp_token> run_pragma_operator_text(cpp_preprocessor *reader, unsigned char *text,
                                                std::size_t length, const cpp_token &string,
                                                location_t location) {
  cpp_lexer_state &state = reader->state;
  // The slots after the current token are lent to the pragma's line; the
  // keep count stops the line's end from handing out the earlier ones,
  // which the waiting contexts may still point to.
  reader->token_keep_count++;
  cpp_token_context *saved_context = _cpp_install_empty_context(reader);
  cpp_token *const saved_slot = reader->next_token_slot;
  cpp_token_run *const saved_run = reader->current_run;
  const directive_table *const saved_directive = reader->directive;
  const location_t saved_override = reader->diagnostic_override_location;

  cpp_input_buffer *below = reader->buffer;
  cpp_input_buffer *buffer = cpp_push_input_buffer(reader, text, length, true);
  buffer->to_free = text;
  buffer->flags |= BUFFER_OWNER_POPS;
  if (below) {
    buffer->file = below->file;
    buffer->system_header_kind = below->system_header_kind;
  }
  start_directive(reader);
  reader->diagnostic_override_location = location;
  cpp_clean_next_line(reader);
  reader->directive = &directive_rows[D_PRAGMA];
  handle_pragma_directive(reader);
  const bool deferred = reader->directive_token.type == CPP_PRAGMA;
  if (deferred)
    reader->directive_token.flags |= TOKEN_PRAGMA_OP;
  finish_directive(reader, true);
  reader->directive = saved_directive;

  std::vector<cpp_token> tokens;
  if (deferred) {
    tokens.reserve(50);
    tokens.push_back(reader->directive_token);
    for (;;) {
      const cpp_token *token = cpp_next_token(reader);
      // Paddings may point at tokens that do not outlive the line.
      if (token->type == CPP_PADDING)
        continue;
      if (token->type == CPP_EOF) {
        // A macro call in the line swallowed its end: the pragma still
        // ends before what follows the operator.
        cpp_token end{};
        end.type = CPP_PRAGMA_EOL;
        tokens.push_back(end);
        break;
      }
      tokens.push_back(*token);
      if (token->type == CPP_PRAGMA_EOL)
        break;
    }
    if (state.in_pragma_line) {
      state.in_pragma_line = false;
      if (!state.pragma_expands)
        state.expansion_blocked--;
    }
    for (cpp_token &token : tokens) {
      token.loc = location;
      token.flags |= TOKEN_NO_EXPAND;
    }
  } else {
    tokens.push_back(reader->avoid_paste);
    if (reader->hooks.on_line_start)
      reader->hooks.on_line_start(reader, &string, 0);
  }

  buffer->file = nullptr;
  if (below)
    below->system_header_kind = buffer->system_header_kind;
  _cpp_pop_input_buffer(reader);
  reader->diagnostic_override_location = saved_override;
  _cpp_reinstate_context(reader, saved_context);
  reader->next_token_slot = saved_slot;
  reader->current_run = saved_run;
  reader->token_keep_count--;
  return tokens;
}

} // namespace

const cpp_token *read_pragma_operator_string(cpp_preprocessor *reader) {
  auto next = [reader] {
    const cpp_token *token;
    do
      token = cpp_next_token(reader);
    while (token->type == CPP_PADDING);
    if (token->type == CPP_EOF)
      _cpp_backup_tokens(reader, 1);
    return token;
  };
  if (next()->type != CPP_OPEN_PAREN)
    return nullptr;
  const cpp_token *string = next();
  if (!string_kind_p(string->type) || next()->type != CPP_CLOSE_PAREN)
    return nullptr;
  return string;
}

bool _cpp_do_pragma_operator(cpp_preprocessor *reader, location_t location) {
  reader->token_keep_count++;
  const cpp_token *string = read_pragma_operator_string(reader);
  reader->token_keep_count--;
  reader->directive_token.type = CPP_PADDING;
  if (!string) {
    cpp_report_error(reader, CPP_DL_ERROR, "%<_Pragma%> takes a parenthesized string literal");
    return false;
  }
  const cpp_token literal = *string;
  std::size_t length;
  unsigned char *text = destringize(literal.val.str, &length);
  const std::vector<cpp_token> tokens =
      run_pragma_operator_text(reader, text, length, literal, location);
  _cpp_push_token_copies(reader, tokens.data(), tokens.size());
  return true;
}
