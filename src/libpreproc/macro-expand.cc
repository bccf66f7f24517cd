// The macro-expanded token stream: the chain of contexts that replays
// macro bodies, argument gathering and pre-expansion, substitution with the
// padding that keeps the printed text's spacing, stringifying, pasting,
// recursion blocking, the virtual locations of macro maps, and the bound on
// the token pointers that active expansions hold.
#include "libpreproc/lex-internal.h"
#include "libpreproc/macro-internal.h"
#include "libpreproc/macro-va-opt.h"
#include "libpreproc/token-row.h"
#include "libpreproc/traditional-internal.h"

#include "portability/alloc-or-die.h"
#include "wox-assert.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// One argument; the location arrays hold the tokens' virtual locations and
// are filled only with tracking on. The tokens as gathered (without the end
// marker) are a view of the row of pointers they were read from while each
// came next in that row, as the arguments of nested invocations do, so that
// nesting costs no copies; otherwise they are copied into OWN_TOKENS.
struct cpp_macro_argument {
  const cpp_token *const *view = nullptr;
  const location_t *view_locations = nullptr;
  std::size_t view_size = 0;
  // The context whose row the view lies in, and where in it.
  const cpp_token_context *viewed = nullptr;
  std::uint64_t viewed_serial = 0;
  std::size_t view_start = 0;
  std::vector<const cpp_token *> own_tokens;
  std::vector<location_t> own_locations;
  // The parenthesis table of OWN_TOKENS, made when a row viewing them
  // first asks.
  std::vector<std::uint32_t> own_close_parens;
  token_row expanded;
  std::vector<location_t> expanded_locations;
  const cpp_token *stringified = nullptr;
  // Where the token that ended the argument is.
  location_t end_location = 0;
  bool omitted = false;
  bool expanded_done = false;

  const cpp_token *const *tokens() const { return view ? view : own_tokens.data(); }
  // Only with tracking on.
  const location_t *locations() const { return view ? view_locations : own_locations.data(); }
  std::size_t count() const { return view ? view_size : own_tokens.size(); }

  // Copies a viewed row into the argument's own arrays, before the row
  // goes or a token that does not continue it is added.
  void own() {
    if (!view)
      return;
    own_tokens.assign(view, view + view_size);
    if (view_locations)
      own_locations.assign(view_locations, view_locations + view_size);
    view = nullptr;
    viewed = nullptr;
  }

  void drop_last() {
    if (view)
      view_size--;
    else {
      own_tokens.pop_back();
      if (!own_locations.empty())
        own_locations.pop_back();
    }
  }

  void clear_tokens() {
    view = nullptr;
    view_locations = nullptr;
    view_size = 0;
    viewed = nullptr;
    own_tokens.clear();
    own_locations.clear();
    own_close_parens.clear();
  }

  // Empties the argument for the next use, keeping its arrays' room.
  void reset() {
    clear_tokens();
    expanded.clear();
    expanded_locations.clear();
    stringified = nullptr;
    end_location = 0;
    omitted = false;
    expanded_done = false;
  }
};

using cpp_macro_arguments = std::vector<cpp_macro_argument>;

// The spelling and definition locations every tracked expansion of one
// object-like macro shares, in TABLE's memory.
struct shared_macro_locations {
  const line_map_table *table = nullptr;
  location_t *locations = nullptr;
  std::uint32_t count = 0;
};

// Tokens made during expansion (paddings, copies with changed flags,
// pasted and stringified tokens) can be captured by an argument and outlive
// the context that made them: they are all kept until the next line is read
// in the base context with no expansion active. A deque keeps their
// addresses fixed while it grows. On a long line they move to the "before"
// pair where the token runs are reused, and are dropped at the next such
// point, so that the client's last tokens outlive its next call. Popped
// contexts and finished expansions wait here for reuse; expansions whose
// arguments are being expanded ahead wait on the pending stack.
struct pending_expansion;
struct cpp_expansion_pool {
  std::deque<cpp_token> made;
  std::deque<std::string> texts;
  std::deque<cpp_token> made_before;
  std::deque<std::string> texts_before;
  std::vector<cpp_token_context *> spare_contexts;
  std::vector<std::unique_ptr<pending_expansion>> pending;
  std::vector<std::unique_ptr<pending_expansion>> spare_expansions;
  std::unordered_map<const cpp_macro_record *, shared_macro_locations> object_like_locations;
  std::uint64_t last_serial = 0;

  ~cpp_expansion_pool();
};

namespace {

// Whether reading TOKEN involves no paste, no end of input or argument
// and no comment a directive drops.
bool plain_read(const cpp_token *token) {
  return !(token->flags & TOKEN_PASTE_LEFT) && token->type != CPP_EOF &&
         token->type != CPP_COMMENT;
}

} // namespace

// No directive runs while an argument is expanded ahead, so a name that is
// no macro stays none until the run is read.
bool settled_token(const cpp_token *token) {
  if (!plain_read(token))
    return false;
  if (token->type == CPP_NAME)
    return (token->flags & TOKEN_NO_EXPAND) || !cpp_node_is_macro(token->val.ident.node);
  return true;
}

namespace {

unsigned tracking_level(const cpp_preprocessor *reader) {
  return reader->opts.track_macro_expansion;
}

// Whether one expansion of NODE (its substituted body, or one argument
// expanded ahead) may make COUNT token pointers. Each is bounded on its
// own: what nested invocations hold at once grows only with their depth.
// The first refusal in an outermost expansion reports it and drops the
// rest of that expansion.
bool expansion_allows(cpp_preprocessor *reader, const cpp_identifier_node *node,
                      std::uint64_t count) {
  if (reader->expansion_dropped)
    return false;
  const std::uint64_t limit = reader->opts.max_expansion_tokens;
  if (count <= limit)
    return true;
  cpp_report_error_at(reader, CPP_DL_ERROR, reader->invocation_location,
                      "expansion of macro %qs exceeds %lu tokens", cpp_node_name(node),
                      static_cast<unsigned long>(limit));
  reader->expansion_dropped = true;
  return false;
}

// Made once per reader, apart from the hot path below.
[[gnu::noinline]] cpp_token_context *make_base_context(cpp_preprocessor *reader) {
  reader->base_context = new cpp_token_context;
  reader->context = reader->base_context;
  reader->expansion_pool = new cpp_expansion_pool;
  return reader->context;
}

cpp_token_context *current_context(cpp_preprocessor *reader) {
  if (!reader->context) [[unlikely]]
    return make_base_context(reader);
  return reader->context;
}

cpp_expansion_pool &pool_of(cpp_preprocessor *reader) {
  current_context(reader);
  return *reader->expansion_pool;
}

// A context from the spare ones, or a new one; every field as a new one
// has it.
cpp_token_context *fresh_context(cpp_preprocessor *reader) {
  std::vector<cpp_token_context *> &spare = pool_of(reader).spare_contexts;
  if (spare.empty())
    return new cpp_token_context;
  cpp_token_context *context = spare.back();
  spare.pop_back();
  return context;
}

// Arrays beyond this many entries are freed rather than kept for reuse, so
// that one huge expansion does not pin its memory.
constexpr std::size_t kept_array_entries = 1 << 14;

template <typename T> void empty_for_reuse(std::vector<T> &array) {
  if (array.capacity() > kept_array_entries)
    std::vector<T>().swap(array);
  else
    array.clear();
}

// Spare contexts past this many give their arrays back: nested expansions
// leave one spare context per level, and levels that each kept their room
// would hold memory growing with the square of the depth.
constexpr std::size_t kept_spare_arrays = 64;

void recycle_context(cpp_preprocessor *reader, cpp_token_context *context) {
  std::vector<const cpp_token *> pointers;
  std::vector<location_t> locations;
  std::vector<std::uint32_t> parens;
  pointers.swap(context->pointers);
  locations.swap(context->locations);
  parens.swap(context->paren_table);
  if (reader->expansion_pool->spare_contexts.size() < kept_spare_arrays) {
    empty_for_reuse(pointers);
    empty_for_reuse(locations);
    empty_for_reuse(parens);
  } else {
    std::vector<const cpp_token *>().swap(pointers);
    std::vector<location_t>().swap(locations);
    std::vector<std::uint32_t>().swap(parens);
  }
  *context = cpp_token_context{};
  context->pointers.swap(pointers);
  context->locations.swap(locations);
  context->paren_table.swap(parens);
  reader->expansion_pool->spare_contexts.push_back(context);
}

bool in_macro_context(cpp_preprocessor *reader) {
  return current_context(reader)->prev != nullptr;
}

cpp_token_context *push_context(cpp_preprocessor *reader, cpp_identifier_node *macro,
                                unsigned kind) {
  cpp_token_context *top = current_context(reader);
  cpp_token_context *context = fresh_context(reader);
  context->prev = top;
  context->base = top->base ? top->base : top;
  top->next = context;
  context->macro = macro;
  if (macro)
    reader->macro_contexts++;
  context->kind = kind;
  context->serial = ++reader->expansion_pool->last_serial;
  reader->context = context;
  return context;
}

void push_token_context(cpp_preprocessor *reader, cpp_identifier_node *macro,
                        const cpp_token *first, std::size_t count) {
  cpp_token_context *context = push_context(reader, macro, CONTEXT_TOKENS);
  context->first_token = first;
  context->last_token = first + count;
}

cpp_token *make_token(cpp_preprocessor *reader, const cpp_token &model) {
  std::deque<cpp_token> &made = pool_of(reader).made;
  made.push_back(model);
  return &made.back();
}

// A padding whose whitespace source is SOURCE (null for none), kept with
// the tokens expansion makes.
cpp_token *made_padding(cpp_preprocessor *reader, const cpp_token *source) {
  cpp_token padding{};
  padding.type = CPP_PADDING;
  padding.loc = source ? source->loc : 0;
  padding.val.padding_source = const_cast<cpp_token *>(source);
  return make_token(reader, padding);
}

// A padding pushed in a context of its own.
void push_padding(cpp_preprocessor *reader, const cpp_token *source) {
  cpp_token_context *context = push_context(reader, nullptr, CONTEXT_TOKENS);
  cpp_token *token = made_padding(reader, source);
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

// The number of pointers a context that does not hold its tokens directly
// replays, and the INDEXth of them with its virtual location.
std::size_t replay_count(const cpp_token_context *context) {
  return context->end_marker ? context->view_size + 1 : context->pointers.size();
}

const cpp_token *replayed(const cpp_token_context *context, std::size_t index,
                          location_t *location) {
  const bool tracked = context->kind == CONTEXT_TRACKED;
  if (!context->end_marker) {
    const cpp_token *token = context->pointers[index];
    *location = tracked ? context->locations[index] : token->loc;
    return token;
  }
  if (index == context->view_size) {
    *location = context->end_location;
    return context->end_marker;
  }
  const cpp_token *token = context->view[index];
  *location = tracked ? context->view_locations[index] : token->loc;
  return token;
}

bool context_exhausted(const cpp_token_context *context) {
  if (context->kind == CONTEXT_TOKENS)
    return context->first_token == context->last_token;
  wox_assert(context->kind == CONTEXT_TOKEN_POINTERS || context->kind == CONTEXT_TRACKED);
  return context->cursor == replay_count(context);
}

// The context's next token and its virtual location.
const cpp_token *context_next(cpp_token_context *context, location_t *location) {
  if (context->kind == CONTEXT_TOKENS) {
    *location = context->first_token->loc;
    return context->first_token++;
  }
  return replayed(context, context->cursor++, location);
}

// Appends TOKEN to CONTEXT's pointers; a tracked context also gets its
// virtual location: slot INDEX of MAP made from SPELLING and DEFINITION, or
// SPELLING itself without a map.
void add_token(cpp_token_context *context, const cpp_token *token, location_t spelling,
               location_t definition, const macro_line_map *map, std::uint32_t index) {
  context->pointers.push_back(token);
  if (context->kind == CONTEXT_TRACKED)
    context->locations.push_back(map ? linemap_add_macro_token(map, index, spelling, definition)
                                     : spelling);
}

// A map for COUNT tokens of NODE's expansion at LOCATION; none for an
// empty expansion, or when the macro area is used up (the tokens then keep
// their spelling locations).
const macro_line_map *start_macro_map(cpp_preprocessor *reader, const cpp_identifier_node *node,
                                      location_t location, std::uint64_t count) {
  if (!count || count > UINT32_MAX)
    return nullptr;
  return linemap_start_macro_map(reader->line_table, node, location, std::uint32_t(count));
}

void backup_one(cpp_preprocessor *reader) {
  cpp_token_context *context = current_context(reader);
  if (!context->prev)
    backup_lexer_tokens(reader, 1);
  else if (context->kind == CONTEXT_TOKENS)
    context->first_token--;
  else {
    wox_assert(context->cursor > 0);
    context->cursor--;
  }
}

const cpp_token *next_expanded(cpp_preprocessor *reader, location_t *location = nullptr) {
  return cpp_next_token_with_location(reader, location);
}

// Pastes LEFT and RIGHT by lexing their joined spellings; the result, or
// null when they do not make exactly one token.
const cpp_token *lex_pasted(cpp_preprocessor *reader, const cpp_token &left, const cpp_token &right,
                            location_t location) {
  const std::size_t bound = cpp_token_spelling_bound(left) + cpp_token_spelling_bound(right) + 2;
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
  const cpp_lexer_state saved = reader->state;
  const unsigned saved_covered = invalid_utf8_covered;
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
  // The pop resets the skipping state, so the lexer state comes back after
  // it: a paste or a built-in on a skipped line must not end the skipping.
  _cpp_pop_input_buffer(reader);
  reader->state = saved;
  invalid_utf8_covered = saved_covered;
  return whole ? token : nullptr;
}

void _cpp_push_single_token(cpp_preprocessor *reader, const cpp_token &token,
                            cpp_identifier_node *macro) {
  cpp_token_context *own = push_context(reader, macro, CONTEXT_TOKENS);
  cpp_token *copy = make_token(reader, token);
  own->first_token = copy;
  own->last_token = copy + 1;
}

void _cpp_push_builtin_token(cpp_preprocessor *reader, cpp_identifier_node *node,
                             const cpp_token &token, location_t location) {
  if (current_context(reader)->kind != CONTEXT_TRACKED) {
    _cpp_push_single_token(reader, token, node);
    return;
  }
  cpp_token_context *own = push_context(reader, node, CONTEXT_TRACKED);
  const location_t builtin = reader->line_table->builtin_location;
  add_token(own, make_token(reader, token), builtin, builtin,
            start_macro_map(reader, node, location, 1), 0);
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
void paste_all_tokens(cpp_preprocessor *reader, const cpp_token *left, location_t left_location) {
  cpp_token_context *context = current_context(reader);
  const bool tracked = context->kind == CONTEXT_TRACKED;
  const location_t location = tracked ? left_location : reader->invocation_location;
  cpp_token result = *left;
  const cpp_token *right;
  do {
    if (context_exhausted(context))
      break;
    location_t right_location;
    right = context_next(context, &right_location);
    wox_assert(right->type != CPP_PADDING || !(right->flags & TOKEN_PASTE_LEFT));
    if (!paste_two_tokens(reader, location, &result, right)) {
      backup_one(reader);
      break;
    }
  } while (right->flags & TOKEN_PASTE_LEFT);
  result.flags &= ~TOKEN_PASTE_LEFT;
  if (!tracked) {
    _cpp_push_single_token(reader, result, nullptr);
    return;
  }
  cpp_token_context *own = push_context(reader, nullptr, CONTEXT_TRACKED);
  add_token(own, make_token(reader, result), location, location, nullptr, 0);
}

bool literal_kind_p(cpp_token_kind kind) {
  return (kind >= CPP_CHAR && kind <= CPP_UTF8CHAR) ||
         (kind >= CPP_STRING && kind <= CPP_UTF8STRING) ||
         (kind >= CPP_CHAR_USERDEF && kind <= CPP_UTF8STRING_USERDEF);
}

} // namespace

// The string of TOKENS at LOCATION, kept until the next line.
const cpp_token *stringify_argument(cpp_preprocessor *reader, const cpp_token *const *tokens,
                                    std::size_t count, location_t location) {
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
      text.append(reinterpret_cast<const char *>(spelling.data()),
                  std::size_t(end - spelling.data()));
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
  std::deque<std::string> &texts = pool_of(reader).texts;
  texts.push_back(std::move(text));
  const std::string &kept = texts.back();
  cpp_token model{};
  model.type = CPP_STRING;
  model.loc = location;
  model.val.str.len = std::uint32_t(kept.size());
  model.val.str.text = reinterpret_cast<const unsigned char *>(kept.data());
  return make_token(reader, model);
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

// The tokens of deferred pragmas met among a macro's arguments, one block
// per pragma: they are delivered before the macro's expansion.
using pragma_blocks = std::vector<std::vector<const cpp_token *>>;

// Sets aside the deferred pragma PRAGMA (the directive's token, reused by
// the next directive) and its line; the last token read, CPP_PRAGMA_EOL or
// the CPP_EOF that ended the input first.
const cpp_token *set_aside_pragma(cpp_preprocessor *reader, const cpp_token *pragma,
                                  pragma_blocks &blocks) {
  std::vector<const cpp_token *> &block = blocks.emplace_back();
  block.push_back(make_token(reader, *pragma));
  const cpp_token *token;
  for (;;) {
    token = next_expanded(reader);
    if (token->type == CPP_EOF)
      break;
    block.push_back(token);
    if (token->type == CPP_PRAGMA_EOL)
      break;
  }
  reader->state.gathering_args = 2;
  reader->state.expansion_blocked = 1;
  return token;
}

// Where the next token would come from in a context that replays a row of
// pointers: an argument whose tokens all come next in that row views them
// there.
struct row_position {
  const cpp_token_context *context = nullptr;
  std::uint64_t serial = 0;
  std::size_t index = 0;
};

row_position next_row_position(const cpp_preprocessor *reader, bool tracking) {
  const cpp_token_context *context = reader->context;
  if (!context->prev || context->kind == CONTEXT_TOKENS ||
      (tracking && context->kind != CONTEXT_TRACKED))
    return {};
  return {context, context->serial, context->cursor};
}

// Adds TOKEN, read at LOCATION from where AT said, to ARG: as the next
// entry of the row ARG views when it is one, else as a copy.
void add_argument_token(const cpp_preprocessor *reader, cpp_macro_argument &arg,
                        const cpp_token *token, location_t location, const row_position &at,
                        bool tracking) {
  const cpp_token_context *context = at.context;
  const bool in_row = context && reader->context == context && context->serial == at.serial &&
                      context->cursor == at.index + 1 &&
                      (!context->end_marker || at.index < context->view_size);
  const cpp_token *const *row = !in_row               ? nullptr
                                : context->end_marker ? context->view
                                                      : context->pointers.data();
  // A disabled macro's name was read as a copy marked never to expand,
  // which the argument keeps instead.
  if (row && row[at.index] == token) {
    const location_t *row_locations = !tracking             ? nullptr
                                      : context->end_marker ? context->view_locations
                                                            : context->locations.data();
    if (!arg.count() && !arg.view) {
      arg.view = row + at.index;
      arg.view_locations = row_locations ? row_locations + at.index : nullptr;
      arg.view_size = 1;
      arg.viewed = context;
      arg.viewed_serial = at.serial;
      arg.view_start = at.index;
      return;
    }
    if (arg.view && arg.viewed == context && arg.viewed_serial == at.serial &&
        arg.view_start + arg.view_size == at.index) {
      arg.view_size++;
      return;
    }
  }
  arg.own();
  arg.own_tokens.push_back(token);
  if (tracking)
    arg.own_locations.push_back(location);
}

// Whether gathering may take TOKEN from a row without reading it, while
// no macro is disabled: the read would give TOKEN itself and change
// nothing. (A name's read may ask the client for a late definition; that
// is asked again when the name is read to be expanded.)
bool gathered_unread(const cpp_token *token) {
  if (!plain_read(token))
    return false;
  switch (token->type) {
  case CPP_HASH:
    return !(token->flags & TOKEN_BOL);
  case CPP_PRAGMA:
    return token->flags & TOKEN_PRAGMA_OP;
  default:
    return true;
  }
}

// Fills TABLE for the SIZE pointers of ROW (see close_parens): one pass
// with a stack of the open parentheses.
void fill_close_parens(const cpp_token *const *row, std::size_t size,
                       std::vector<std::uint32_t> &table) {
  table.assign(size, 0);
  std::vector<std::size_t> open;
  // Spans across the last token that must be read are not taken whole.
  std::size_t read_from = 0;
  for (std::size_t i = 0; i < size; i++) {
    const cpp_token *token = row[i];
    if (!gathered_unread(token)) {
      read_from = i + 1;
    } else if (token->type == CPP_OPEN_PAREN) {
      open.push_back(i);
    } else if (token->type == CPP_CLOSE_PAREN && !open.empty()) {
      const std::size_t start = open.back();
      open.pop_back();
      if (start >= read_from && i - start <= UINT32_MAX)
        table[start] = std::uint32_t(i - start);
    }
  }
}

// The parenthesis table of CONTEXT's row, or null. A row that views an
// argument takes the table of the row that argument views, offset; the
// chain of such rows is walked without recursion and each keeps what it
// found.
const std::uint32_t *row_close_parens(cpp_token_context *context) {
  std::vector<cpp_token_context *> chain;
  cpp_token_context *at = context;
  while (!at->close_parens_known) {
    at->close_parens_known = true;
    if (!at->end_marker) {
      fill_close_parens(at->pointers.data(), at->pointers.size(), at->paren_table);
      at->close_parens = at->paren_table.data();
      break;
    }
    cpp_macro_argument *source = at->source_argument;
    if (!source->view) {
      if (source->own_close_parens.size() != source->own_tokens.size())
        fill_close_parens(source->own_tokens.data(), source->own_tokens.size(),
                          source->own_close_parens);
      at->close_parens = source->own_close_parens.data();
      break;
    }
    // The viewed row lies below this one, so it is still there.
    auto *viewed = const_cast<cpp_token_context *>(source->viewed);
    wox_assert(viewed->serial == source->viewed_serial);
    chain.push_back(at);
    at = viewed;
  }
  for (auto link = chain.rbegin(); link != chain.rend(); ++link) {
    const cpp_token_context *viewed = (*link)->source_argument->viewed;
    if (viewed->close_parens)
      (*link)->close_parens = viewed->close_parens + (*link)->source_argument->view_start;
  }
  return context->close_parens;
}

// After ARG took the '(' at AT from its row as the view's last entry,
// takes the tokens up to the matching ')' at once when the row's table
// allows: the ')' is read next. Nested invocations otherwise read the
// innermost arguments once per level.
void take_parenthesised(cpp_preprocessor *reader, cpp_macro_argument &arg, const row_position &at) {
  cpp_token_context *context = reader->context;
  if (reader->macro_contexts || context != at.context || context->serial != at.serial ||
      context->cursor != at.index + 1 || arg.viewed != context || arg.viewed_serial != at.serial ||
      !arg.view || arg.view_start + arg.view_size != at.index + 1)
    return;
  const std::uint32_t *close = row_close_parens(context);
  if (!close)
    return;
  const std::size_t distance = close[at.index];
  const std::size_t row_size = context->end_marker ? context->view_size : context->pointers.size();
  if (distance < 2 || at.index + distance >= row_size)
    return;
  arg.view_size += distance - 1;
  context->cursor = at.index + distance;
}

// Reads the arguments after the '('; false when the list is unterminated or
// the count is wrong.
bool gather_arguments(cpp_preprocessor *reader, cpp_identifier_node *node,
                      const cpp_macro_record *macro, std::vector<cpp_macro_argument> &args,
                      pragma_blocks &pragmas) {
  const unsigned parameters = macro->parameter_count;
  const bool variadic = macro->flags & MACRO_VARIADIC;
  const bool tracking = tracking_level(reader) != 0;
  args.resize(parameters ? parameters : 1);
  unsigned given = 0;
  const cpp_token *token;
  location_t location;
  for (;;) {
    cpp_macro_argument &arg = args[given < args.size() ? given : args.size() - 1];
    arg.clear_tokens();
    given++;
    unsigned depth = 0;
    for (;;) {
      // A context read to its end goes with the next read (in a directive
      // so do the ended ones below it), and so do the rows the arguments
      // view in them.
      for (const cpp_token_context *ending = current_context(reader);
           ending->prev && context_exhausted(ending); ending = ending->prev) {
        for (cpp_macro_argument &earlier : args)
          if (earlier.viewed == ending)
            earlier.own();
        if (!reader->state.directive_mode)
          break;
      }
      const row_position at = next_row_position(reader, tracking);
      token = next_expanded(reader, &location);
      reader->gathered_token_reads++;
      if (token->type == CPP_PADDING) {
        if (!arg.count())
          continue;
      } else if (token->type == CPP_OPEN_PAREN) {
        depth++;
      } else if (token->type == CPP_CLOSE_PAREN) {
        if (depth-- == 0)
          break;
      } else if (token->type == CPP_COMMA) {
        if (depth == 0 && !(variadic && given == parameters))
          break;
      } else if (token->type == CPP_EOF ||
                 (token->type == CPP_HASH && (token->flags & TOKEN_BOL))) {
        break;
      } else if (token->type == CPP_PRAGMA && !(token->flags & TOKEN_PRAGMA_OP)) {
        token = set_aside_pragma(reader, token, pragmas);
        if (token->type == CPP_EOF)
          break;
        continue;
      }
      add_argument_token(reader, arg, token, location, at, tracking);
      if (token->type == CPP_OPEN_PAREN)
        take_parenthesised(reader, arg, at);
    }
    arg.end_location = location;
    while (arg.count() && arg.tokens()[arg.count() - 1]->type == CPP_PADDING)
      arg.drop_last();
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
  if (given == 1 && parameters == 0 && !args[0].count())
    given = 0;
  if (!check_argument_count(reader, node, macro, given))
    return false;
  if (variadic && (given < parameters ||
                   (given == 1 && !args[0].count() && parameters == 1 && !reader->opts.strict_iso)))
    args[parameters - 1].omitted = true;
  return true;
}

// Settings while an argument is expanded ahead: no traditional-C warnings,
// and _Pragma waits until the substituted text is read again.
struct ahead_settings {
  bool warn_traditional;
  bool ignore_pragma_operator;
};

// Pushes ARG's tokens, ended by the reader's end-of-argument token, to be
// expanded ahead; the context views the argument's arrays.
ahead_settings push_argument_context(cpp_preprocessor *reader, cpp_macro_argument &arg) {
  const ahead_settings saved = {reader->opts.warn_traditional, reader->ignore_pragma_operator};
  reader->opts.warn_traditional = false;
  reader->ignore_pragma_operator = true;
  const bool tracking = tracking_level(reader) != 0;
  cpp_token_context *context =
      push_context(reader, nullptr, tracking ? CONTEXT_TRACKED : CONTEXT_TOKEN_POINTERS);
  context->view = arg.tokens();
  context->view_locations = tracking ? arg.locations() : nullptr;
  context->view_size = arg.count();
  context->end_marker = &reader->end_of_argument;
  context->end_location = arg.end_location;
  context->source_argument = &arg;
  arg.expanded_done = true;
  return saved;
}

// The whitespace source a padding leaves for the token after it, given the
// SOURCE the paddings before it left (null for none): the rule by which
// printing and stringifying read runs of paddings.
const cpp_token *source_after(const cpp_token *source, const cpp_token *padding) {
  const cpp_token *next = padding->val.padding_source;
  if (!source || (!(source->flags & TOKEN_PREV_WHITE) && !next))
    return next;
  return source;
}

// Appends PADDING to ARG's expansion when the paddings it ends would be more
// than three in a row: the run becomes at most three that leave every
// later reader the same whitespace source, so that nested invocations,
// each adding paddings around what the level inside made, do not pile
// them up level by level. False when there is nothing to fold.
bool fold_padding(cpp_preprocessor *reader, cpp_macro_argument &arg, const cpp_token *padding,
                  location_t location) {
  token_row &out = arg.expanded;
  const std::size_t size = out.size();
  if (size < 3 || out[size - 1]->type != CPP_PADDING || out[size - 2]->type != CPP_PADDING ||
      out[size - 3]->type != CPP_PADDING)
    return false;
  // A run read from no source gives FROM_NONE. Read after a source without
  // whitespace before it, the run keeps that source unless a padding
  // without a source ends it; what follows then gives FROM_PLAIN.
  static const cpp_token plain{};
  const cpp_token *from_none = nullptr;
  const cpp_token *from_plain = &plain;
  for (const cpp_token *token : {out[size - 3], out[size - 2], out[size - 1], padding}) {
    from_none = source_after(from_none, token);
    from_plain = source_after(from_plain, token);
  }
  const bool tracking = tracking_level(reader) != 0;
  out.cut(size - 3);
  if (tracking)
    arg.expanded_locations.resize(size - 3);
  auto add = [&](const cpp_token *token) {
    out.push_back(token);
    if (tracking)
      arg.expanded_locations.push_back(location);
  };
  if (from_plain == &plain) {
    add(made_padding(reader, from_none));
    return true;
  }
  // FROM_NONE differs from FROM_PLAIN only when it has whitespace before
  // it, and then it stays whatever follows.
  if (from_none != from_plain)
    add(made_padding(reader, from_none));
  add(&reader->avoid_paste);
  if (from_plain)
    add(made_padding(reader, from_plain));
  return true;
}

// Adds TOKEN, at LOCATION, to the expansion of NODE's argument ARG.
void add_expanded_token(cpp_preprocessor *reader, const cpp_identifier_node *node,
                        cpp_macro_argument &arg, const cpp_token *token, location_t location) {
  if (token->type == CPP_PADDING && fold_padding(reader, arg, token, location))
    return;
  if (!expansion_allows(reader, node, arg.expanded.size() + 1))
    return;
  arg.expanded.push_back(token);
  if (tracking_level(reader))
    arg.expanded_locations.push_back(location);
}

void pop_argument_context(cpp_preprocessor *reader, const cpp_token_context *context,
                          const ahead_settings &saved) {
  wox_assert(reader->context == context);
  _cpp_pop_context(reader);
  reader->opts.warn_traditional = saved.warn_traditional;
  reader->ignore_pragma_operator = saved.ignore_pragma_operator;
}

// Pastes the tokens of OUT from START on that carry the paste-left flag
// to the real token after them, in place, until a paste fails: the
// operands of '##' inside a stringified __VA_OPT__ group.
void paste_group(cpp_preprocessor *reader, std::vector<const cpp_token *> &out, std::size_t start,
                 location_t location) {
  std::size_t kept = start;
  bool failed = false;
  for (std::size_t i = start; i < out.size(); i++) {
    if (failed || !(out[i]->flags & TOKEN_PASTE_LEFT)) {
      out[kept++] = out[i];
      continue;
    }
    cpp_token result = *out[i];
    while (!failed && (result.flags & TOKEN_PASTE_LEFT)) {
      std::size_t right = i + 1;
      while (right < out.size() && out[right]->type == CPP_PADDING)
        right++;
      if (right == out.size()) {
        result.flags &= ~TOKEN_PASTE_LEFT;
        break;
      }
      const bool more = out[right]->flags & TOKEN_PASTE_LEFT;
      if (!paste_two_tokens(reader, location, &result, out[right])) {
        failed = true;
        break;
      }
      result.flags =
          std::uint16_t(more ? result.flags | TOKEN_PASTE_LEFT : result.flags & ~TOKEN_PASTE_LEFT);
      i = right;
    }
    out[kept++] = make_token(reader, result);
  }
  out.resize(kept);
}

// Whether a macro's variadic argument has a real token once expanded; it
// was expanded ahead because a __VA_OPT__ group asks.
class variadic_presence final : public va_opt_argument {
public:
  variadic_presence(const cpp_macro_record *macro, const std::vector<cpp_macro_argument> &args)
      : m_macro(macro), m_args(args) {}

  bool has_tokens() override {
    const cpp_macro_argument &variable = m_args[m_macro->parameter_count - 1];
    if (variable.omitted)
      return false;
    wox_assert(variable.expanded_done);
    for (const cpp_token *token : variable.expanded)
      if (token->type != CPP_PADDING)
        return true;
    return false;
  }

private:
  const cpp_macro_record *m_macro;
  const std::vector<cpp_macro_argument> &m_args;
};

// A copy of TOKEN in CONTEXT with the paste-left flag set or cleared.
const cpp_token *with_paste_left(cpp_preprocessor *reader, const cpp_token *token, bool paste) {
  if (bool(token->flags & TOKEN_PASTE_LEFT) == paste)
    return token;
  cpp_token *copy = make_token(reader, *token);
  copy->flags =
      std::uint16_t(paste ? copy->flags | TOKEN_PASTE_LEFT : copy->flags & ~TOKEN_PASTE_LEFT);
  return copy;
}

// The C90 and C++98 complaints about an empty argument.
void warn_empty_argument(cpp_preprocessor *reader, const cpp_identifier_node *node,
                         const cpp_macro_record *macro, unsigned index) {
  const cpp_option_block &o = reader->opts;
  const bool system = (macro->flags & MACRO_SYSTEM_HEADER) ||
                      (reader->buffer && reader->buffer->system_header_kind);
  const char *c90 = "invoking macro %s argument %d: empty macro arguments are undefined in ISO C90";
  if (o.pedantic && !o.c99 && !system) {
    if (o.cplusplus)
      cpp_report_pedwarning(reader, CPP_W_VARIADIC_MACROS,
                            "invoking macro %s argument %d: empty macro arguments are undefined "
                            "in ISO C++98",
                            cpp_node_name(node), int(index));
    else if (o.c90_c99_compat)
      cpp_report_pedwarning(reader, o.c90_c99_compat > 0 ? CPP_W_C90_C99_COMPAT : CPP_W_PEDANTIC,
                            c90, cpp_node_name(node), int(index));
  } else if (!o.cplusplus && o.c90_c99_compat > 0 && !system) {
    cpp_report_warning(reader, CPP_W_C90_C99_COMPAT, c90, cpp_node_name(node), int(index));
  }
}

// How the parameter use at BODY[I] takes its argument.
enum class use_form { stringified, raw, expanded };

use_form form_of_use(const cpp_token *body, std::uint32_t i) {
  if (body[i].flags & TOKEN_STRINGIFY_ARG)
    return use_form::stringified;
  if ((body[i].flags & TOKEN_PASTE_LEFT) || (i > 0 && (body[i - 1].flags & TOKEN_PASTE_LEFT)))
    return use_form::raw;
  return use_form::expanded;
}

// The body tokens substitution reads: the saved '##' tokens come last.
std::uint32_t substituted_count(const cpp_macro_record *macro) {
  std::uint32_t count = 0;
  while (count < macro->count && macro->tokens[count].type != CPP_PASTE)
    count++;
  return count;
}

// Whether substituting MACRO asks whether its variadic argument has a
// real token once expanded: its body has a __VA_OPT__ group.
bool asks_variadic_presence(const cpp_preprocessor *reader, const cpp_macro_record *macro) {
  if (!(macro->flags & MACRO_VARIADIC))
    return false;
  const std::uint32_t body_count = substituted_count(macro);
  for (std::uint32_t i = 0; i < body_count; i++)
    if (is_va_opt(reader, &macro->tokens[i]))
      return true;
  return false;
}

// Walks MACRO's parameter uses from body index *AT on, making the strings
// of stringifying uses, up to the first use that expands an argument not
// expanded yet: that argument; after the uses, the variadic argument when
// a __VA_OPT__ group asks about it and no use expanded it; else null. So
// substitution itself never expands, which would add line maps while it
// holds its own.
cpp_macro_argument *next_argument_ahead(cpp_preprocessor *reader, const cpp_macro_record *macro,
                                        std::vector<cpp_macro_argument> &args, std::uint32_t *at) {
  const cpp_token *body = macro->tokens;
  const std::uint32_t body_count = substituted_count(macro);
  for (; *at < body_count; ++*at) {
    const cpp_token *src = &body[*at];
    if (src->type != CPP_MACRO_ARG)
      continue;
    cpp_macro_argument &arg = args[src->val.param.index - 1];
    const use_form form = form_of_use(body, *at);
    if (form == use_form::stringified && !arg.stringified)
      arg.stringified = stringify_argument(reader, arg.tokens(), arg.count(), src->loc);
    else if (form == use_form::expanded && !arg.expanded_done)
      return &arg;
  }
  if (!macro->parameter_count)
    return nullptr;
  cpp_macro_argument &variable = args[macro->parameter_count - 1];
  if (variable.omitted || variable.expanded_done || !asks_variadic_presence(reader, macro))
    return nullptr;
  return &variable;
}

// The number of output slots substitution needs, once the strings and
// the expansions ahead that the uses ask for are made; USES counts the
// parameter uses.
std::uint64_t count_substitution(const cpp_macro_record *macro, std::uint32_t body_count,
                                 const std::vector<cpp_macro_argument> &args, std::uint64_t *uses) {
  const cpp_token *body = macro->tokens;
  std::uint64_t total = 0;
  *uses = 0;
  for (std::uint32_t i = 0; i < body_count; i++) {
    if (body[i].type != CPP_MACRO_ARG) {
      total++;
      continue;
    }
    ++*uses;
    total += 2;
    const cpp_macro_argument &arg = args[body[i].val.param.index - 1];
    switch (form_of_use(body, i)) {
    case use_form::stringified:
      total++;
      break;
    case use_form::raw:
      total += arg.count();
      break;
    case use_form::expanded:
      total += arg.expanded.size();
      break;
    }
  }
  return total;
}

// The token in the room before a row's first entry.
const cpp_token *row_room_filler() {
  static const cpp_token filler = [] {
    cpp_token token{};
    token.type = CPP_PADDING;
    return token;
  }();
  return &filler;
}

// Whether substituting MACRO's body only appends: no '##' and no
// __VA_OPT__ group goes back over what was added.
bool appends_only(const cpp_preprocessor *reader, const cpp_macro_record *macro,
                  std::uint32_t body_count) {
  for (std::uint32_t i = 0; i < body_count; i++)
    if ((macro->tokens[i].flags & TOKEN_PASTE_LEFT) || is_va_opt(reader, &macro->tokens[i]))
      return false;
  return true;
}

constexpr std::uint32_t no_use = UINT32_MAX;
// Arguments expanded to fewer tokens are copied into the row.
constexpr std::size_t handed_over_minimum = 64;

// The body index of the use whose argument's expansion the substituted row
// takes over rather than copies: the largest that no later use needs, or
// no_use.
std::uint32_t handed_over_use(const cpp_macro_record *macro, std::uint32_t body_count,
                              const std::vector<cpp_macro_argument> &args) {
  // Most expansions have no argument that large: they allocate nothing.
  bool any = false;
  for (const cpp_macro_argument &arg : args)
    any = any || arg.expanded.size() >= handed_over_minimum;
  if (!any)
    return no_use;
  const cpp_token *body = macro->tokens;
  std::vector<bool> used_later(macro->parameter_count, false);
  std::uint32_t chosen = no_use;
  std::size_t largest = handed_over_minimum - 1;
  for (std::uint32_t i = body_count; i-- > 0;) {
    if (body[i].type != CPP_MACRO_ARG || form_of_use(body, i) != use_form::expanded)
      continue;
    const unsigned parameter = body[i].val.param.index - 1;
    if (used_later[parameter])
      continue;
    used_later[parameter] = true;
    if (args[parameter].expanded.size() > largest) {
      largest = args[parameter].expanded.size();
      chosen = i;
    }
  }
  return chosen;
}

// Substitutes the arguments into MACRO's body, expanded at LOCATION, and
// pushes the result.
void replace_args(cpp_preprocessor *reader, cpp_identifier_node *node,
                  const cpp_macro_record *macro, std::vector<cpp_macro_argument> &args,
                  location_t location) {
  const bool in_directive = reader->state.directive_mode != 0;
  const unsigned tracking = tracking_level(reader);
  const cpp_token *body = macro->tokens;
  const std::uint32_t body_count = substituted_count(macro);
  std::uint64_t uses;
  const std::uint64_t total = count_substitution(macro, body_count, args, &uses);
  cpp_token_context *context =
      push_context(reader, node, tracking ? CONTEXT_TRACKED : CONTEXT_TOKEN_POINTERS);
  // Past the bound the expansion is left empty.
  if (!expansion_allows(reader, node, total))
    return;
  const macro_line_map *map = nullptr;
  if (tracking)
    map = start_macro_map(reader, node, location, tracking == 1 ? body_count + 2 * uses : total);
  // MAP points into the table's array of macro maps: nothing below may add
  // one (every argument was expanded ahead), or the array would move.
  const std::uint64_t macro_maps = reader->line_table ? reader->line_table->macro_maps.used : 0;
  std::vector<const cpp_token *> &out = context->pointers;
  std::vector<location_t> &out_locations = context->locations;
  // With tracking off, a body that only appends gets its row's settled
  // window, and may take an argument's row over.
  const bool windowed = !tracking && appends_only(reader, macro, body_count);
  const std::uint32_t handed_over = windowed ? handed_over_use(macro, body_count, args) : no_use;
  settled_window window;
  std::size_t noted = 0;
  auto note_added = [&] {
    for (; noted < out.size(); noted++)
      window.add(noted, out[noted]);
  };
  if (handed_over == no_use)
    out.reserve(std::size_t(total));
  out_locations.reserve(tracking ? std::size_t(total) : 0);
  auto add_marker = [&](const cpp_token *token) {
    add_token(context, token, token->loc, token->loc, nullptr, 0);
  };
  auto truncate = [&](std::size_t size) {
    out.resize(size);
    if (tracking)
      out_locations.resize(size);
  };
  // The running map index with full tracking.
  std::uint32_t index = 0;
  // The open __VA_OPT__ group, and where its output starts.
  variadic_presence presence(macro, args);
  va_opt_tracker va_opt(reader, macro->flags & MACRO_VARIADIC, &presence);
  bool in_group = false;
  std::size_t group_start = 0;
  // CLOSE is the group's ')'.
  auto end_va_opt_group = [&](const cpp_token *close) {
    if (va_opt.stringify()) {
      // #__VA_OPT__(...) gives the group's tokens as one string, pasted
      // first where they ask for it.
      paste_group(reader, out, group_start, va_opt.location());
      const cpp_token *string = stringify_argument(reader, out.data() + group_start,
                                                   out.size() - group_start, va_opt.location());
      truncate(group_start);
      add_marker(with_paste_left(reader, string, close->flags & TOKEN_PASTE_LEFT));
      return;
    }
    // An empty group leaves nothing for the token before it to paste to.
    if (out.size() == group_start && group_start > 0 && (out.back()->flags & TOKEN_PASTE_LEFT))
      out.back() = with_paste_left(reader, out.back(), false);
    if (close->flags & TOKEN_PASTE_LEFT) {
      while (out.size() > group_start && out.back() == &reader->avoid_paste)
        truncate(out.size() - 1);
      if (!out.empty() && out.back()->type != CPP_PADDING)
        out.back() = with_paste_left(reader, out.back(), true);
    } else {
      add_marker(&reader->avoid_paste);
    }
  };
  for (std::uint32_t i = 0; i < body_count; i++) {
    const cpp_token *src = &body[i];
    switch (va_opt.update(src)) {
    case VAOPT_BEGIN:
      if (i > 0 && !(body[i - 1].flags & TOKEN_PASTE_LEFT))
        add_marker(made_padding(reader, src));
      in_group = true;
      group_start = out.size();
      continue;
    case VAOPT_END:
      in_group = false;
      end_va_opt_group(src);
      continue;
    case VAOPT_DROP:
    case VAOPT_ERROR:
      continue;
    case VAOPT_INCLUDE:
      break;
    }
    if (src->type != CPP_MACRO_ARG) {
      add_token(context, src, src->loc, src->loc, map, tracking == 2 ? index : i);
      index++;
      continue;
    }
    const unsigned parameter = src->val.param.index;
    cpp_macro_argument &arg = args[parameter - 1];
    const bool paste_left = src->flags & TOKEN_PASTE_LEFT;
    const bool after_paste = i > 0 && (body[i - 1].flags & TOKEN_PASTE_LEFT);
    const bool at_group_start = in_group && out.size() == group_start;
    const cpp_token *const *from;
    const location_t *from_locations = nullptr;
    std::size_t from_count;
    if (src->flags & TOKEN_STRINGIFY_ARG) {
      from = &arg.stringified;
      from_count = 1;
    } else if (paste_left || after_paste) {
      from = arg.tokens();
      from_locations = tracking ? arg.locations() : nullptr;
      from_count = arg.count();
      if (after_paste && !paste_left && !out.empty()) {
        const bool last_parameter = parameter == macro->parameter_count;
        if (out.back()->type == CPP_COMMA && (macro->flags & MACRO_VARIADIC) && last_parameter) {
          if (arg.omitted)
            truncate(out.size() - 1);
          else
            out.back() = with_paste_left(reader, out.back(), false);
        } else if (!arg.count() && !at_group_start) {
          out.back() = with_paste_left(reader, out.back(), false);
        }
      }
    } else {
      from = arg.expanded.data();
      from_locations = tracking ? arg.expanded_locations.data() : nullptr;
      from_count = arg.expanded.size();
      // A group's output starts at its first real token.
      while (at_group_start && from_count && (*from)->type == CPP_PADDING) {
        from++;
        from_locations += from_locations ? 1 : 0;
        from_count--;
      }
    }
    if (!in_directive && i > 0 && !after_paste && !at_group_start)
      add_marker(made_padding(reader, src));
    if (!arg.count() && !(src->flags & TOKEN_STRINGIFY_ARG))
      warn_empty_argument(reader, node, macro, parameter);
    const std::size_t start = out.size();
    if (i == handed_over) {
      note_added();
      // The argument's row becomes this row, what came before put in
      // front of it.
      const std::size_t settled_begin = arg.expanded.settled().begin();
      const std::size_t settled_end = arg.expanded.settled().end();
      std::size_t first;
      std::vector<const cpp_token *> items = arg.expanded.surrender(&first);
      const std::size_t cursor =
          put_before(items, first, out.data(), out.size(), row_room_filler());
      out.swap(items);
      context->cursor = cursor;
      window.shift(cursor);
      const std::size_t at = cursor + start;
      if (settled_begin > 0)
        window.breaks();
      if (settled_end > settled_begin)
        window.add_run(at + settled_begin, out.data() + at + settled_begin,
                       settled_end - settled_begin);
      if (settled_end < from_count)
        window.breaks();
      noted = out.size();
      from_count = 0;
    }
    if (!(src->flags & TOKEN_STRINGIFY_ARG))
      reader->rescanned_token_moves += from_count;
    for (std::size_t j = 0; j < from_count; j++) {
      const location_t spelling = from_locations ? from_locations[j] : from[j]->loc;
      if (tracking == 1 && j > 0) {
        // One location for all the tokens of an argument.
        out.push_back(from[j]);
        out_locations.push_back(out_locations[start]);
        continue;
      }
      add_token(context, from[j], spelling, src->loc, map,
                tracking == 2 ? index + std::uint32_t(j) : i);
    }
    index += std::uint32_t(from_count);
    if (paste_left && out.size() > start)
      out.back() = with_paste_left(reader, out.back(), true);
    if (!in_directive && !paste_left)
      add_marker(&reader->avoid_paste);
  }
  wox_assert(!reader->line_table || reader->line_table->macro_maps.used == macro_maps);
  num_macro_tokens_counter += out.size() - context->cursor;
  if (windowed) {
    note_added();
    context->settled_begin = window.begin();
    context->settled_end = window.end();
  }
}

} // namespace

namespace {

// The expansion location a built-in macro sees: with tracking on, inside
// the arguments of a function-like macro, its own LOCATION; else where the
// outermost expansion began.
location_t builtin_location(const cpp_preprocessor *reader, location_t location) {
  const cpp_identifier_node *top = reader->top_most_macro;
  if (tracking_level(reader) && top && cpp_node_get_kind(top) == NK_USER_MACRO &&
      top->value.macro && (top->value.macro->flags & MACRO_FUNCTION_LIKE))
    return location;
  return reader->invocation_location;
}

// The locations of the first COUNT tokens of the object-like MACRO as its
// macro maps record them, each token's own location as both its spelling
// and its definition location: the same for every expansion, so made once
// and shared while they still match the record.
location_t *object_like_locations(cpp_preprocessor *reader, const cpp_macro_record *macro,
                                  std::uint32_t count) {
  shared_macro_locations &shared = reader->expansion_pool->object_like_locations[macro];
  bool same = shared.table == reader->line_table && shared.count == count;
  for (std::uint32_t i = 0; same && i < count; i++)
    same = shared.locations[2 * i] == macro->tokens[i].loc &&
           shared.locations[2 * i + 1] == macro->tokens[i].loc;
  if (same)
    return shared.locations;
  shared = {reader->line_table, linemap_alloc_macro_locations(reader->line_table, count), count};
  for (std::uint32_t i = 0; i < count; i++)
    shared.locations[2 * i] = shared.locations[2 * i + 1] = macro->tokens[i].loc;
  return shared.locations;
}

// Pushes the tokens of MACRO, which has no parameters, expanded at
// LOCATION.
void push_object_like(cpp_preprocessor *reader, cpp_identifier_node *node,
                      const cpp_macro_record *macro, location_t location) {
  std::uint32_t count = macro->count;
  while (count && macro->tokens[count - 1].type == CPP_PASTE)
    count--;
  num_macro_tokens_counter += count;
  if (!tracking_level(reader)) {
    // Replayed straight from the record.
    push_token_context(reader, node, macro->tokens, count);
    return;
  }
  const macro_line_map *map = nullptr;
  if (count)
    map = linemap_start_shared_macro_map(reader->line_table, node, location, count,
                                         object_like_locations(reader, macro, count));
  cpp_token_context *context = push_context(reader, node, CONTEXT_TRACKED);
  context->pointers.resize(count);
  context->locations.resize(count);
  for (std::uint32_t i = 0; i < count; i++) {
    const cpp_token *token = &macro->tokens[i];
    context->pointers[i] = token;
    context->locations[i] = map ? map->start_location + i : token->loc;
  }
}

} // namespace

// A function-like macro's invocation from its gathered arguments to its
// substitution. The reading loop that met the name expands the arguments
// ahead, one after another, while the invocation waits on the pending
// stack: nested invocations cost no machine stack.
struct pending_expansion {
  cpp_macro_arguments args;
  pragma_blocks pragmas;
  cpp_identifier_node *node = nullptr;
  cpp_macro_record *macro = nullptr;
  const cpp_token *name = nullptr;
  location_t location = 0;
  // Where the walk over the body's uses goes on, the argument being
  // expanded and its context, and what the expansion changed.
  std::uint32_t next_use = 0;
  cpp_macro_argument *expanding = nullptr;
  const cpp_token_context *context = nullptr;
  ahead_settings saved{};
  // The reading loop (reading_depth) that expands the arguments.
  unsigned depth = 0;
};

cpp_expansion_pool::~cpp_expansion_pool() {
  for (cpp_token_context *context : spare_contexts)
    delete context;
}

namespace {

// Finished expansions kept for reuse; past this many they are freed.
constexpr std::size_t kept_spare_expansions = 64;

std::unique_ptr<pending_expansion> take_expansion(cpp_preprocessor *reader) {
  std::vector<std::unique_ptr<pending_expansion>> &spare = pool_of(reader).spare_expansions;
  if (spare.empty())
    return std::make_unique<pending_expansion>();
  std::unique_ptr<pending_expansion> expansion = std::move(spare.back());
  spare.pop_back();
  return expansion;
}

void give_back_expansion(cpp_preprocessor *reader, std::unique_ptr<pending_expansion> expansion) {
  std::vector<std::unique_ptr<pending_expansion>> &spare = reader->expansion_pool->spare_expansions;
  if (spare.size() >= kept_spare_expansions || expansion->args.capacity() > 64)
    return;
  for (cpp_macro_argument &arg : expansion->args) {
    empty_for_reuse(arg.own_tokens);
    empty_for_reuse(arg.own_locations);
    arg.expanded.clear_for_reuse(kept_array_entries);
    empty_for_reuse(arg.expanded_locations);
    arg.reset();
  }
  expansion->pragmas.clear();
  expansion->next_use = 0;
  expansion->expanding = nullptr;
  expansion->context = nullptr;
  spare.push_back(std::move(expansion));
}

std::vector<std::unique_ptr<pending_expansion>> &pending_stack(cpp_preprocessor *reader) {
  return reader->expansion_pool->pending;
}

// The expansion whose argument the reading loop at DEPTH is expanding, or
// null.
pending_expansion *expanding_ahead(cpp_preprocessor *reader, unsigned depth) {
  if (!reader->pending_expansions) [[likely]]
    return nullptr;
  pending_expansion *top = pending_stack(reader).back().get();
  return top->depth == depth ? top : nullptr;
}

// Pushes the next argument of EXPANSION that a use expands ahead; false
// when none is left.
bool start_next_argument(cpp_preprocessor *reader, pending_expansion &expansion) {
  cpp_macro_argument *arg =
      next_argument_ahead(reader, expansion.macro, expansion.args, &expansion.next_use);
  if (!arg)
    return false;
  expansion.saved = push_argument_context(reader, *arg);
  expansion.expanding = arg;
  expansion.context = reader->context;
  return true;
}

// Steps 4 to 6 of an expansion, after any substitution: 1, or 2 when
// deferred pragmas from the arguments were pushed above it. MACRO is the
// definition NODE had when its name was read: a directive among the
// arguments may have undefined or redefined NODE since, and records stay
// in the reader's pool until the reader goes, so MACRO is still whole.
// EXPANSION is null for an object-like macro.
int complete_expansion(cpp_preprocessor *reader, cpp_identifier_node *node, cpp_macro_record *macro,
                       const cpp_token *name, location_t location,
                       std::unique_ptr<pending_expansion> expansion) {
  if (expansion && macro->parameter_count)
    replace_args(reader, node, macro, expansion->args, location);
  node->bits |= NODE_DISABLED;
  if (node->value.macro != macro) {
    // The name no longer stands for MACRO: its use is told, but the node's
    // current definition (or the lack of one) is not marked used.
    if (reader->hooks.on_macro_used)
      reader->hooks.on_macro_used(reader, name->loc, node);
  } else if (!(node->bits & NODE_USED)) {
    _cpp_notify_macro_use(reader, node, name->loc);
  } else if (reader->hooks.on_macro_used) {
    reader->hooks.on_macro_used(reader, name->loc, node);
  }
  macro->flags |= MACRO_USED;
  if (!macro->parameter_count)
    push_object_like(reader, node, macro, location);
  reader->about_to_expand = false;
  if (!expansion)
    return 1;
  pragma_blocks pragmas;
  pragmas.swap(expansion->pragmas);
  give_back_expansion(reader, std::move(expansion));
  if (pragmas.empty())
    return 1;
  // The pragmas come first, the first one on top.
  if (!reader->state.directive_mode)
    push_padding(reader, name);
  for (auto block = pragmas.rbegin(); block != pragmas.rend(); ++block)
    push_context(reader, nullptr, CONTEXT_TOKEN_POINTERS)->pointers = std::move(*block);
  return 2;
}

// The result of begin_macro_expansion when the arguments are to be
// expanded ahead by the reading loop, which completes the expansion.
constexpr int expansion_pending = 3;

// 0: NODE stays a plain name; 1: its expansion was pushed; 2: deferred
// pragmas from its arguments were pushed above the expansion; or
// expansion_pending. NAME is at the virtual location LOCATION, read by the
// reading loop at DEPTH.
int begin_macro_expansion(cpp_preprocessor *reader, cpp_identifier_node *node,
                          const cpp_token *name, location_t location, unsigned depth) {
  reader->guard.valid = false;
  reader->state.header_name_wanted = false;
  reader->about_to_expand = true;
  if (cpp_node_get_kind(node) == NK_BUILTIN_MACRO) {
    const int result =
        cpp_builtin_macro_expand(reader, node, name, builtin_location(reader, location));
    reader->about_to_expand = false;
    return result;
  }
  cpp_macro_record *macro = node->value.macro;
  if (!(macro->flags & MACRO_FUNCTION_LIKE))
    return complete_expansion(reader, node, macro, name, location, nullptr);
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
  std::unique_ptr<pending_expansion> expansion = take_expansion(reader);
  bool have_args = false;
  if (token->type == CPP_OPEN_PAREN) {
    state.gathering_args = 2;
    have_args = gather_arguments(reader, node, macro, expansion->args, expansion->pragmas);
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
    give_back_expansion(reader, std::move(expansion));
    if (token->type != CPP_OPEN_PAREN && reader->opts.warn_traditional &&
        !(macro->flags & MACRO_SYSTEM_HEADER))
      cpp_report_warning(reader, CPP_W_TRADITIONAL,
                         "function-like macro %qs must be used with arguments in traditional C",
                         cpp_node_name(node));
    reader->about_to_expand = false;
    return 0;
  }
  expansion->node = node;
  expansion->macro = macro;
  expansion->name = name;
  expansion->location = location;
  expansion->depth = depth;
  if (macro->parameter_count && start_next_argument(reader, *expansion)) {
    pending_stack(reader).push_back(std::move(expansion));
    reader->pending_expansions++;
    return expansion_pending;
  }
  return complete_expansion(reader, node, macro, name, location, std::move(expansion));
}

location_t delivered_location(const cpp_preprocessor *reader, location_t virtual_location);
void finish_module_steps(cpp_preprocessor *reader, const cpp_token *&result);

// Takes RESULT, which the reading loop at EXPANSION's depth read at
// *VIRTUAL_LOCATION, as the next token of the argument EXPANSION expands
// ahead, the way a nested read would have returned it; at the argument's
// end goes on with the next argument, or completes the expansion. The
// token the loop is to deliver then (the padding after the expansion, at
// *VIRTUAL_LOCATION), or null to read on.
const cpp_token *take_ahead(cpp_preprocessor *reader, pending_expansion &expansion,
                            const cpp_token *result, location_t *virtual_location) {
  const location_t location = delivered_location(reader, *virtual_location);
  reader->about_to_expand = true;
  finish_module_steps(reader, result);
  if (result->type != CPP_EOF) {
    reader->rescanned_token_moves++;
    add_expanded_token(reader, expansion.node, *expansion.expanding, result, location);
    return nullptr;
  }
  pop_argument_context(reader, expansion.context, expansion.saved);
  if (start_next_argument(reader, expansion))
    return nullptr;
  std::unique_ptr<pending_expansion> done = std::move(pending_stack(reader).back());
  pending_stack(reader).pop_back();
  reader->pending_expansions--;
  cpp_identifier_node *node = done->node;
  cpp_macro_record *macro = done->macro;
  const cpp_token *name = done->name;
  const location_t name_location = done->location;
  const int expanded =
      complete_expansion(reader, node, macro, name, name_location, std::move(done));
  if (reader->state.directive_mode || expanded == 2)
    return nullptr;
  *virtual_location = name_location;
  return padding_token(reader, name);
}

// The settled run CONTEXT goes on with, in its replay indexes from its
// cursor to *END; false when there is none. An argument's context has the
// part of the settled window of the row its argument views.
bool settled_run(const cpp_token_context *context, std::size_t *end) {
  std::size_t from = context->settled_begin;
  std::size_t to = context->settled_end;
  if (context->end_marker) {
    const cpp_macro_argument *arg = context->source_argument;
    const cpp_token_context *row = arg->view ? arg->viewed : nullptr;
    if (!row || row->serial != arg->viewed_serial || row->end_marker)
      return false;
    const std::size_t start = arg->view_start;
    from = std::max(row->settled_begin, start) - start;
    to = std::min(row->settled_end, start + arg->view_size);
    if (to <= start)
      return false;
    to -= start;
  }
  if (context->cursor < from || context->cursor >= to)
    return false;
  *end = to;
  return true;
}

// Whether every use of parameter PARAMETER (from 1) in MACRO's body takes
// its argument expanded.
bool expanded_uses_only(const cpp_macro_record *macro, unsigned parameter) {
  const std::uint32_t body_count = substituted_count(macro);
  for (std::uint32_t i = 0; i < body_count; i++)
    if (macro->tokens[i].type == CPP_MACRO_ARG && macro->tokens[i].val.param.index == parameter &&
        form_of_use(macro->tokens, i) != use_form::expanded)
      return false;
  return true;
}

// The row whose settled run from BEGIN to END an argument expanded ahead
// takes: the row's array itself when nothing else will read it, so that
// an expansion nested invocations hand outward is not copied at every
// level. CONTEXT is the row's context, or the context of the argument
// EXPANSION expands when that argument views the row (the run then ends
// the view). False when the row must stay.
bool take_row_over(cpp_preprocessor *reader, pending_expansion &expansion,
                   cpp_token_context *context, std::size_t begin, std::size_t end) {
  cpp_token_context *row = context;
  std::size_t first = begin;
  if (context->end_marker) {
    // The viewed row was read to its end while the arguments were
    // gathered, and no other argument and no later use reads the view.
    cpp_macro_argument &arg = *context->source_argument;
    row = const_cast<cpp_token_context *>(arg.viewed);
    if (&arg != expansion.expanding || row->kind != CONTEXT_TOKEN_POINTERS ||
        row->cursor != row->pointers.size())
      return false;
    for (const cpp_macro_argument &other : expansion.args)
      if (&other != &arg && other.view && other.viewed == row)
        return false;
    if (!expanded_uses_only(expansion.macro, unsigned(&arg - expansion.args.data()) + 1))
      return false;
    first = arg.view_start + begin;
    end = arg.view_start + arg.view_size;
  }
  std::vector<const cpp_token *> items;
  items.swap(row->pointers);
  // A row read on keeps the tokens after the run.
  if (row == context)
    row->pointers.assign(items.begin() + std::ptrdiff_t(end), items.end());
  items.resize(end);
  row->cursor = 0;
  row->settled_begin = row->settled_end = 0;
  row->serial = ++reader->expansion_pool->last_serial;
  if (row == context) {
    row->close_parens_known = false;
    row->close_parens = nullptr;
    row->paren_table.clear();
  } else {
    context->cursor = context->view_size;
  }
  expansion.expanding->expanded.adopt_run(std::move(items), first, row_room_filler());
  return true;
}

// Takes the settled run the context being read goes on with as the next
// tokens of the argument EXPANSION expands ahead, as reading them one by
// one would add them; false when there is none (tracking on, no settled
// window, a padding next, or the bound in the way).
bool take_settled_run(cpp_preprocessor *reader, pending_expansion &expansion) {
  cpp_token_context *context = reader->context;
  std::size_t end;
  if (context->kind != CONTEXT_TOKEN_POINTERS || !context->prev || tracking_level(reader) ||
      reader->expansion_dropped || reader->state.header_token_countdown ||
      !settled_run(context, &end))
    return false;
  const std::size_t begin = context->cursor;
  const cpp_token *const *row = context->end_marker ? context->view : context->pointers.data();
  if (row[begin]->type == CPP_PADDING)
    return false;
  token_row &expanded = expansion.expanding->expanded;
  const std::size_t count = end - begin;
  if (expanded.size() + count > reader->opts.max_expansion_tokens)
    return false;
  reader->about_to_expand = true;
  // Taking the row over moves what the argument already has and, for a
  // row read on, the tokens after the run.
  const std::size_t rest =
      context->end_marker ? context->view_size - end : context->pointers.size() - end;
  const bool worth =
      count >= handed_over_minimum &&
      (context->end_marker ? !rest && count > expanded.size() : count > expanded.size() + rest);
  if (worth && take_row_over(reader, expansion, context, begin, end))
    return true;
  expanded.append_run(row + begin, count);
  reader->rescanned_token_moves += count;
  context->cursor = end;
  return true;
}

// The name token NAME as a copy that is never expanded.
const cpp_token *never_expanded(cpp_preprocessor *reader, const cpp_token *name) {
  cpp_token *copy = _cpp_next_temporary_token(reader);
  *copy = *name;
  copy->flags |= TOKEN_NO_EXPAND;
  return copy;
}

// A conditional macro NAME: the node the client's hook wants expanded in
// its place, or null. A hook that peeks past NAME may take the whitespace
// before the next token away; a padding puts it back.
cpp_identifier_node *conditional_macro_choice(cpp_preprocessor *reader, const cpp_token *name) {
  if (!reader->hooks.expand_conditional_macro)
    return nullptr;
  auto spaced = [](const cpp_token *token) {
    return token->type == CPP_PADDING || (token->flags & TOKEN_PREV_WHITE);
  };
  const cpp_token *next = cpp_look_ahead_token(reader, 0);
  const cpp_token before = *next;
  cpp_identifier_node *chosen = reader->hooks.expand_conditional_macro(reader, name);
  if (!chosen && spaced(&before) && !spaced(cpp_look_ahead_token(reader, 0))) {
    const cpp_token *source = before.val.padding_source;
    if (before.type != CPP_PADDING) {
      cpp_token *copy = make_token(reader, before);
      copy->flags |= TOKEN_PREV_WHITE;
      source = copy;
    }
    push_padding(reader, source);
  }
  return chosen;
}

} // namespace

const cpp_token *_cpp_look_ahead_in_contexts(cpp_preprocessor *reader, unsigned *index) {
  for (cpp_token_context *context = reader->context; context && context->prev;
       context = context->prev) {
    std::size_t remaining;
    if (context->kind == CONTEXT_TOKENS)
      remaining = std::size_t(context->last_token - context->first_token);
    else
      remaining = replay_count(context) - context->cursor;
    if (remaining > *index) {
      if (context->kind == CONTEXT_TOKENS)
        return context->first_token + *index;
      location_t unused;
      return replayed(context, context->cursor + *index, &unused);
    }
    *index -= unsigned(remaining);
  }
  return nullptr;
}

void _cpp_enter_token_context(cpp_preprocessor *reader, cpp_identifier_node *node,
                              const cpp_token *tokens, std::size_t count) {
  if (!node)
    node = current_context(reader)->macro;
  push_token_context(reader, node, tokens, count);
}

bool cpp_in_system_header_macro(cpp_preprocessor *reader) {
  const cpp_identifier_node *node = current_context(reader)->macro;
  if (!node)
    return false;
  if (cpp_node_get_kind(node) == NK_BUILTIN_MACRO)
    return true;
  return cpp_node_get_kind(node) == NK_USER_MACRO && node->value.macro &&
         (node->value.macro->flags & MACRO_SYSTEM_HEADER);
}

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
  if (context->macro) {
    reader->macro_contexts--;
    if (context->macro != context->prev->macro)
      context->macro->bits &= ~NODE_DISABLED;
  }
  _cpp_release_buffers(reader, context->owned_block);
  reader->context = context->prev;
  reader->context->next = nullptr;
  recycle_context(reader, context);
}

void _cpp_destroy_contexts(cpp_preprocessor *reader) {
  if (!reader->context)
    return;
  while (reader->context->prev)
    _cpp_pop_context(reader);
  delete reader->base_context;
  reader->base_context = reader->context = nullptr;
  delete reader->expansion_pool;
  reader->expansion_pool = nullptr;
}

void _cpp_backup_tokens(cpp_preprocessor *reader, unsigned count) {
  if (!in_macro_context(reader)) {
    backup_lexer_tokens(reader, count);
    return;
  }
  wox_assert(count == 1);
  backup_one(reader);
}

namespace {

// The header-unit name an import line's countdown reached at TOKEN, or
// TOKEN itself when it cannot name one.
const cpp_token *header_unit_name(cpp_preprocessor *reader, const cpp_token *token,
                                  unsigned countdown) {
  reader->state.header_name_wanted = false;
  std::string name;
  bool angle = true;
  if (token->type == CPP_HEADER_NAME ||
      (token->type == CPP_STRING && token->val.str.text[0] != 'R')) {
    name.assign(reinterpret_cast<const char *>(token->val.str.text) + 1, token->val.str.len - 2);
    angle = token->type == CPP_HEADER_NAME;
  } else if (token->type == CPP_LESS) {
    char *gathered = gather_bracket_header_name(reader);
    name = gathered;
    std::free(gathered);
  } else {
    return token;
  }
  if ((countdown >> 4) == 0) {
    const char *path = cpp_locate_header_unit(reader, name.c_str(), angle, token->loc);
    name = path ? path : "";
  }
  if (!name.empty() && name[0] != '/' && name.compare(0, 2, "./") != 0)
    name.insert(0, "./");
  std::deque<std::string> &texts = pool_of(reader).texts;
  texts.push_back(std::move(name));
  const std::string &kept = texts.back();
  cpp_token *result = make_token(reader, *token);
  result->type = CPP_HEADER_NAME;
  result->val.str.text = reinterpret_cast<const unsigned char *>(kept.data());
  result->val.str.len = std::uint32_t(kept.size());
  return result;
}

// The module steps after each token: an import line's header name, and
// the check that no '.' or ':' of a module name comes from a macro.
void finish_module_steps(cpp_preprocessor *reader, const cpp_token *&result) {
  cpp_lexer_state &state = reader->state;
  const bool filler = result->type == CPP_PADDING || result->type == CPP_COMMENT;
  if (state.header_token_countdown && !state.gathering_args && !filler) {
    const unsigned countdown = --state.header_token_countdown;
    if ((countdown & 0xf) == 0) {
      state.header_token_countdown = 0;
      result = header_unit_name(reader, result, countdown);
    }
  }
  if (reader->module_dot_colon && !reader->about_to_expand) {
    if (result->type == CPP_DOT || result->type == CPP_COLON)
      cpp_report_error_at(reader, CPP_DL_ERROR, result->loc,
                          "%qc in module name or partition comes from or after macro expansion",
                          result->type == CPP_DOT ? '.' : ':');
    if (!filler)
      reader->module_dot_colon = false;
  }
}

// Whether the client's call finds the line's tokens held by nothing in
// the reader: no expansion being set up or replayed, no arguments being
// gathered, no directive or pragma line, nothing looked ahead or stepped
// back and no keep count. Token pointers that arguments, contexts and
// directives hold stay within these.
bool line_tokens_unheld(const cpp_preprocessor *reader) {
  const cpp_lexer_state &state = reader->state;
  return !reader->about_to_expand && !reader->token_keep_count && !reader->lookahead_count &&
         !reader->expansion_nesting && !reader->pending_expansions && !state.gathering_args &&
         !state.directive_mode && !state.in_pragma_line;
}

// Tokens made before the last reuse of the token runs are dropped; those
// made since wait for the next one. Small amounts wait longer.
void age_made_tokens(cpp_expansion_pool &pool) {
  constexpr std::size_t kept_made_tokens = 1024;
  if (pool.made.size() + pool.texts.size() < kept_made_tokens)
    return;
  pool.made_before.clear();
  pool.texts_before.clear();
  pool.made.swap(pool.made_before);
  pool.texts.swap(pool.texts_before);
}

// At the start of a line in the base context: nothing holds the tokens
// made on the lines before.
void drop_made_tokens(cpp_expansion_pool &pool) {
  if (!pool.made.empty())
    pool.made.clear();
  if (!pool.texts.empty())
    pool.texts.clear();
  if (!pool.made_before.empty())
    pool.made_before.clear();
  if (!pool.texts_before.empty())
    pool.texts_before.clear();
}

// Whether expanding NODE, a macro with a definition, would read a
// traditional macro's text as tokens: then, after the internal error, its
// name stays as it is. Directives of a traditional reader read such names
// with expansion blocked, which is never an expansion.
bool text_record_refused(cpp_preprocessor *reader, const cpp_identifier_node *node) {
  if (cpp_node_get_kind(node) != NK_USER_MACRO || macro_kind(node->value.macro) != MACRO_KIND_TEXT)
      [[likely]]
    return false;
  _cpp_refuse_text_as_tokens(reader);
  return true;
}

// Once an outermost expansion passed max_expansion_tokens, the reader
// outside every expansion drops what is left of it.
bool drop_rest_of_expansion(cpp_preprocessor *reader) {
  if (!reader->expansion_dropped || reader->expansion_nesting || reader->pending_expansions ||
      reader->state.gathering_args)
    return false;
  while (in_macro_context(reader)) {
    if (reader->context->macro)
      num_expanded_macros_counter++;
    _cpp_pop_context(reader);
  }
  reader->expansion_dropped = false;
  return true;
}

} // namespace

namespace {

// One token of the stream as the reading loop at DEPTH gives it, with its
// virtual location in *VIRTUAL_LOCATION; arguments it starts expanding
// ahead are read on by the same loop.
const cpp_token *read_one(cpp_preprocessor *reader, location_t *virtual_location, unsigned depth) {
  const cpp_token *result;
  for (;;) {
    cpp_token_context *context = current_context(reader);
    const bool in_directive = reader->state.directive_mode != 0;
    if (context->prev && drop_rest_of_expansion(reader))
      continue;
    if (!context->prev) {
      // A line that has not left the first run costs one comparison here.
      if (reader->current_run != &reader->first_run && context == reader->base_context &&
          line_tokens_unheld(reader) && _cpp_reuse_token_runs(reader))
        age_made_tokens(*reader->expansion_pool);
      result = _cpp_lex_token(reader);
      *virtual_location = result->loc;
      // Only the real base context, not the one _Pragma reads through,
      // ends the life of the tokens made so far.
      if ((result->flags & TOKEN_BOL) && !reader->token_keep_count &&
          !reader->state.gathering_args && context == reader->base_context)
        drop_made_tokens(*reader->expansion_pool);
    } else if (!context_exhausted(context)) {
      result = context_next(context, virtual_location);
      if (result->flags & TOKEN_PASTE_LEFT) {
        paste_all_tokens(reader, result, *virtual_location);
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
      result = never_expanded(reader, result);
      break;
    }
    if (!reader->about_to_expand && !in_macro_context(reader)) {
      reader->invocation_location = result->loc;
      reader->top_most_macro = node;
    }
    if (reader->state.expansion_blocked)
      break;
    if (result->flags & TOKEN_NO_DOT_COLON)
      reader->module_dot_colon = true;
    if (!reader->expansion_nesting && !in_macro_context(reader))
      reader->expansion_dropped = false;
    if (reader->expansion_dropped || !_cpp_expansion_nesting_allows(reader, result)) {
      result = never_expanded(reader, result);
      break;
    }
    if (node->bits & NODE_CONDITIONAL) {
      cpp_identifier_node *chosen = conditional_macro_choice(reader, result);
      if (!chosen || !cpp_node_is_macro(chosen) ||
          (cpp_node_get_kind(chosen) == NK_USER_MACRO && !chosen->value.macro))
        break;
      node = chosen;
    }
    if (text_record_refused(reader, node))
      break;
    if (const int expanded =
            begin_macro_expansion(reader, node, result, *virtual_location, depth)) {
      if (reader->state.directive_mode || expanded == 2 || expanded == expansion_pending)
        continue;
      result = padding_token(reader, result);
      break;
    }
    break;
  }
  return result;
}

location_t delivered_location(const cpp_preprocessor *reader, location_t virtual_location) {
  if (reader->opts.traditional && reader->state.directive_mode)
    return reader->directive_line;
  if (!tracking_level(reader) && reader->context->prev)
    return reader->invocation_location;
  return virtual_location;
}

} // namespace

const cpp_token *cpp_next_token_with_location(cpp_preprocessor *reader, location_t *location) {
  if (const cpp_token *refused = _cpp_refused_token_request(reader)) [[unlikely]] {
    if (location)
      *location = 0;
    return refused;
  }
  const unsigned depth = ++reader->reading_depth;
  const bool saved_about = reader->about_to_expand;
  location_t virtual_location = 0;
  const cpp_token *result = nullptr;
  for (;;) {
    if (!result) {
      pending_expansion *ahead = expanding_ahead(reader, depth);
      if (ahead && take_settled_run(reader, *ahead))
        continue;
      result = read_one(reader, &virtual_location, depth);
    }
    pending_expansion *ahead = expanding_ahead(reader, depth);
    if (!ahead)
      break;
    result = take_ahead(reader, *ahead, result, &virtual_location);
  }
  if (location)
    *location = delivered_location(reader, virtual_location);
  reader->about_to_expand = saved_about;
  finish_module_steps(reader, result);
  reader->reading_depth--;
  return result;
}

void cpp_scan_without_output(cpp_preprocessor *reader) {
  reader->buffer->flags |= BUFFER_STOP_AT_END;
  reader->state.discarding_output = true;
  reader->state.expansion_blocked++;
  if (reader->opts.traditional) {
    while (_cpp_read_trad_line(reader)) {
    }
  } else {
    while (cpp_next_token(reader)->type != CPP_EOF) {
    }
  }
  reader->state.expansion_blocked--;
  reader->state.discarding_output = false;
}

const cpp_token *cpp_next_token(cpp_preprocessor *reader) {
  return cpp_next_token_with_location(reader, nullptr);
}

const cpp_token *cpp_next_token_no_padding(cpp_preprocessor *reader) {
  for (;;) {
    const cpp_token *token = cpp_next_token(reader);
    if (token->type == CPP_PADDING)
      continue;
    // The end of a directive stays for the directive's own end check.
    if (token->type == CPP_EOF && reader->state.directive_mode && !in_macro_context(reader))
      _cpp_backup_tokens(reader, 1);
    return token;
  }
}

// The _Pragma operator's reading from the lexer: the empty context reads
// like the base context, and what it makes is kept by the real base so that
// tokens copied out of the pragma outlive it.
cpp_token_context *_cpp_install_empty_context(cpp_preprocessor *reader) {
  cpp_token_context *saved = current_context(reader);
  auto *empty = new cpp_token_context;
  empty->base = saved->base ? saved->base : saved;
  reader->context = empty;
  return saved;
}

void _cpp_reinstate_context(cpp_preprocessor *reader, cpp_token_context *saved) {
  while (reader->context->prev)
    _cpp_pop_context(reader);
  delete reader->context;
  reader->context = saved;
}

void _cpp_push_token_copies(cpp_preprocessor *reader, const cpp_token *tokens, std::size_t count) {
  cpp_token_context *own = push_context(reader, nullptr, CONTEXT_TOKEN_POINTERS);
  for (std::size_t i = 0; i < count; i++)
    own->pointers.push_back(make_token(reader, tokens[i]));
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
