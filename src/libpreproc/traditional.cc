// Traditional mode's scanner: each logical line is copied byte by byte into
// the output buffer while macro names are replaced by their text, pushed
// as text contexts and scanned again. Quotes only matter for what they
// hide; a '#' is a directive only as the first byte of a line.
#include "libpreproc/traditional-state.h"

#include "portability/alloc-or-die.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Depth of contexts beyond which a function-like macro found again in the
// chain counts as recursion.
constexpr unsigned max_trad_recursion = 20;

// What the scan expects next. Names are expanded only in ST_NONE and ST_FUN_OPEN, so the operand
// of "defined", a predicate and its answer, and arguments being gathered all stay as written.
enum scan_state : unsigned char {
  ST_NONE = 0,
  ST_FUN_OPEN = 1,
  ST_FUN_ARGS = 2,
  ST_DEFINED = 3,
  ST_DEFINED_PAREN = 4,
  ST_HASH = 5,
  ST_PREDICATE = 6,
  ST_ANSWER = 7,
};

// The function-like invocation being read.
struct fun_macro {
  cpp_identifier_node *node = nullptr;
  // Offsets rather than pointers, because the output may move as it grows. For "F(ab,c)" at offset
  // 0 they are 2, 5 and 7: each argument runs to one byte before the next offset, that byte being
  // the ',' or ')'.
  std::vector<std::size_t> args; // parameters + 1 offsets into the output
  unsigned params = 0;
  unsigned argc = 0;
  std::size_t offset = 0; // the name's offset in the output
  location_t line = 0;

  // Arguments beyond the parameters are counted but not stored, so the later count check sees the
  // true number and the vector is not overrun.
  void save_argument(std::size_t at) {
    argc++;
    if (argc <= params)
      args[argc] = at;
  }
};

// The operators that take an operand are invoked like function-like
// macros, their operand read from a buffer of its own: read from the
// input, it would be lexed under the scan that copies it.
bool is_has_operator(const cpp_identifier_node *node) {
  if (cpp_node_get_kind(node) != NK_BUILTIN_MACRO)
    return false;
  // Depends on the enumerators of all such operators standing together between these two.
  return node->value.builtin >= BT_HAS_ATTRIBUTE && node->value.builtin <= BT_HAS_EXTENSION;
}

bool function_like_p(const cpp_identifier_node *node) {
  if (cpp_node_get_kind(node) == NK_USER_MACRO)
    return node->value.macro && (node->value.macro->flags & MACRO_FUNCTION_LIKE);
  return is_has_operator(node);
}

bool trad_idchar_p(const cpp_preprocessor *reader, unsigned char c) {
  return lex_idchar_p(c) || (c == '$' && reader->opts.dollars_in_identifiers);
}

// A directive name after P in assembler source, where other lines that
// start with '#' are text.
bool assembler_directive_p(cpp_preprocessor *reader, const unsigned char *p) {
  // Stops at the line's newline at the latest. A '#' followed by a number, for example, is no
  // directive here and the line is copied as text.
  while (lex_hspace_p(*p))
    p++;
  if (!lex_idstart_p(*p) && !(*p == '$' && reader->opts.dollars_in_identifiers))
    return false;
  const unsigned char *end = p;
  while (trad_idchar_p(reader, *end))
    end++;
  return cpp_node_is_directive(cpp_find_identifier(reader, p, std::uint32_t(end - p)));
}

// Whether a line whose first byte is at LINE starts a directive.
bool directive_line_p(cpp_preprocessor *reader, const unsigned char *line) {
  return *line == '#' &&
         (reader->opts.language != lang_asm || assembler_directive_p(reader, line + 1));
}

// Copies one logical line. The cursor is kept in m_cur while scanning, so store_context() must run
// before anything that pushes a context or reads the buffer's cursor, and load_context() after the
// context has changed.
class line_copier {
public:
  line_copier(cpp_preprocessor *reader, cpp_macro_record *macro, bool in_args)
      : m_reader(reader), m_trad(trad_state_of(reader)), m_macro(macro), m_in_args(in_args) {}
  bool run();

private:
  cpp_preprocessor *m_reader;
  cpp_trad_state &m_trad;
  cpp_macro_record *m_macro;
  bool m_in_args;
  const unsigned char *m_cur = nullptr;
  unsigned char m_quote = 0;
  unsigned m_depth = 0;
  scan_state m_state = ST_NONE;
  fun_macro m_fun;

  trad_output &out() { return m_trad.out; }
  bool in_base() const { return trad_in_base_context(m_reader); }
  void load_context() {
    if (in_base())
      m_cur = m_reader->buffer->cursor;
    else
      m_cur = m_reader->context->text_cursor;
  }
  void store_context() {
    if (in_base())
      m_reader->buffer->cursor = m_cur;
    else
      m_reader->context->text_cursor = m_cur;
  }
  // Reserves room for the rest of the current text in one step. This may move the output, so
  // pointers into it must not be held across the call.
  void ensure_line_room() {
    const unsigned char *limit =
        in_base() ? current_line_limit(m_reader->buffer) : m_reader->context->text_limit;
    out().ensure(limit > m_cur ? std::size_t(limit - m_cur) + 3 : 3);
  }
  bool base_newline();
  void directive_line(const unsigned char *hash);
  bool identifier(const unsigned char *start);
  void complete_invocation();
  void expand_has_operator(const std::string &argument);
  void push_macro_text(cpp_macro_record *macro);
  void copy_comment();
};

void line_copier::copy_comment() {
  cpp_preprocessor *reader = m_reader;
  const cpp_option_block &o = reader->opts;
  // The '/' is the last byte of the output, the cursor on the '*'.
  const std::size_t slash = out().used() - 1;
  const unsigned char *start = m_cur - 1;
  bool unterminated = false;
  if (in_base()) {
    store_context();
    unterminated = _cpp_skip_block_comment(reader);
    m_cur = reader->buffer->cursor;
  } else {
    const unsigned char *p = m_cur + 1;
    while (*p != '\n' && !(p[0] == '*' && p[1] == '/'))
      p++;
    unterminated = *p == '\n';
    m_cur = unterminated ? p : p + 2;
  }
  if (unterminated)
    cpp_report_error_at_line(reader, CPP_DL_ERROR, out().line, 0, "unterminated comment");
  // In a directive other than a definition the comment always goes, whatever the options say.
  const bool drop = reader->state.directive_mode
                        ? (m_macro ? o.drop_comments_in_macros : true)
                        : o.drop_comments;
  out().cur = out().base + slash;
  if (reader->state.directive_mode && !m_macro) {
    out().put(' ');
    return;
  }
  if (drop)
    return;
  // A comment spanning lines is copied as the input held it.
  out().append(start, std::size_t(m_cur - start));
  // Closes the copied comment so that it cannot swallow the output that follows it.
  if (unterminated)
    out().append(reinterpret_cast<const unsigned char *>("*/"), 2);
}

// Ends a line of the base context; true when the arguments being gathered
// go on in the next line.
bool line_copier::base_newline() {
  cpp_preprocessor *reader = m_reader;
  cpp_input_buffer *buffer = reader->buffer;
  store_context();
  // A has-operator's operand is read from a buffer of its own, which must not advance the line
  // table.
  if (!m_in_args) {
    buffer->flags |= BUFFER_NEEDS_LINE;
    line_map_table *table = reader->line_table;
    if (buffer->cursor < buffer->text_end)
      linemap_line_start(table, current_source_line(table) + 1, 0);
  }
  if (m_state != ST_FUN_OPEN && m_state != ST_FUN_ARGS)
    return false;
  // Arguments do not run on past a directive's line, a has-operator's operand, the end of the
  // input or a change of buffer.
  if (reader->state.directive_mode || m_in_args || !_cpp_load_fresh_line(reader) ||
      reader->buffer != buffer)
    return false;
  // A name whose '(' has not come yet is not invoked by a directive line:
  // its line ends before it, and the directive runs as the next line.
  if (m_state == ST_FUN_OPEN && directive_line_p(reader, buffer->cursor))
    return false;
  // The newline just copied becomes a blank, so an argument spread over lines ends up on one.
  // While the '(' is still awaited the newline stays, because the name may prove to be plain text.
  if (m_state == ST_FUN_ARGS)
    out().cur[-1] = ' ';
  load_context();
  ensure_line_room();
  return true;
}

void line_copier::directive_line(const unsigned char *hash) {
  cpp_preprocessor *reader = m_reader;
  cpp_input_buffer *buffer = reader->buffer;
  const unsigned char *p = hash + 1;
  while (lex_hspace_p(*p))
    p++;
  // The dispatcher reads the directive's name from the buffer's cursor, so it is set just behind
  // the '#', not behind the blanks.
  buffer->cursor = hash + 1;
  if (*p == '\n') {
    // The null directive.
    m_cur = p + 1;
    store_context();
    buffer->flags |= BUFFER_NEEDS_LINE;
    if (m_cur < buffer->text_end)
      linemap_line_start(reader->line_table, current_source_line(reader->line_table) + 1, 0);
    return;
  }
  _cpp_dispatch_directive(reader, false);
}

// START is the name's first byte in the source, which run() has already put into the output. The
// other bytes follow here, and name_offset lets an expansion take the whole name back out.
bool line_copier::identifier(const unsigned char *start) {
  cpp_preprocessor *reader = m_reader;
  while (trad_idchar_p(reader, *m_cur))
    out().put(*m_cur++);
  cpp_identifier_node *node = cpp_find_identifier(reader, start, std::uint32_t(m_cur - start));
  const std::size_t name_offset = out().used() - std::size_t(m_cur - start);
  if ((m_state == ST_NONE || m_state == ST_FUN_OPEN) && cpp_node_is_macro(node) &&
      !reader->state.expansion_blocked) {
    if (!reader->state.directive_mode)
      reader->guard.valid = false;
    if (!function_like_p(node)) {
      if (cpp_node_get_kind(node) == NK_USER_MACRO && !node->value.macro)
        return false;
      // A macro that is recursive or over the line's budget is left in the output as a plain name.
      if (!trad_recursive_macro_p(reader, node) && trad_expansion_allowed(reader)) {
        out().cur = out().base + name_offset;
        // The position behind the name must be saved before the push, as scanning resumes there
        // once the replacement text is used up.
        store_context();
        push_trad_replacement_text(reader, node);
        load_context();
        ensure_line_room();
      }
      return true;
    }
    // The name stays in the output until its '(' turns up. In "F G(1)" the second name simply
    // takes over the record and F remains text.
    m_state = ST_FUN_OPEN;
    m_fun = {};
    m_fun.node = node;
    m_fun.params = is_has_operator(node) ? 1 : node->value.macro->parameter_count;
    m_fun.args.assign(m_fun.params + 1, 0);
    m_fun.offset = name_offset;
    m_fun.line = reader->line_table->highest_line;
    return true;
  }
  // Reached for a parameter because definitions are read with expansion blocked. The name is cut
  // off first, so the block saved holds only the text in front of it.
  if (m_macro && cpp_node_get_kind(node) == NK_MACRO_ARG) {
    out().cur = out().base + name_offset;
    save_trad_replacement_text(reader, m_macro, node->value.arg_index);
  } else if (m_state == ST_HASH) {
    m_state = ST_PREDICATE;
    return true;
  } else if (m_trad.in_expression && node == reader->node_defined) {
    m_state = ST_DEFINED;
    return true;
  }
  if (m_state == ST_FUN_OPEN)
    m_state = ST_NONE;
  return true;
}

void line_copier::push_macro_text(cpp_macro_record *macro) {
  cpp_preprocessor *reader = m_reader;
  const unsigned char *base = out().base;
  // The record's own text is pushed without a copy, its newline included, so the context owns
  // nothing.
  if (!macro->parameter_count) {
    push_trad_text(reader, m_fun.node, trad_record_text(macro), macro->count + 1,
                            nullptr);
    return;
  }
  // Starts at 1 for the closing newline. Arguments count double because inside a string literal
  // each byte may get a backslash in front.
  std::size_t size = 1;
  const unsigned char *p = trad_record_text(macro);
  for (;;) {
    const auto *block = reinterpret_cast<const cpp_trad_text_block *>(p);
    size += block->length;
    if (!block->arg_index)
      break;
    const unsigned index = block->arg_index - 1u;
    size += 2 * (m_fun.args[index + 1] - m_fun.args[index]);
    p += trad_block_size(block->length);
  }
  cpp_pool_buffer *owned = _cpp_take_buffer(reader, size);
  unsigned char *dest = owned->front;
  // Counts the '"' in the body only, not in arguments. An odd number means the next parameter is
  // inside a string: for the body "x" in quotes, the first block holds one '"'.
  unsigned quotes = 0;
  p = trad_record_text(macro);
  for (;;) {
    const auto *block = reinterpret_cast<const cpp_trad_text_block *>(p);
    const unsigned char *text = trad_block_text(block);
    std::memcpy(dest, text, block->length);
    dest += block->length;
    quotes += unsigned(std::count(text, text + block->length, '"'));
    if (!block->arg_index)
      break;
    const unsigned index = block->arg_index - 1u;
    const unsigned char *arg = base + m_fun.args[index];
    // The last byte of the span is the ',' or ')' that ended the argument.
    const std::size_t length = m_fun.args[index + 1] - m_fun.args[index] - 1;
    if (quotes & 1) {
      // The parameter stands inside a string literal.
      bool in_string = false;
      for (std::size_t i = 0; i < length; i++) {
        const unsigned char c = arg[i];
        if (c == '"') {
          *dest++ = '\\';
          if (i && arg[i - 1] != '\\')
            in_string = !in_string;
        } else if (c == '\\' && in_string) {
          *dest++ = '\\';
        }
        *dest++ = c;
      }
    } else {
      std::memcpy(dest, arg, length);
      dest += length;
    }
    p += trad_block_size(block->length);
  }
  *dest++ = '\n';
  push_trad_text(reader, m_fun.node, owned->front, std::size_t(dest - owned->front),
                          owned);
}

// The operand is scanned through this same output buffer, behind MARK, so the output is cut back
// before the result is pushed. The newline added ends the context's text.
void line_copier::expand_has_operator(const std::string &argument) {
  cpp_preprocessor *reader = m_reader;
  const std::size_t mark = out().used();
  std::string text = trad_has_operator_text(reader, m_fun.node, argument, m_fun.line);
  out().cur = out().base + mark;
  text += '\n';
  cpp_pool_buffer *owned = _cpp_take_buffer(reader, text.size());
  std::memcpy(owned->front, text.data(), text.size());
  push_trad_text(reader, m_fun.node, owned->front, text.size(), owned);
}

void line_copier::complete_invocation() {
  cpp_preprocessor *reader = m_reader;
  const std::size_t end = out().used();
  // The ')' is already in the output, so END closes the last argument just as a comma closes the
  // others.
  m_fun.save_argument(end);
  cpp_identifier_node *node = m_fun.node;
  // Nothing between the parentheses is no argument to a macro without
  // parameters.
  if (m_fun.argc == 1 && m_fun.params == 0 && end == m_fun.args[0] + 1)
    m_fun.argc = 0;
  store_context();
  if (is_has_operator(node)) {
    const unsigned char *arg = out().base + m_fun.args[0];
    // A copy is needed because the output it comes from is cut back and written again while the
    // operand is scanned.
    const std::string argument(reinterpret_cast<const char *>(arg), std::size_t(out().cur - arg));
    out().cur = out().base + m_fun.offset;
    expand_has_operator(argument);
  } else {
    cpp_macro_record *macro = node->value.macro;
    if (!(node->bits & NODE_USED))
      _cpp_notify_macro_use(reader, node, m_fun.line);
    macro->flags |= MACRO_USED;
    // On failure nothing has been cut, so the invocation stays in the output as written.
    if (!check_macro_argument_count(reader, node, macro, m_fun.argc) ||
        !trad_expansion_allowed(reader))
      return;
    // The arguments are read from the output, so the replacement is built before that part is
    // given up for new text.
    push_macro_text(macro);
    out().cur = out().base + m_fun.offset;
  }
  load_context();
  ensure_line_room();
}

bool line_copier::run() {
  cpp_preprocessor *reader = m_reader;
  cpp_lexer_state &state = reader->state;
  bool header_ok = state.header_name_wanted;
  // A has-operator's operand is appended to the output of the line that contains it and counts
  // against that line's budget, so neither starts afresh.
  if (!m_in_args) {
    out().cur = out().base;
    out().line = reader->line_table->highest_line;
    m_trad.line_expansion_bytes = 0;
    m_trad.budget_reported = false;
  }
  load_context();
  ensure_line_room();
  for (;;) {
    if (in_base()) {
      cpp_input_buffer *buffer = reader->buffer;
      // Line notes belong to the buffer, so they are handled only in the base context, each before
      // the byte at its position is read.
      if (buffer->notes && buffer->next_note < buffer->note_count &&
          buffer->notes[buffer->next_note].pos <= m_cur) {
        buffer->cursor = m_cur;
        _cpp_process_line_notes(reader, false);
      }
    }
    const unsigned char *const at = m_cur;
    const unsigned char c = *m_cur++;
    out().put(c);
    // Blanks leave the state alone, so "F (1)" is still an invocation.
    if (lex_hspace_p(c))
      continue;
    switch (c) {
    case '\n':
      // The state outlives the pop: with G defined as F, the name F from G's text can take its '('
      // from the text after G.
      if (!in_base()) {
        // The newline only ends the text; it is no part of the line.
        out().cur--;
        _cpp_pop_context(reader);
        load_context();
        ensure_line_room();
        continue;
      }
      if (base_newline())
        continue;
      break;
    case '"':
    case '\'':
      if (c == m_quote)
        m_quote = 0;
      else if (!m_quote)
        m_quote = c;
      break;
    case '\\':
      // Copying the escaped byte along with its backslash keeps it from opening or closing a
      // quote.
      if (*m_cur == '"' || *m_cur == '\'' || *m_cur == '\\')
        out().put(*m_cur++);
      break;
    case '/':
      if (!m_quote && *m_cur == '*') {
        copy_comment();
        ensure_line_room();
        continue;
      }
      break;
    case '<':
      // Where a header name is expected '<' acts as a quote closed by '>', so names inside it are
      // not expanded.
      if (header_ok && !m_quote) {
        m_quote = '>';
        continue;
      }
      break;
    case '>':
      if (c == m_quote) {
        m_quote = 0;
        continue;
      }
      break;
    case '#':
      // A '#' out of a macro's text starts no directive, hence the base context test. Skipped
      // groups are not excluded, as the directives that end them must be seen.
      if (out().used() == 1 && in_base() && !state.directive_mode && !m_in_args &&
          directive_line_p(reader, at)) {
        directive_line(at);
        return false;
      }
      if (m_trad.in_expression) {
        m_state = ST_HASH;
        continue;
      }
      break;
    case '(':
      if (m_quote)
        break;
      m_depth++;
      if (m_state == ST_FUN_OPEN) {
        // Tested only at the '(', because without one the name is no invocation.
        if (trad_recursive_macro_p(reader, m_fun.node)) {
          m_state = ST_NONE;
        } else {
          m_state = ST_FUN_ARGS;
          // Depth restarts at the invocation's own '(', so the ')' that brings it to 0 is the
          // matching one.
          m_depth = 1;
          m_fun.args[0] = out().used();
        }
        continue;
      }
      if (m_state == ST_PREDICATE)
        m_state = ST_ANSWER;
      else if (m_state == ST_DEFINED)
        m_state = ST_DEFINED_PAREN;
      continue;
    case ',':
      // In F(g(1,2),3) the inner comma is at depth 2 and stays part of the first argument.
      if (!m_quote && m_state == ST_FUN_ARGS && m_depth == 1) {
        m_fun.save_argument(out().used());
        continue;
      }
      break;
    case ')':
      if (m_quote)
        break;
      // The depth may already be 0, from a stray ')' or after an invocation reset it, and must not
      // wrap around.
      if (m_depth)
        m_depth--;
      if (m_state == ST_FUN_ARGS && m_depth == 0) {
        // Cleared before the call, so an invocation that is refused leaves the scan in its
        // ordinary state.
        m_state = ST_NONE;
        complete_invocation();
      } else if (m_state == ST_DEFINED_PAREN || m_state == ST_ANSWER) {
        m_state = ST_NONE;
      }
      continue;
    default:
      // Quoted text is searched for names only while a definition is read, since parameters inside
      // strings are replaced too.
      if ((lex_idstart_p(c) || (c == '$' && reader->opts.dollars_in_identifiers)) &&
          !state.skipping_group && (!m_quote || m_macro)) {
        if (identifier(at))
          continue;
      }
      break;
    }
    if (c == '\n')
      break;
    if (!state.directive_mode)
      reader->guard.valid = false;
    header_ok = false;
    // Something other than what was awaited came first, as in "F + (1)": F is then plain text.
    // States inside parentheses last until their ')'.
    if (m_state == ST_FUN_OPEN || m_state == ST_DEFINED || m_state == ST_HASH ||
        m_state == ST_PREDICATE)
      m_state = ST_NONE;
  }
  // The line ended while the arguments were gathered.
  if (m_state == ST_FUN_ARGS)
    cpp_report_error_at_line(reader, CPP_DL_ERROR, m_fun.line, 0,
                             "unterminated argument list invoking macro %qs",
                             cpp_node_name(m_fun.node));
  return true;
}

} // namespace

// Each call has its own quote, depth and state, so an operand can be copied while another copy is
// under way. The output buffer is shared.
bool _cpp_copy_logical_line(cpp_preprocessor *reader, cpp_macro_record *macro, bool in_args) {
  line_copier copier(reader, macro, in_args);
  return copier.run();
}

// Arguments are not expanded before they are substituted, so in F(F(1)) the inner F is met inside
// the outer one's text and has to be expanded. A function-like macro therefore counts as recursive
// only if its context lies more than max_trad_recursion levels down; an object-like one does at
// once.
bool trad_recursive_macro_p(cpp_preprocessor *reader, cpp_identifier_node *node) {
  if (!(node->bits & NODE_DISABLED))
    return false;
  if (!function_like_p(node))
    return true;
  unsigned depth = 0;
  for (const cpp_token_context *context = reader->context; context && context->prev;
       context = context->prev) {
    depth++;
    if (context->macro == node && depth > max_trad_recursion) {
      cpp_report_error(reader, CPP_DL_ERROR, "detected recursion whilst expanding macro %qs",
                       cpp_node_name(node));
      return true;
    }
  }
  return false;
}

// For macros without parameters only: with parameters, the count covers blocks and the text is no
// plain string.
void push_trad_replacement_text(cpp_preprocessor *reader, cpp_identifier_node *node) {
  if (cpp_node_get_kind(node) == NK_BUILTIN_MACRO) {
    std::string text = trad_builtin_text(reader, node, reader->line_table->highest_line);
    text += '\n';
    // The string dies with this function, so the context gets a copy from the reader's storage.
    const unsigned char *copy = _cpp_save_bytes(
        reader, reinterpret_cast<const unsigned char *>(text.data()), text.size());
    push_trad_text(reader, node, copy, text.size(), nullptr);
    return;
  }
  cpp_macro_record *macro = node->value.macro;
  if (!(node->bits & NODE_USED))
    _cpp_notify_macro_use(reader, node, reader->line_table->highest_line);
  macro->flags |= MACRO_USED;
  push_trad_text(reader, node, trad_record_text(macro), macro->count + 1, nullptr);
}

// The buffer is fetched anew on each turn because a directive may have changed it. Lines of a
// skipped group are still copied, so that directives are noticed, and the next copy overwrites
// them.
bool _cpp_read_trad_line(cpp_preprocessor *reader) {
  for (;;) {
    cpp_input_buffer *buffer = reader->buffer;
    if (!buffer)
      return false;
    if ((buffer->flags & BUFFER_NEEDS_LINE) && !_cpp_load_fresh_line(reader)) {
      _cpp_pop_ended_buffer(reader);
      return false;
    }
    if (_cpp_copy_logical_line(reader, nullptr, false) && !reader->state.skipping_group)
      return true;
  }
}

// The address is good only until more is written to the output, which can move or overwrite it.
void _cpp_trad_output(cpp_preprocessor *reader, const unsigned char **base, std::size_t *length) {
  trad_output &out = trad_state_of(reader).out;
  *base = out.base;
  *length = out.used();
}
