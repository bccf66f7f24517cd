// The macro-expanded token stream: the chain of contexts that replays
// macro bodies, argument gathering and pre-expansion, substitution with the
// padding that keeps the printed text's spacing, stringifying, pasting and
// recursion blocking.
#include "libpreproc/lex-internal.h"
#include "libpreproc/macro-internal.h"

#include "portability/alloc-or-die.h"
#include "wox-assert.h"

#include <cstdlib>
#include <cstring>

namespace {

struct macro_argument {
  std::vector<const cpp_token *> tokens; // without the end marker
  std::vector<const cpp_token *> expanded;
  const cpp_token *stringified = nullptr;
  bool omitted = false;
  bool expanded_done = false;
};

cpp_token_context *current_context(cpp_preprocessor *reader) {
  if (!reader->context) {
    reader->base_context = new cpp_token_context;
    reader->context = reader->base_context;
  }
  return reader->context;
}

bool in_macro_context(cpp_preprocessor *reader) {
  return current_context(reader)->prev != nullptr;
}

cpp_token_context *push_context(cpp_preprocessor *reader, cpp_identifier_node *macro,
                                unsigned kind) {
  cpp_token_context *top = current_context(reader);
  auto *context = new cpp_token_context;
  context->prev = top;
  context->base = top->base ? top->base : top;
  top->next = context;
  context->macro = macro;
  context->kind = kind;
  reader->context = context;
  return context;
}

void push_token_context(cpp_preprocessor *reader, cpp_identifier_node *macro,
                        const cpp_token *first, std::size_t count) {
  cpp_token_context *context = push_context(reader, macro, CONTEXT_TOKENS);
  context->first_token = first;
  context->last_token = first + count;
}

cpp_token_context *arena_of(cpp_token_context *context) {
  return context->base ? context->base : context;
}

cpp_token *make_token(cpp_token_context *context, const cpp_token &model) {
  context = arena_of(context);
  context->made.push_back(model);
  return &context->made.back();
}

// A padding pushed in a context of its own.
void push_padding(cpp_preprocessor *reader, const cpp_token *source) {
  cpp_token_context *context = push_context(reader, nullptr, CONTEXT_TOKENS);
  cpp_token padding{};
  padding.type = CPP_PADDING;
  padding.loc = source ? source->loc : 0;
  padding.val.padding_source = const_cast<cpp_token *>(source);
  cpp_token *token = make_token(context, padding);
  context->first_token = token;
  context->last_token = token + 1;
}

const cpp_token *padding_token(cpp_preprocessor *reader, const cpp_token *source) {
  cpp_token *token = _cpp_next_temporary_token(reader);
  token->type = CPP_PADDING;
  token->flags = 0;
  token->loc = source->loc;
  token->val.padding_source = const_cast<cpp_token *>(source);
  return token;
}

bool context_exhausted(const cpp_token_context *context) {
  if (context->kind == CONTEXT_TOKENS)
    return context->first_token == context->last_token;
  return context->cursor == context->pointers.size();
}

const cpp_token *context_next(cpp_token_context *context) {
  if (context->kind == CONTEXT_TOKENS)
    return context->first_token++;
  return context->pointers[context->cursor++];
}

void backup_one(cpp_preprocessor *reader) {
  cpp_token_context *context = current_context(reader);
  if (!context->prev)
    backup_lexer_tokens(reader, 1);
  else if (context->kind == CONTEXT_TOKENS)
    context->first_token--;
  else
    context->cursor--;
}

const cpp_token *next_expanded(cpp_preprocessor *reader) {
  return cpp_next_token_with_location(reader, nullptr);
}

// Pastes LEFT and RIGHT by lexing their joined spellings; the result, or
// null when they do not make exactly one token.
const cpp_token *lex_pasted(cpp_preprocessor *reader, const cpp_token &left,
                            const cpp_token &right, location_t location) {
  const std::size_t bound =
      cpp_token_spelling_bound(left) + cpp_token_spelling_bound(right) + 2;
  auto *text = static_cast<unsigned char *>(malloc_or_die(bound + 16));
  unsigned char *end = cpp_write_token_spelling(reader, left, text, false);
  if (left.type == CPP_DIV && right.type != CPP_EQ)
    *end++ = ' ';
  if (right.type != CPP_PADDING)
    end = cpp_write_token_spelling(reader, right, end, false);
  return _cpp_lex_single_token(reader, text, std::size_t(end - text), location);
}

} // namespace

const cpp_token *_cpp_lex_single_token(cpp_preprocessor *reader, unsigned char *text,
                                       std::size_t length, location_t location) {
  std::memset(text + length, '\n', 16);
  cpp_input_buffer *buffer = cpp_push_input_buffer(reader, text, length, true);
  buffer->to_free = text;
  cpp_clean_next_line(reader);
  cpp_lexer_state saved = reader->state;
  const location_t saved_forced = reader->forced_location;
  reader->state.directive_mode = 1;
  reader->state.keep_comments = false;
  reader->forced_location = location;
  reader->token_keep_count++;
  cpp_token *slot = _cpp_next_temporary_token(reader);
  reader->next_token_slot--;
  cpp_token *token = _cpp_scan_token(reader);
  wox_assert(token == slot);
  const bool whole = buffer->cursor == text + length;
  reader->token_keep_count--;
  reader->forced_location = saved_forced;
  reader->state = saved;
  _cpp_pop_input_buffer(reader);
  return whole ? token : nullptr;
}

void _cpp_push_single_token(cpp_preprocessor *reader, const cpp_token &token) {
  cpp_token_context *own = push_context(reader, nullptr, CONTEXT_TOKENS);
  cpp_token *copy = make_token(own, token);
  own->first_token = copy;
  own->last_token = copy + 1;
}

// The spelling of TOKEN as it appears in a diagnostic.
static const char *spelling_for_message(cpp_preprocessor *reader, const cpp_token &token) {
  return reinterpret_cast<const char *>(cpp_token_text(reader, token));
}

bool paste_two_tokens(cpp_preprocessor *reader, location_t location, cpp_token *left,
                      const cpp_token *right) {
  const cpp_token *pasted = lex_pasted(reader, *left, *right, location);
  if (pasted) {
    const std::uint16_t kept = left->flags & (TOKEN_PREV_WHITE | TOKEN_PREV_FALLTHROUGH);
    *left = *pasted;
    left->flags = std::uint16_t((pasted->flags & ~(TOKEN_PREV_WHITE | TOKEN_PREV_FALLTHROUGH |
                                                   TOKEN_BOL | TOKEN_PASTE_LEFT)) |
                                kept);
    return true;
  }
  left->flags &= ~TOKEN_PASTE_LEFT;
  if (reader->opts.language != lang_asm) {
    const std::string left_text = spelling_for_message(reader, *left);
    const std::string right_text = spelling_for_message(reader, *right);
    cpp_report_error_at(reader, CPP_DL_ERROR, location,
                        "pasting %<%.*s%> and %<%.*s%> does not give a valid preprocessing token",
                        int(left_text.size()), left_text.c_str(), int(right_text.size()),
                        right_text.c_str());
  }
  return false;
}

namespace {

// Pastes LEFT with the following tokens of the current context while the
// right operand asks for another paste; the result gets a context of its
// own.
void paste_all_tokens(cpp_preprocessor *reader, const cpp_token *left) {
  cpp_token_context *context = current_context(reader);
  const location_t location = reader->invocation_location;
  cpp_token result = *left;
  const cpp_token *right;
  do {
    if (context_exhausted(context))
      break;
    right = context_next(context);
    wox_assert(right->type != CPP_PADDING || !(right->flags & TOKEN_PASTE_LEFT));
    if (!paste_two_tokens(reader, location, &result, right)) {
      backup_one(reader);
      break;
    }
  } while (right->flags & TOKEN_PASTE_LEFT);
  result.flags &= ~TOKEN_PASTE_LEFT;
  _cpp_push_single_token(reader, result);
}

bool literal_kind_p(cpp_token_kind kind) {
  return (kind >= CPP_CHAR && kind <= CPP_UTF8CHAR) || (kind >= CPP_STRING && kind <= CPP_UTF8STRING) ||
         (kind >= CPP_CHAR_USERDEF && kind <= CPP_UTF8STRING_USERDEF);
}

} // namespace

// The string of TOKENS, held by CONTEXT.
const cpp_token *stringify_argument(cpp_preprocessor *reader, cpp_token_context *context,
                                    const cpp_token *const *tokens, std::size_t count) {
  std::string text = "\"";
  const cpp_token *source = nullptr;
  bool first = true;
  unsigned backslashes = 0;
  std::vector<unsigned char> spelling;
  for (std::size_t i = 0; i < count; i++) {
    const cpp_token *token = tokens[i];
    if (token->type == CPP_PADDING) {
      if (!source || (!(source->flags & TOKEN_PREV_WHITE) && !token->val.padding_source))
        source = token->val.padding_source;
      continue;
    }
    if (!first && ((source ? source : token)->flags & TOKEN_PREV_WHITE))
      text += ' ';
    source = nullptr;
    first = false;
    spelling.resize(cpp_token_spelling_bound(*token));
    unsigned char *end = cpp_write_token_spelling(reader, *token, spelling.data(), true);
    if (literal_kind_p(token->type)) {
      for (const unsigned char *p = spelling.data(); p < end; p++) {
        if (*p == '\n') {
          text += "\\n";
          continue;
        }
        if (*p == '"' || *p == '\\')
          text += '\\';
        text += char(*p);
      }
    } else {
      text.append(reinterpret_cast<const char *>(spelling.data()), std::size_t(end - spelling.data()));
    }
    if (token->type == CPP_OTHER && token->val.str.len == 1 && token->val.str.text[0] == '\\')
      backslashes++;
    else
      backslashes = 0;
  }
  if (backslashes & 1) {
    cpp_report_warning(reader, CPP_W_NONE, "invalid string literal, ignoring final %<\\%>");
    text.pop_back();
  }
  text += '"';
  cpp_token_context *arena = arena_of(context);
  arena->texts.push_back(std::move(text));
  const std::string &kept = arena->texts.back();
  cpp_token model{};
  model.type = CPP_STRING;
  model.val.str.len = std::uint32_t(kept.size());
  model.val.str.text = reinterpret_cast<const unsigned char *>(kept.data());
  return make_token(context, model);
}

namespace {

bool check_argument_count(cpp_preprocessor *reader, cpp_identifier_node *node,
                          const cpp_macro_record *macro, unsigned given) {
  const unsigned wanted = macro->parameter_count;
  if (given == wanted)
    return true;
  const bool variadic = macro->flags & MACRO_VARIADIC;
  if (given + 1 == wanted && variadic) {
    if (reader->opts.pedantic && !(macro->flags & MACRO_SYSTEM_HEADER) && !reader->opts.va_opt) {
      if (reader->opts.cplusplus)
        cpp_report_pedwarning(reader, CPP_W_CXX20_EXTENSIONS,
                              "ISO C++11 requires at least one argument for the %<...%> in a "
                              "variadic macro");
      else
        cpp_report_pedwarning(reader, CPP_W_PEDANTIC,
                              "ISO C99 requires at least one argument for the %<...%> in a "
                              "variadic macro");
    }
    return true;
  }
  if (given < wanted)
    cpp_report_error(reader, CPP_DL_ERROR, "macro %qs requires %u arguments, but only %u given",
                     cpp_node_name(node), wanted, given);
  else
    cpp_report_error(reader, CPP_DL_ERROR, "macro %qs passed %u arguments, but takes just %u",
                     cpp_node_name(node), given, wanted);
  if (macro->line > 2)
    cpp_report_error_at(reader, CPP_DL_NOTE, macro->line, "macro %qs defined here",
                        cpp_node_name(node));
  return false;
}

// Reads the arguments after the '('; false when the list is unterminated or
// the count is wrong.
bool gather_arguments(cpp_preprocessor *reader, cpp_identifier_node *node,
                      const cpp_macro_record *macro, std::vector<macro_argument> &args) {
  const unsigned parameters = macro->parameter_count;
  const bool variadic = macro->flags & MACRO_VARIADIC;
  args.assign(parameters ? parameters : 1, macro_argument{});
  unsigned given = 0;
  const cpp_token *token;
  for (;;) {
    macro_argument &arg = args[given < args.size() ? given : args.size() - 1];
    arg.tokens.clear();
    given++;
    unsigned depth = 0;
    for (;;) {
      token = next_expanded(reader);
      if (token->type == CPP_PADDING) {
        if (arg.tokens.empty())
          continue;
      } else if (token->type == CPP_OPEN_PAREN) {
        depth++;
      } else if (token->type == CPP_CLOSE_PAREN) {
        if (depth-- == 0)
          break;
      } else if (token->type == CPP_COMMA) {
        if (depth == 0 && !(variadic && given == parameters))
          break;
      } else if (token->type == CPP_EOF || (token->type == CPP_HASH && (token->flags & TOKEN_BOL))) {
        break;
      }
      arg.tokens.push_back(token);
    }
    while (!arg.tokens.empty() && arg.tokens.back()->type == CPP_PADDING)
      arg.tokens.pop_back();
    if (token->type != CPP_COMMA)
      break;
  }
  if (token->type == CPP_EOF || token->type == CPP_HASH) {
    if (token == &reader->end_of_argument)
      backup_one(reader);
    cpp_report_error(reader, CPP_DL_ERROR, "unterminated argument list invoking macro %qs",
                     cpp_node_name(node));
    return false;
  }
  if (given == 1 && parameters == 0 && args[0].tokens.empty())
    given = 0;
  if (!check_argument_count(reader, node, macro, given))
    return false;
  if (variadic && (given < parameters || (given == 1 && args[0].tokens.empty() &&
                                          parameters == 1 && !reader->opts.strict_iso)))
    args[parameters - 1].omitted = true;
  return true;
}

// Expands ARG's tokens in a context of their own, ended by the reader's
// end-of-argument token.
void expand_argument(cpp_preprocessor *reader, macro_argument &arg) {
  if (arg.expanded_done)
    return;
  arg.expanded_done = true;
  expansion_nesting_scope nested(reader);
  const bool saved_traditional = reader->opts.warn_traditional;
  const bool saved_ignore = reader->ignore_pragma_operator;
  reader->opts.warn_traditional = false;
  reader->ignore_pragma_operator = true;
  cpp_token_context *context = push_context(reader, nullptr, CONTEXT_TOKEN_POINTERS);
  context->pointers = arg.tokens;
  context->pointers.push_back(&reader->end_of_argument);
  for (;;) {
    const cpp_token *token = next_expanded(reader);
    if (token->type == CPP_EOF)
      break;
    arg.expanded.push_back(token);
  }
  _cpp_pop_context(reader);
  reader->opts.warn_traditional = saved_traditional;
  reader->ignore_pragma_operator = saved_ignore;
}

// A copy of TOKEN in CONTEXT with the paste-left flag set or cleared.
const cpp_token *with_paste_left(cpp_token_context *context, const cpp_token *token, bool paste) {
  if (bool(token->flags & TOKEN_PASTE_LEFT) == paste)
    return token;
  cpp_token *copy = make_token(context, *token);
  copy->flags = std::uint16_t(paste ? copy->flags | TOKEN_PASTE_LEFT : copy->flags & ~TOKEN_PASTE_LEFT);
  return copy;
}

// Substitutes the arguments into MACRO's body and pushes the result.
void replace_arguments(cpp_preprocessor *reader, cpp_identifier_node *node,
                       const cpp_macro_record *macro, std::vector<macro_argument> &args) {
  const bool in_directive = reader->state.directive_mode != 0;
  cpp_token_context *context = push_context(reader, node, CONTEXT_TOKEN_POINTERS);
  std::vector<const cpp_token *> &out = context->pointers;
  const std::uint32_t count = macro->count;
  auto padding = [&](const cpp_token *source) {
    cpp_token model{};
    model.type = CPP_PADDING;
    model.loc = source ? source->loc : 0;
    model.val.padding_source = const_cast<cpp_token *>(source);
    return make_token(context, model);
  };
  const cpp_token *body = macro->tokens;
  // The open __VA_OPT__ group: its parenthesis depth (0 when none is open)
  // and where its output starts.
  unsigned group_depth = 0;
  std::size_t group_start = 0;
  bool group_stringified = false;
  for (std::uint32_t i = 0; i < count; i++) {
    const cpp_token *src = &body[i];
    if (src->type == CPP_PASTE)
      break; // the saved '##' tokens come last
    if ((macro->flags & MACRO_VARIADIC) && src->type == CPP_NAME &&
        src->val.ident.node == reader->node_va_opt && !group_depth) {
      if (i > 0 && !(body[i - 1].flags & TOKEN_PASTE_LEFT))
        out.push_back(padding(src));
      group_start = out.size();
      group_stringified = src->flags & TOKEN_STRINGIFY_ARG;
      macro_argument &variable = args[macro->parameter_count - 1];
      bool present = false;
      if (!variable.omitted) {
        expand_argument(reader, variable);
        for (const cpp_token *token : variable.expanded)
          present |= token->type != CPP_PADDING;
      }
      i++; // the '('
      group_depth = 1;
      if (present)
        continue;
      // Skip the group to its closing parenthesis.
      while (i + 1 < count && group_depth) {
        const cpp_token_kind kind = body[++i].type;
        group_depth += kind == CPP_OPEN_PAREN;
        group_depth -= kind == CPP_CLOSE_PAREN;
      }
      group_depth = 1;
      src = &body[i];
    }
    if (group_depth && src->type == CPP_OPEN_PAREN)
      group_depth++;
    if (group_depth && src->type == CPP_CLOSE_PAREN && --group_depth == 0) {
      if (group_stringified) {
        // #__VA_OPT__(...) gives the group's tokens as one string.
        const cpp_token *string = stringify_argument(reader, context, out.data() + group_start,
                                                     out.size() - group_start);
        out.resize(group_start);
        out.push_back(with_paste_left(context, string, src->flags & TOKEN_PASTE_LEFT));
        continue;
      }
      // An empty group leaves nothing for the token before it to paste to.
      if (out.size() == group_start && group_start > 0 && (out.back()->flags & TOKEN_PASTE_LEFT))
        out.back() = with_paste_left(context, out.back(), false);
      if (src->flags & TOKEN_PASTE_LEFT) {
        while (out.size() > group_start && out.back() == &reader->avoid_paste)
          out.pop_back();
        if (!out.empty() && out.back()->type != CPP_PADDING)
          out.back() = with_paste_left(context, out.back(), true);
      } else {
        out.push_back(&reader->avoid_paste);
      }
      continue;
    }
    if (src->type != CPP_MACRO_ARG) {
      out.push_back(src);
      continue;
    }
    macro_argument &arg = args[src->val.param.index - 1];
    const bool paste_left = src->flags & TOKEN_PASTE_LEFT;
    const bool after_paste = i > 0 && (body[i - 1].flags & TOKEN_PASTE_LEFT);
    std::vector<const cpp_token *> stringified;
    const std::vector<const cpp_token *> *from;
    if (src->flags & TOKEN_STRINGIFY_ARG) {
      if (!arg.stringified)
        arg.stringified = stringify_argument(reader, context, arg.tokens.data(), arg.tokens.size());
      stringified.push_back(arg.stringified);
      from = &stringified;
    } else if (paste_left) {
      from = &arg.tokens;
    } else if (after_paste) {
      from = &arg.tokens;
      if (!out.empty()) {
        const bool last_parameter = src->val.param.index == macro->parameter_count;
        if (out.back()->type == CPP_COMMA && (macro->flags & MACRO_VARIADIC) && last_parameter) {
          if (arg.omitted)
            out.pop_back();
          else
            out.back() = with_paste_left(context, out.back(), false);
        } else if (arg.tokens.empty()) {
          out.back() = with_paste_left(context, out.back(), paste_left);
        }
      }
    } else {
      expand_argument(reader, arg);
      from = &arg.expanded;
    }
    if (!(in_directive) && i > 0 && !after_paste)
      out.push_back(padding(src));
    const std::size_t start = out.size();
    out.insert(out.end(), from->begin(), from->end());
    if (paste_left && out.size() > start)
      out.back() = with_paste_left(context, out.back(), true);
    if (!in_directive && !paste_left)
      out.push_back(&reader->avoid_paste);
  }
  num_macro_tokens_counter += out.size();
}

} // namespace

namespace {

// 0: NODE stays a plain name; 1: its expansion was pushed.
int begin_macro_expansion(cpp_preprocessor *reader, cpp_identifier_node *node,
                          const cpp_token *name) {
  reader->guard.valid = false;
  reader->state.header_name_wanted = false;
  reader->about_to_expand = true;
  if (cpp_node_get_kind(node) == NK_BUILTIN_MACRO) {
    const int result = cpp_builtin_macro_expand(reader, node, name, reader->invocation_location);
    reader->about_to_expand = false;
    return result;
  }
  cpp_macro_record *macro = node->value.macro;
  if (macro->flags & MACRO_FUNCTION_LIKE) {
    cpp_lexer_state &state = reader->state;
    state.gathering_args = 1;
    state.expansion_blocked++;
    reader->token_keep_count++;
    const cpp_token *held = nullptr;
    const cpp_token *token;
    for (;;) {
      token = next_expanded(reader);
      if (token->type != CPP_PADDING)
        break;
      if (!held || !held->val.padding_source ||
          (!(held->val.padding_source->flags & TOKEN_PREV_WHITE) && !token->val.padding_source))
        held = token;
    }
    std::vector<macro_argument> args;
    bool have_args = false;
    if (token->type == CPP_OPEN_PAREN) {
      state.gathering_args = 2;
      have_args = gather_arguments(reader, node, macro, args);
    } else {
      if (token->type != CPP_EOF || token == &reader->end_of_argument)
        backup_one(reader);
      if (held)
        push_padding(reader, held->val.padding_source);
    }
    state.gathering_args = 0;
    reader->token_keep_count--;
    state.expansion_blocked--;
    if (!have_args) {
      if (token->type != CPP_OPEN_PAREN && reader->opts.warn_traditional &&
          !(macro->flags & MACRO_SYSTEM_HEADER))
        cpp_report_warning(reader, CPP_W_TRADITIONAL,
                           "function-like macro %qs must be used with arguments in traditional C",
                           cpp_node_name(node));
      reader->about_to_expand = false;
      return 0;
    }
    if (macro->parameter_count)
      replace_arguments(reader, node, macro, args);
  }
  node->bits |= NODE_DISABLED;
  if (!(node->bits & NODE_USED))
    _cpp_notify_macro_use(reader, node, name->loc);
  else if (reader->hooks.on_macro_used)
    reader->hooks.on_macro_used(reader, name->loc, node);
  macro->flags |= MACRO_USED;
  if (!macro->parameter_count) {
    std::uint32_t count = macro->count;
    while (count && macro->tokens[count - 1].type == CPP_PASTE)
      count--;
    push_token_context(reader, node, macro->tokens, count);
    num_macro_tokens_counter += count;
  }
  reader->about_to_expand = false;
  return 1;
}

} // namespace

void _cpp_enter_text_context(cpp_preprocessor *reader, cpp_identifier_node *node,
                             const unsigned char *text, std::size_t length) {
  cpp_token_context *context = push_context(reader, node, CONTEXT_TOKENS);
  context->text_cursor = text;
  context->text_limit = text + length;
  if (node)
    node->bits |= NODE_DISABLED;
}

bool _cpp_expansion_nesting_allows(cpp_preprocessor *reader, const cpp_token *name) {
  if (!reader->expansion_nesting && !in_macro_context(reader))
    reader->nesting_reported = false;
  if (reader->expansion_nesting < max_expansion_nesting)
    return true;
  if (!reader->nesting_reported)
    cpp_report_error_at(reader, CPP_DL_ERROR, name->loc, "macro expansion nested too deeply");
  reader->nesting_reported = true;
  return false;
}

void _cpp_pop_context(cpp_preprocessor *reader) {
  cpp_token_context *context = reader->context;
  wox_assert(context && context->prev);
  if (context->macro && context->macro != context->prev->macro)
    context->macro->bits &= ~NODE_DISABLED;
  _cpp_release_buffers(reader, context->owned_block);
  reader->context = context->prev;
  reader->context->next = nullptr;
  delete context;
}

void _cpp_destroy_contexts(cpp_preprocessor *reader) {
  if (!reader->context)
    return;
  while (reader->context->prev)
    _cpp_pop_context(reader);
  delete reader->base_context;
  reader->base_context = reader->context = nullptr;
}

void _cpp_backup_tokens(cpp_preprocessor *reader, unsigned count) {
  if (!in_macro_context(reader)) {
    backup_lexer_tokens(reader, count);
    return;
  }
  wox_assert(count == 1);
  backup_one(reader);
}

const cpp_token *cpp_next_token_with_location(cpp_preprocessor *reader, location_t *location) {
  const bool saved_about = reader->about_to_expand;
  const cpp_token *result;
  location_t own_location = 0;
  for (;;) {
    cpp_token_context *context = current_context(reader);
    const bool in_directive = reader->state.directive_mode != 0;
    if (!context->prev) {
      result = _cpp_lex_token(reader);
      own_location = result->loc;
      if ((result->flags & TOKEN_BOL) && !reader->token_keep_count &&
          !reader->state.gathering_args) {
        context->made.clear();
        context->texts.clear();
      }
    } else if (!context_exhausted(context)) {
      result = context_next(context);
      own_location = result->loc;
      if (result->flags & TOKEN_PASTE_LEFT) {
        paste_all_tokens(reader, result);
        if (in_directive)
          continue;
        result = padding_token(reader, result);
        break;
      }
    } else {
      if (context->macro)
        num_expanded_macros_counter++;
      _cpp_pop_context(reader);
      if (in_directive)
        continue;
      result = &reader->avoid_paste;
      break;
    }
    if (in_directive && result->type == CPP_COMMENT)
      continue;
    if (result->type != CPP_NAME)
      break;
    cpp_identifier_node *node = result->val.ident.node;
    if (!cpp_node_is_macro(node) || (result->flags & TOKEN_NO_EXPAND))
      break;
    if (cpp_node_get_kind(node) == NK_USER_MACRO && !(node->bits & NODE_USED) &&
        !get_deferred_or_lazy_macro(reader, node, result->loc))
      break;
    if (cpp_node_get_kind(node) == NK_USER_MACRO && !node->value.macro)
      break;
    if (node->bits & NODE_DISABLED) {
      cpp_token *copy = _cpp_next_temporary_token(reader);
      *copy = *result;
      copy->flags |= TOKEN_NO_EXPAND;
      result = copy;
      break;
    }
    if (!reader->about_to_expand && !in_macro_context(reader)) {
      reader->invocation_location = result->loc;
      reader->top_most_macro = node;
    }
    if (reader->state.expansion_blocked)
      break;
    if (!_cpp_expansion_nesting_allows(reader, result)) {
      cpp_token *copy = _cpp_next_temporary_token(reader);
      *copy = *result;
      copy->flags |= TOKEN_NO_EXPAND;
      result = copy;
      break;
    }
    if (begin_macro_expansion(reader, node, result)) {
      if (reader->state.directive_mode)
        continue;
      result = padding_token(reader, result);
      break;
    }
    break;
  }
  if (location)
    *location = in_macro_context(reader) ? reader->invocation_location : own_location;
  reader->about_to_expand = saved_about;
  return result;
}

const cpp_token *cpp_next_token(cpp_preprocessor *reader) {
  return cpp_next_token_with_location(reader, nullptr);
}

const cpp_token *cpp_next_token_no_padding(cpp_preprocessor *reader) {
  for (;;) {
    const cpp_token *token = cpp_next_token(reader);
    if (token->type != CPP_PADDING)
      return token;
  }
}

bool _cpp_direct_context_tokens(cpp_preprocessor *reader, const cpp_token **first,
                                std::size_t *count) {
  const cpp_token_context *context = reader->context;
  if (!context || context->kind != CONTEXT_TOKENS)
    return false;
  *first = context->first_token;
  *count = std::size_t(context->last_token - context->first_token);
  return true;
}

bool check_macro_argument_count(cpp_preprocessor *reader, cpp_identifier_node *node,
                                const cpp_macro_record *macro, unsigned given) {
  return check_argument_count(reader, node, macro, given);
}
