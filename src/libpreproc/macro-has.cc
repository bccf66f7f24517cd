// The has-operators: __has_include and __has_include_next answer from the
// include search; the attribute, builtin and feature operators from the
// client's callbacks, which read their own operands. Any callback may be
// missing: the operator then consumes its parenthesised operand and
// answers 0.
#include "libpreproc/files-internal.h"
#include "libpreproc/macro-internal.h"

#include "portability/alloc-or-die.h"

#include <cstdlib>
#include <cstring>

namespace {

// A heap copy of TOKEN's text without its first and last character.
char *text_between_delimiters(const cpp_token *token) {
  // The length counts both delimiters, so "a.h" with its quotes is 5 long and 3 characters are
  // copied. A token shorter than 2 would make the subtraction wrap. The caller frees the copy.
  const std::size_t length = token->val.str.len - 2;
  auto *name = static_cast<char *>(malloc_or_die(length + 1));
  std::memcpy(name, token->val.str.text + 1, length);
  name[length] = '\0';
  return name;
}

// FLAG goes to the callback untouched, and its meaning depends on the hook. A callback reads the
// operand itself, so skipping after it as well would eat tokens beyond the operand.
unsigned answer_or_skip(cpp_preprocessor *reader, int (*callback)(cpp_preprocessor *, bool),
                        bool flag) {
  if (callback)
    return unsigned(callback(reader, flag));
  _cpp_skip_parenthesised_operand(reader);
  return 0;
}

unsigned has_include_value(cpp_preprocessor *reader, cpp_identifier_node *node, bool next) {
  const char *operator_name = cpp_node_name(node);
  bool had_paren = false;
  bool angled = false;
  unsigned result = 0;
  if (char *name = parse_has_operand(reader, operator_name, &had_paren, &angled, nullptr)) {
    // In a part that is not evaluated, the operand is still parsed so that its tokens are
    // consumed, but no search is made and the value stays 0.
    if (!reader->expr.skip_evaluation)
      result = _cpp_header_exists(reader, name, angled, next ? INCLUDE_NEXT : INCLUDE_PLAIN);
    std::free(name);
  }
  // parse_has_operand leaves the ')' unread. The test of had_paren comes first so that nothing
  // more is consumed when no '(' was seen.
  if (had_paren && _cpp_next_operand_token(reader, nullptr)->type != CPP_CLOSE_PAREN)
    cpp_report_error(reader, CPP_DL_ERROR, "missing %<)%> after %qs operand", operator_name);
  return result;
}

} // namespace

// Since the end is put back, a repeated call meets it again: a caller that loops must stop on
// CPP_EOF itself.
const cpp_token *_cpp_next_operand_token(cpp_preprocessor *reader, location_t *location) {
  for (;;) {
    const cpp_token *token = directive_token(reader, location);
    if (token->type == CPP_PADDING)
      continue;
    // The end of an argument being pre-expanded is also a CPP_EOF: its
    // reader must see it.
    if (token->type == CPP_EOF)
      _cpp_backup_tokens(reader, 1);
    return token;
  }
}

void _cpp_skip_to_close_paren(cpp_preprocessor *reader) {
  // Depth starts at 1 for the '(' already read. For "a (b) c) d" it goes 2, 1, 0, and d is the
  // next token left to read.
  for (unsigned depth = 1; depth;) {
    const cpp_token *token = _cpp_next_operand_token(reader, nullptr);
    if (token->type == CPP_EOF)
      return;
    if (token->type == CPP_OPEN_PAREN)
      depth++;
    else if (token->type == CPP_CLOSE_PAREN)
      depth--;
  }
}

// Any other token is put back, so an operator without an operand consumes nothing. CPP_EOF is
// excepted because _cpp_next_operand_token has already backed it up.
void _cpp_skip_parenthesised_operand(cpp_preprocessor *reader) {
  const cpp_token *token = _cpp_next_operand_token(reader, nullptr);
  if (token->type == CPP_OPEN_PAREN)
    _cpp_skip_to_close_paren(reader);
  else if (token->type != CPP_EOF)
    _cpp_backup_tokens(reader, 1);
}

// The caller owns the returned name and must deal with the ')'. ANGLED is set only when a name
// form was recognised.
char *parse_has_operand(cpp_preprocessor *reader, const char *name, bool *had_paren, bool *angled,
                        location_t *location) {
  if (!reader->state.directive_mode)
    cpp_report_error(reader, CPP_DL_ERROR, "%qs used outside of preprocessing directive", name);
  reader->state.header_name_wanted = true;
  location_t where = 0;
  const cpp_token *token = _cpp_next_operand_token(reader, &where);
  *had_paren = token->type == CPP_OPEN_PAREN;
  // Without a '(' the token just read is itself tried as the name: after the error, __has_include
  // "a.h" still yields a.h, with had_paren false.
  if (*had_paren)
    token = _cpp_next_operand_token(reader, &where);
  else
    cpp_report_error(reader, CPP_DL_ERROR, "missing %<(%> before %qs operand", name);
  // Cleared before any return, so that later tokens are not read as header names.
  reader->state.header_name_wanted = false;
  if (location)
    *location = where;
  // A raw string's delimiters are more than its quotes: it names no header.
  if (token->type == CPP_HEADER_NAME ||
      (token->type == CPP_STRING && token->val.str.text[0] == '"')) {
    *angled = token->type == CPP_HEADER_NAME;
    return text_between_delimiters(token);
  }
  if (token->type == CPP_LESS) {
    *angled = true;
    return gather_bracket_header_name(reader);
  }
  cpp_report_error(reader, CPP_DL_ERROR, "operator %qs requires a header-name", name);
  return nullptr;
}

unsigned _cpp_has_operator_value(cpp_preprocessor *reader, cpp_identifier_node *node) {
  const cpp_client_hooks &hooks = reader->hooks;
  // Kinds without a case of their own take the embed branch, so only has-operator nodes may be
  // passed in.
  switch (node->value.builtin) {
  case BT_HAS_ATTRIBUTE:
    return answer_or_skip(reader, hooks.has_attribute, false);
  case BT_HAS_STD_ATTRIBUTE:
    return answer_or_skip(reader, hooks.has_attribute, true);
  case BT_HAS_BUILTIN:
    if (hooks.has_builtin)
      return unsigned(hooks.has_builtin(reader));
    _cpp_skip_parenthesised_operand(reader);
    return 0;
  case BT_HAS_FEATURE:
    return answer_or_skip(reader, hooks.has_feature, true);
  case BT_HAS_EXTENSION:
    return answer_or_skip(reader, hooks.has_feature, false);
  case BT_HAS_INCLUDE:
  case BT_HAS_INCLUDE_NEXT:
    return has_include_value(reader, node, node->value.builtin == BT_HAS_INCLUDE_NEXT);
  default: // BT_HAS_EMBED
    if (reader->opts.traditional) {
      cpp_report_error(reader, CPP_DL_ERROR, "%<__has_embed%> not supported in traditional C");
      return 1;
    }
    return unsigned(has_embed_operand(reader, node));
  }
}
