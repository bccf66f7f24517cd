// Macro definitions: parsing a #define body, installing the record with
// the redefinition and keyword rules, and the text form of a definition.

#include "libpreproc/macro-internal.h"
#include "libpreproc/macro-va-opt.h"
#include "libpreproc/traditional-internal.h"

#include "portability/alloc-or-die.h"
#include "wox-assert.h"

#include <cstdlib>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

// Starts a zeroed record in a malloc'ed buffer that grows through next_slot; commit later copies
// it into the reader's pool. When unused-macro warnings are off the record is born used, so it is
// not reported even if the option is turned on afterwards.
void macro_builder::start(cpp_preprocessor *reader, unsigned kind) {
  token_capacity = 8;
  record = static_cast<cpp_macro_record *>(
      calloc_or_die(1, macro_header_size + token_capacity * sizeof(cpp_token)));
  record->line = reader->directive_line;
  record->flags = std::uint8_t(kind);
  if (reader->buffer && reader->buffer->system_header_kind)
    record->flags |= MACRO_SYSTEM_HEADER;
  if (!reader->opts.warn_unused_macros)
    record->flags |= MACRO_USED;
}

// Returns the slot at index count without counting it: the caller raises count to keep the token,
// and otherwise the next call hands out the same slot again. The buffer goes from 8 to 16 slots
// when the ninth is asked for, and growing may move it, so pointers into the record must be
// fetched again after this call.
cpp_token *macro_builder::next_slot() {
  if (record->count == token_capacity) {
    token_capacity *= 2;
    record = static_cast<cpp_macro_record *>(
        realloc_or_die(record, macro_header_size + token_capacity * sizeof(cpp_token)));
  }
  return &record->tokens[record->count];
}

// Copies the header and the first count tokens, so spare capacity and a token left in an uncounted
// slot are dropped. The buffer itself stays with the builder, whose destructor frees it whether or
// not the definition succeeded.
cpp_macro_record *macro_builder::commit(cpp_preprocessor *reader) {
  const std::size_t size = macro_header_size + std::size_t(record->count) * sizeof(cpp_token);
  auto *kept = reinterpret_cast<cpp_macro_record *>(_cpp_bump_alloc(reader, size));
  std::memcpy(kept, record, size);
  return kept;
}

macro_builder::~macro_builder() {
  std::free(record);
}

namespace {

// What a parameter's identifier meant before the definition borrowed it, for example a macro of
// the same name.
struct saved_parameter {
  cpp_identifier_node *node;
  decltype(cpp_identifier_node::value) value;
  cpp_node_kind kind;
};

// Parses one definition. While it lives, parameter names are marked NK_MACRO_ARG on their shared
// identifier nodes, which lets the body loop recognize a parameter without a search. The
// destructor undoes the marks, so each early return on an error leaves the nodes as they were.
class definition_parser {
public:
  definition_parser(cpp_preprocessor *reader) : m_reader(reader) {}
  ~definition_parser() { restore(); }
  bool parse(cpp_identifier_node *node, cpp_macro_record **result);

private:
  cpp_preprocessor *m_reader;
  std::vector<saved_parameter> m_saved;
  macro_builder m_builder;
  bool m_variadic = false;

  bool save_parameter(cpp_identifier_node *node);
  void restore();
  bool parse_parameters();
  bool parse_body(const cpp_token *first);
  void warn_stringified_parameter(const cpp_token &token);
  const cpp_token *lex() { return directive_token(m_reader, nullptr); }
};

// The mark doubles as the duplicate test: in f(a, a) the second a is already NK_MACRO_ARG. The old
// value has to be saved before arg_index overwrites it. Indexes start at 1, since the size is read
// after the push.
bool definition_parser::save_parameter(cpp_identifier_node *node) {
  if (cpp_node_get_kind(node) == NK_MACRO_ARG) {
    cpp_report_error(m_reader, CPP_DL_ERROR, "duplicate macro parameter %qs", cpp_node_name(node));
    return false;
  }
  m_saved.push_back({node, node->value, cpp_node_get_kind(node)});
  cpp_node_set_kind(node, NK_MACRO_ARG);
  node->value.arg_index = std::uint16_t(m_saved.size());
  return true;
}

// Also withdraws the permission for the variadic names that an anonymous '...' gave, so it has to
// run before any text outside this definition is lexed.
void definition_parser::restore() {
  for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
    cpp_node_set_kind(it->node, it->kind);
    it->node->value = it->value;
  }
  m_saved.clear();
  m_reader->state.variadic_names_allowed = false;
}

// Reads up to the ')' that ends the list; the '(' is already consumed. prev_name tells whether a
// name was just read and so whether a ',' may follow. Once '...' has been seen, ')' is the one
// token accepted, apart from comments that are being kept.
bool definition_parser::parse_parameters() {
  cpp_preprocessor *reader = m_reader;
  const cpp_option_block &o = reader->opts;
  bool prev_name = false;
  static const char *const messages[] = {
      "expected parameter name, found %qs", "expected %<,%> or %<)%>, found %qs",
      "expected parameter name before end of line", "expected %<)%> before end of line",
      "expected %<)%> after %<...%>"};
  for (;;) {
    const cpp_token *token = lex();
    if (token->type == CPP_COMMENT && !o.drop_comments_in_macros)
      continue;
    if (token->type == CPP_NAME && !prev_name && !m_variadic) {
      if (!save_parameter(token->val.ident.node))
        return false;
      prev_name = true;
      continue;
    }
    // An empty list is accepted, but f(a,) is not: the comma cleared prev_name and m_saved is no
    // longer empty.
    if (token->type == CPP_CLOSE_PAREN && (prev_name || m_saved.empty() || m_variadic))
      return true;
    if ((token->type == CPP_COMMA || token->type == CPP_CLOSE_PAREN) && prev_name &&
        !m_variadic) {
      prev_name = false;
      continue;
    }
    // In f(args...) the name is already saved and becomes the variadic parameter itself. In f(...)
    // there is no name, so __VA_ARGS__ is saved as the parameter and its use in the body is
    // allowed.
    if (token->type == CPP_ELLIPSIS && !m_variadic) {
      if (prev_name) {
        if (o.pedantic && o.warn_variadic_macros)
          cpp_report_pedwarning(reader, CPP_W_VARIADIC_MACROS,
                                o.cplusplus ? "ISO C++ does not permit named variadic macros"
                                            : "ISO C does not permit named variadic macros");
      } else {
        if (!save_parameter(reader->node_va_args))
          return false;
        reader->state.variadic_names_allowed = true;
        if (!o.c99 && o.pedantic && o.warn_variadic_macros)
          cpp_report_pedwarning(reader, CPP_W_VARIADIC_MACROS,
                                o.cplusplus ? "anonymous variadic macros were introduced in C++11"
                                            : "anonymous variadic macros were introduced in C99");
        else if (!o.cplusplus && o.c90_c99_compat > 0)
          cpp_report_warning(reader, CPP_W_C90_C99_COMPAT,
                             "anonymous variadic macros were introduced in C99");
      }
      m_variadic = true;
      continue;
    }
    // Picks the message from the state: f(a b) gives 1, f(a, at the end of the line gives 0 + 2,
    // and f(a at the end of the line gives 1 + 2. The end-of-line messages take no argument, hence
    // the two calls below.
    unsigned index = m_variadic ? 4 : prev_name ? 1 : 0;
    if (token->type == CPP_EOF && !m_variadic)
      index += 2;
    if (token->type == CPP_EOF)
      cpp_report_error(reader, CPP_DL_ERROR, messages[index]);
    else
      cpp_report_error(reader, CPP_DL_ERROR, messages[index], cpp_token_text(reader, *token));
    return false;
  }
}

// Traditional preprocessors replaced parameter names inside literals.
void definition_parser::warn_stringified_parameter(const cpp_token &token) {
  const bool dollars = m_reader->opts.dollars_in_identifiers;
  auto start_char = [dollars](unsigned char c) {
    return std::isalpha(c) || c == '_' || (dollars && c == '$');
  };
  // Skips the opening and closing quotes; the rest is cut into identifier-like words and each is
  // compared with the parameters by length and bytes.
  const unsigned char *p = token.val.str.text + 1;
  const unsigned char *const end = token.val.str.text + token.val.str.len - 1;
  while (p < end) {
    if (!start_char(*p)) {
      p++;
      continue;
    }
    const unsigned char *name = p;
    while (p < end && (start_char(*p) || std::isdigit(*p)))
      p++;
    const std::size_t length = std::size_t(p - name);
    for (const saved_parameter &parameter : m_saved)
      if (cpp_node_name_length(parameter.node) == length &&
          std::memcmp(cpp_node_name(parameter.node), name, length) == 0) {
        cpp_report_warning(m_reader, CPP_W_TRADITIONAL,
                           "macro argument %qs would be stringified in traditional C",
                           cpp_node_name(parameter.node));
        // One warning per literal is enough, even if it holds several parameter names.
        return;
      }
  }
}

// Lexes the body into the record up to the end of the line. FIRST is a token the caller has
// already read, or null. '#' and a single '##' do not stay as tokens: they become flags on their
// operand, so count grows more slowly than the tokens read.
bool definition_parser::parse_body(const cpp_token *first) {
  cpp_preprocessor *reader = m_reader;
  // A reference, because next_slot may replace the buffer and with it the record pointer.
  cpp_macro_record *&record = m_builder.record;
  const bool function_like = record->flags & MACRO_FUNCTION_LIKE;
  const bool in_assembler = reader->opts.language == lang_asm;
  unsigned extra = 0;
  // With a null argument the tracker keeps the groups, so this instance just checks their
  // structure.
  va_opt_tracker va_opt(reader, m_variadic, nullptr);
  bool previous_was_paste = false;
  for (;;) {
    cpp_token *token = m_builder.next_slot();
    *token = first ? *first : *lex();
    first = nullptr;
    // Turns a parameter name into an argument token that carries its 1-based index. The node is
    // kept as well, since the index alone would lose the spelling used here.
    if (token->type == CPP_NAME && cpp_node_get_kind(token->val.ident.node) == NK_MACRO_ARG) {
      cpp_identifier_node *node = token->val.ident.node;
      token->type = CPP_MACRO_ARG;
      token->val.param.index = node->value.arg_index;
      token->val.param.written_as = node;
    }
    if (reader->opts.warn_traditional && !m_saved.empty() &&
        (token->type == CPP_STRING || token->type == CPP_CHAR))
      warn_stringified_parameter(*token);
    const std::uint32_t count = record->count;
    // Fetched after next_slot, which may have moved the tokens.
    cpp_token *previous = count ? &record->tokens[count - 1] : nullptr;
    bool merged = false;
    // '#' is an operator just in function-like macros and outside assembler; elsewhere it stays an
    // ordinary token. This test comes before the end-of-line test so that a '#' ending the body is
    // reported too.
    if (function_like && previous && previous->type == CPP_HASH && !previous_was_paste &&
        !in_assembler) {
      if (token->type == CPP_MACRO_ARG || (m_variadic && is_va_opt(reader, token))) {
        const std::uint16_t hash_flags = previous->flags;
        // The operand takes the place of the '#'. Its own leading space moves to
        // TOKEN_SP_PREV_WHITE, and the space before the '#' becomes the merged token's
        // TOKEN_PREV_WHITE. In "a # x" both flags end up set; in "a #x" only the second one does.
        std::uint16_t flags = std::uint16_t((token->flags & ~TOKEN_PREV_WHITE) | TOKEN_STRINGIFY_ARG);
        if (token->flags & TOKEN_PREV_WHITE)
          flags |= TOKEN_SP_PREV_WHITE;
        if (hash_flags & TOKEN_DIGRAPH)
          flags |= TOKEN_SP_DIGRAPH;
        flags |= hash_flags & TOKEN_PREV_WHITE;
        *previous = *token;
        previous->flags = flags;
        token = previous;
        merged = true;
      } else {
        cpp_report_error(reader, CPP_DL_ERROR, "%<#%> is not followed by a macro parameter");
        return false;
      }
    }
    // The end token is not counted, so commit drops it. The two structural checks stand here
    // because a trailing '##' or an open group can be known only once the body has ended.
    if (token->type == CPP_EOF) {
      if (previous_was_paste) {
        cpp_report_error(reader, CPP_DL_ERROR,
                         "%<##%> cannot appear at either end of a macro expansion");
        return false;
      }
      if (!va_opt.completed()) {
        cpp_report_error_at(reader, CPP_DL_ERROR, va_opt.location(),
                            "unterminated %<__VA_OPT__%>");
        return false;
      }
      break;
    }
    // The tracker must see '##' too, to refuse it at a group's ends, and must run after the '#'
    // merge, since it reads the stringify flag from the __VA_OPT__ token.
    if (va_opt.update(token) == VAOPT_ERROR)
      return false;
    // The merged token lives in the slot the '#' already occupied and was counted there, so count
    // must not grow again.
    if (merged) {
      previous_was_paste = false;
      continue;
    }
    if (token->type == CPP_PASTE) {
      // No token has been kept yet, so this '##' would have no left operand.
      if (!previous) {
        cpp_report_error(reader, CPP_DL_ERROR,
                         "%<##%> cannot appear at either end of a macro expansion");
        return false;
      }
      if (previous_was_paste) {
        // A '##' right after another one is kept as a real token that remembers its index at this
        // point. In "a ## ## b" the first one becomes a flag on a, and the second is stored with
        // paste_no 1.
        token->val.paste_no = count;
        extra++;
        record->count++;
      } else {
        // The usual case: the left operand records the paste, along with the digraph spelling and
        // leading space of the '##', and the slot is reused for the right operand.
        previous->flags |= TOKEN_PASTE_LEFT;
        if (token->flags & TOKEN_DIGRAPH)
          previous->flags |= TOKEN_SP_DIGRAPH;
        if (token->flags & TOKEN_PREV_WHITE)
          previous->flags |= TOKEN_SP_PREV_WHITE;
      }
      previous_was_paste = true;
      continue;
    }
    previous_was_paste = false;
    record->count++;
  }
  // The space between the macro's name or parameter list and its body is not part of the body;
  // left in, it would make equal definitions look different.
  if (record->count)
    record->tokens[0].flags &= ~TOKEN_PREV_WHITE;
  if (extra) {
    // Saved '##' tokens go behind the others, both in their order.
    std::vector<cpp_token> kept, pastes;
    // For "a ## ## b" the stored order a, ##, b becomes a, b, ##. count still covers all three,
    // and MACRO_EXTRA_TOKENS tells that some at the end are not body tokens.
    for (std::uint32_t i = 0; i < record->count; i++)
      (record->tokens[i].type == CPP_PASTE ? pastes : kept).push_back(record->tokens[i]);
    std::copy(kept.begin(), kept.end(), record->tokens);
    std::copy(pastes.begin(), pastes.end(), record->tokens + kept.size());
    record->flags |= MACRO_EXTRA_TOKENS;
  }
  return true;
}

// Decides between the two forms of macro, then reads the body. The record is copied into the pool
// as the last step, so a definition that fails leaves RESULT untouched.
bool definition_parser::parse(cpp_identifier_node *, cpp_macro_record **result) {
  cpp_preprocessor *reader = m_reader;
  const cpp_option_block &o = reader->opts;
  // Taken by value, so it stays usable whatever further lexing does with the token that lex
  // returned.
  const cpp_token first = *lex();
  m_builder.start(reader, MACRO_KIND_TOKENS);
  cpp_macro_record *&record = m_builder.record;
  // The '(' must touch the name: "#define f(x) x" has a parameter, while "#define f (x) x" is an
  // object-like macro whose body starts with '('.
  const bool function_like_start =
      !(first.flags & TOKEN_PREV_WHITE) && first.type == CPP_OPEN_PAREN;
  if (function_like_start) {
    if (!parse_parameters())
      return false;
    record->flags |= MACRO_FUNCTION_LIKE | (m_variadic ? MACRO_VARIADIC : 0);
    record->parameter_count = std::uint16_t(m_saved.size());
    // The parameter list has to outlive this parser, so it goes into the reader's pool. The extra
    // element keeps the request above zero bytes for f().
    auto **parameters = reinterpret_cast<cpp_identifier_node **>(
        _cpp_bump_alloc(reader, sizeof(cpp_identifier_node *) * (m_saved.size() + 1)));
    for (std::size_t i = 0; i < m_saved.size(); i++)
      parameters[i] = m_saved[i].node;
    record->link = parameters;
  } else {
    // An empty body needs no space, and neither does a kept comment, which separates the name from
    // the body by itself.
    if (!(first.flags & TOKEN_PREV_WHITE) && first.type != CPP_EOF &&
        !(first.type == CPP_COMMENT && !o.drop_comments_in_macros)) {
      if (o.c99) {
        cpp_report_error(reader, CPP_DL_PEDWARN,
                         o.cplusplus ? "ISO C++11 requires whitespace after the macro name"
                                     : "ISO C99 requires whitespace after the macro name");
      } else {
        // Before C99 this is mostly a plain warning. A stray character missing from the list
        // below, such as a backquote, gets the stronger diagnostic, as do the '@' tokens.
        bool pedwarn = first.type == CPP_ATSIGN || first.type == CPP_AT_NAME;
        if (first.type == CPP_OTHER)
          pedwarn = !std::strchr("!\"#%&'()*+,-./:;<=>?[\\]^{|}~", first.val.str.text[0]);
        cpp_report_error(reader, pedwarn ? CPP_DL_PEDWARN : CPP_DL_WARNING,
                         "missing whitespace after the macro name");
      }
    }
  }
  // For an object-like macro the token read above is already the first of the body, so it is
  // passed on rather than lost.
  if (!parse_body(function_like_start ? nullptr : &first))
    return false;
  *result = m_builder.commit(reader);
  return true;
}

// Names starting with two underscores or with "_P", as _Pragma does. For a one-character name,
// name[1] is the terminating zero and the test fails.
bool starts_special(const char *name) {
  return name[0] == '_' && (name[1] == '_' || name[1] == 'P');
}

// In C a function-like macro gets a plain warning whatever the other options say. In C++ likely
// and unlikely may be function-like macros without a warning, as they are attribute names there;
// the rest is a pedantic diagnostic from version 202603 on if pedantic is set, and a warning
// otherwise.
void warn_keyword(cpp_preprocessor *reader, cpp_identifier_node *node,
                  const cpp_macro_record *record) {
  const cpp_option_block &o = reader->opts;
  const char *name = cpp_node_name(node);
  const bool function_like = record->flags & MACRO_FUNCTION_LIKE;
  if (function_like && !o.cplusplus) {
    cpp_report_warning_at_line(reader, CPP_W_KEYWORD_MACRO, record->line, 0,
                               "keyword %qs defined as macro", name);
    return;
  }
  if (function_like && (!std::strcmp(name, "likely") || !std::strcmp(name, "unlikely")))
    return;
  if (o.pedantic && o.cplusplus && cpp_languages[o.language].version >= 202603)
    cpp_report_pedwarning_at_line(reader, CPP_W_KEYWORD_MACRO, record->line, 0,
                                  "keyword %qs defined as macro", name);
  else
    cpp_report_warning_at_line(reader, CPP_W_KEYWORD_MACRO, record->line, 0,
                               "keyword %qs defined as macro", name);
}

// Makes RECORD the meaning of NODE. Diagnostics about the old definition come first, because they
// need the old record, which _cpp_clear_macro then detaches. A redefinition is reported but still
// takes effect.
bool install_macro(cpp_preprocessor *reader, cpp_identifier_node *node, cpp_macro_record *record,
                   location_t name_location) {
  const cpp_option_block &o = reader->opts;
  if (name_location)
    record->line = name_location;
  const char *name = cpp_node_name(node);
  const bool warn_flag = node->bits & NODE_WARN;
  if (o.warn_keyword_macros && !o.defining_builtin && warn_flag && !starts_special(name))
    warn_keyword(reader, node, record);
  if (cpp_node_is_macro(node)) {
    // Last chance to report the old definition as unused, before it is replaced.
    if (o.warn_unused_macros)
      _cpp_report_unused_macro(reader, node);
    const bool builtin = cpp_node_get_kind(node) == NK_BUILTIN_MACRO;
    bool warn = false;
    // A protected name warns on any redefinition, even an identical one, unless warn_keyword has
    // already spoken for it above. For other names, builtins follow their own option, conditional
    // macros are replaced silently, and ordinary ones warn if the definitions differ.
    if (warn_flag && !o.defining_builtin && !(o.warn_keyword_macros && !starts_special(name)))
      warn = true;
    else if (builtin)
      warn = o.warn_builtin_macro_redefined;
    else if (!(node->bits & NODE_CONDITIONAL)) {
      // The old definition may still be waiting for its hook, so it is completed before the
      // comparison. A null result means there was no definition after all, and nothing is
      // reported.
      cpp_macro_record *old = get_deferred_or_lazy_macro(reader, node, record->line);
      warn = old && compare_macro_definitions(old, record);
    }
    if (warn) {
      const bool issued = cpp_report_pedwarning_at_line(
          reader, builtin && !warn_flag ? CPP_W_BUILTIN_MACRO_REDEFINED : CPP_W_NONE,
          record->line, 0, "%qs redefined", name);
      // The note makes sense just after a diagnostic that was really issued. A builtin has no
      // place to point to, and a deferred macro may have no record yet.
      if (issued && !builtin && node->value.macro)
        cpp_report_error_at_line(reader, CPP_DL_NOTE, node->value.macro->line, 0,
                                 "this is the location of the previous definition");
    }
    _cpp_clear_macro(node);
  } else if (warn_flag && !o.defining_builtin && starts_special(name)) {
    cpp_report_warning_at_line(reader, CPP_W_NONE, record->line, 0, "%qs defined", name);
  }
  cpp_node_set_kind(node, NK_USER_MACRO);
  node->value.macro = record;
  // Names reserved by the standard become protected once defined, so a later #define of the same
  // name warns. The three listed here are excepted because programs define them themselves to get
  // macros from C library headers.
  if (!std::strncmp(name, "__STDC_", 7) && std::strcmp(name, "__STDC_FORMAT_MACROS") &&
      std::strcmp(name, "__STDC_LIMIT_MACROS") && std::strcmp(name, "__STDC_CONSTANT_MACROS"))
    node->bits |= NODE_WARN;
  node->bits &= ~NODE_CONDITIONAL;
  return true;
}

} // namespace

bool _cpp_parse_macro_definition(cpp_preprocessor *reader, cpp_identifier_node *node,
                                 location_t name_location) {
  cpp_macro_record *record = nullptr;
  if (reader->opts.traditional) {
    record = _cpp_parse_trad_definition(reader);
    if (!record)
      return false;
  } else {
    // The parser's scope has to end before install_macro runs. In "#define f(f) f" the macro's own
    // node is marked as a parameter until the destructor restores it, and install_macro must see
    // its real kind.
    definition_parser parser(reader);
    if (!parser.parse(node, &record))
      return false;
  }
  return install_macro(reader, node, record, name_location);
}

// True means the definitions differ. Parameters are compared as identifier nodes, so f(a) a and
// f(b) b differ although they expand alike.
bool compare_macro_definitions(const cpp_macro_record *a, const cpp_macro_record *b) {
  if (a->parameter_count != b->parameter_count ||
      ((a->flags ^ b->flags) & (MACRO_FUNCTION_LIKE | MACRO_VARIADIC)))
    return true;
  for (unsigned i = a->parameter_count; i-- > 0;)
    if (macro_parameters(a)[i] != macro_parameters(b)[i])
      return true;
  if (macro_kind(a) == MACRO_KIND_TEXT)
    return trad_expansions_differ(a, b);
  if (a->count != b->count)
    return true;
  for (std::uint32_t i = 0; i < a->count; i++)
    if (!_cpp_tokens_equal_p(a->tokens[i], b->tokens[i]))
      return true;
  return false;
}

// Just detaches the record, which is pool memory and is not freed here. NODE_WARN is kept, so a
// protected name stays protected after it loses its definition.
void _cpp_clear_macro(cpp_identifier_node *node) {
  node->value.macro = nullptr;
  cpp_node_set_kind(node, NK_PLAIN);
  node->bits &= ~(NODE_DISABLED | NODE_USED);
}

// Returns 1 on every path, whether or not a warning came out. A deferred macro without a record is
// skipped, and so is a macro defined outside the main file.
int _cpp_report_unused_macro(cpp_preprocessor *reader, cpp_identifier_node *node) {
  if (cpp_node_get_kind(node) != NK_USER_MACRO || !node->value.macro)
    return 1;
  const cpp_macro_record *macro = node->value.macro;
  if (macro->flags & MACRO_USED)
    return 1;
  const ordinary_line_map *map = linemap_ordinary_map_lookup(reader->line_table, macro->line);
  if (map && MAIN_FILE_P(map))
    cpp_report_warning_at_line(reader, CPP_W_UNUSED_MACROS, macro->line, 0,
                               "macro %qs is not used", cpp_node_name(node));
  return 1;
}

// The number is stored plus one because 0 in the field means "not lazy". The limit of 254 makes
// the largest stored value 255, which still fits the byte.
void cpp_define_lazily(cpp_preprocessor *reader, cpp_identifier_node *node, unsigned number) {
  wox_assert(reader->hooks.define_lazy_macro && number < 255 &&
             cpp_node_get_kind(node) == NK_USER_MACRO && node->value.macro);
  node->value.macro->lazy = std::uint8_t(number + 1);
}

// Asks the hook for the record of a user macro that so far had only its kind set. If the hook has
// none, the node becomes a plain identifier, so callers have to handle null.
cpp_macro_record *cpp_get_deferred_macro(cpp_preprocessor *reader, cpp_identifier_node *node,
                                         location_t location) {
  wox_assert(cpp_node_get_kind(node) == NK_USER_MACRO && reader->hooks.define_deferred_macro);
  cpp_macro_record *macro = reader->hooks.define_deferred_macro(reader, location, node);
  node->value.macro = macro;
  if (!macro)
    cpp_node_set_kind(node, NK_PLAIN);
  return macro;
}

// Completes a definition on demand. A lazy macro has a record whose contents the hook fills in; a
// deferred one has no record at all. Clearing lazy afterwards keeps the hook from running again
// for the same record.
cpp_macro_record *get_deferred_or_lazy_macro(cpp_preprocessor *reader, cpp_identifier_node *node,
                                             location_t location) {
  cpp_macro_record *macro = node->value.macro;
  if (macro && macro->lazy) {
    reader->hooks.define_lazy_macro(reader, macro, macro->lazy - 1u);
    macro->lazy = 0;
    return macro;
  }
  if (!macro && reader->hooks.define_deferred_macro) {
    macro = cpp_get_deferred_macro(reader, node, location);
    wox_assert(!macro || !macro->lazy);
  }
  return macro;
}

// Answers a test such as #ifdef. A conditional macro counts as not defined, and a deferred macro
// whose definition turns out not to exist changes the answer to false during the notification.
bool _cpp_test_macro_defined(cpp_preprocessor *reader, cpp_identifier_node *node,
                             location_t location) {
  bool defined = cpp_node_is_macro(node) && !(node->bits & NODE_CONDITIONAL);
  if (notifies_test(node) && !_cpp_notify_macro_use(reader, node, location))
    defined = false;
  // The unused-macro report reads the record's bit, not the node's.
  if (defined && cpp_node_get_kind(node) == NK_USER_MACRO && node->value.macro) {
    node->bits |= NODE_USED;
    node->value.macro->flags |= MACRO_USED;
  }
  if (reader->hooks.on_macro_tested)
    reader->hooks.on_macro_tested(reader, location, node);
  return defined;
}

// False means that NODE looked like a user macro but its deferred definition came back null; the
// use hooks are not called then. A plain identifier takes the on_undefined_used path and still
// returns true.
bool _cpp_notify_macro_use(cpp_preprocessor *reader, cpp_identifier_node *node,
                           location_t location) {
  node->bits |= NODE_USED;
  const cpp_node_kind kind = cpp_node_get_kind(node);
  if (kind == NK_USER_MACRO && !get_deferred_or_lazy_macro(reader, node, location))
    return false;
  if (kind == NK_USER_MACRO || kind == NK_BUILTIN_MACRO) {
    if (reader->hooks.on_macro_used)
      reader->hooks.on_macro_used(reader, location, node);
  } else if (reader->hooks.on_undefined_used) {
    reader->hooks.on_undefined_used(reader, location, node);
  }
  return true;
}

// A deferred macro has no record yet and counts as not empty, since this test does not ask for its
// definition.
bool _cpp_is_empty_object_macro(const cpp_identifier_node *node) {
  return cpp_node_get_kind(node) == NK_USER_MACRO && node->value.macro &&
         node->value.macro->count == 0 && !(node->value.macro->flags & MACRO_FUNCTION_LIKE);
}
