// Running a directive line: the dispatch from the token stream, and
// directives given as text (command-line definitions and assertions).

#include "libpreproc/directives-internal.h"
#include "libpreproc/traditional-internal.h"

#include "libpreproc/include/rich-location.h"
#include "portability/alloc-or-die.h"

#include <cstdarg>
#include <cstring>

// Runs one directive at a time, either dispatched from the token stream or built from a string, as
// for command-line definitions. Both paths bracket the table row's handler between
// start_directive, which resets the per-line state, and finish_directive, which drops what is left
// of the line. They share the counter state.expansion_blocked, raised while operands must not be
// macro-expanded. The text entry points rewrite their argument into the directive's operand form
// where needed, then push it as a temporary input buffer for the handler to read.
void start_directive(cpp_preprocessor *reader) {
  reader->state.directive_mode = 1;
  reader->directive_token.type = CPP_PADDING;
  reader->state.keep_comments = false;
  reader->directive_line = reader->line_table->highest_line;
  reader->directive_end_seen = false;
}

namespace {

void directive_diagnostics(cpp_preprocessor *reader, const directive_table *row, bool indented) {
  const cpp_option_block &o = reader->opts;
  const unsigned index = directive_index_of(row);
  // Extension and deprecation messages are kept out of skipped groups, but the traditional-C
  // advice further down is given there too.
  if (!reader->state.skipping_group) {
    bool issued = false;
    if (row->origin == ORIGIN_EXTENSION && !(index == D_IMPORT && o.objective_c))
      issued = cpp_report_pedwarning(reader, CPP_W_PEDANTIC, "%<#%s%> is a WOX extension",
                                     row->name);
    // Considered once per reader: the flag is set even when no option asks for a message, so later
    // #warning lines skip this block.
    if (index == D_WARNING && !reader->warned_warning_directive) {
      reader->warned_warning_directive = true;
      if (o.pedantic && !o.warning_directive)
        issued = o.cplusplus ? cpp_report_pedwarning(reader, CPP_W_CXX23_EXTENSIONS,
                                                     "%<#%s%> before C++23 is a WOX extension",
                                                     "warning")
                             : cpp_report_pedwarning(reader, CPP_W_PEDANTIC,
                                                     "%<#%s%> before C23 is a WOX extension",
                                                     "warning");
      if (!issued && o.c11_c23_compat > 0)
        issued = cpp_report_warning(reader, CPP_W_C11_C23_COMPAT,
                                    "%<#%s%> before C23 is a WOX extension", "warning");
    }
    // Holds back when a message was already issued, so #assert under pedantic gets one complaint,
    // not two. #import is tested by index because its row carries no DIRF_DEPRECATED.
    if (!issued && ((row->flags & DIRF_DEPRECATED) || (index == D_IMPORT && !o.objective_c)))
      cpp_report_warning(reader, CPP_W_DEPRECATED, "%<#%s%> is a deprecated WOX extension",
                         row->name);
  }
  if (o.warn_traditional) {
    if (index == D_ELIF)
      cpp_report_warning(reader, CPP_W_TRADITIONAL,
                         "suggest not using %<#elif%> in traditional C");
    else if (indented && row->origin == ORIGIN_TRADITIONAL)
      cpp_report_warning(reader, CPP_W_TRADITIONAL,
                         "traditional C ignores %<#%s%> with the %<#%> indented", row->name);
    else if (!indented && row->origin != ORIGIN_TRADITIONAL)
      cpp_report_warning(reader, CPP_W_TRADITIONAL,
                         "suggest hiding %<#%s%> from traditional C with an indented %<#%>",
                         row->name);
  }
}

void unknown_directive(cpp_preprocessor *reader, const cpp_token *token) {
  const char *name = reinterpret_cast<const char *>(cpp_token_text(reader, *token));
  const char *hint = nullptr;
  // The hook is optional; without it, or when it returns null, the error is reported with no
  // suggestion.
  if (reader->hooks.suggest_spelling)
    hint = reader->hooks.suggest_spelling(reader, name, directive_suggestion_names);
  if (hint) {
    rich_location location(reader->line_table, token->loc);
    const location_extent range = get_source_range_of_loc(reader->line_table, token->loc);
    location.add_replacement(range, hint);
    cpp_report_error_at(reader, CPP_DL_ERROR, &location,
                        "invalid preprocessing directive #%s; did you mean #%s?", name, hint);
  } else {
    cpp_report_error(reader, CPP_DL_ERROR, "invalid preprocessing directive #%s", name);
  }
}

} // namespace

// Returns 0 when the line is not handled as a directive and its tokens stay for the caller, and
// nonzero when it was consumed. The name token selects a table row; a row reset to null means that
// no handler runs, while result separately decides whether the line is dropped.
int _cpp_dispatch_directive(cpp_preprocessor *reader, bool indented) {
  cpp_lexer_state &state = reader->state;
  const cpp_option_block &o = reader->opts;
  const unsigned char was_gathering = state.gathering_args;
  const bool was_discarding = state.discarding_output;
  if (was_discarding)
    state.expansion_blocked = 0;
  // Argument gathering is suspended while the directive runs, so expansion has to be unblocked
  // here and both settings put back at the end.
  if (was_gathering) {
    cpp_report_pedwarning(reader, CPP_W_PEDANTIC,
                          "embedding a directive within macro arguments is not portable");
    state.gathering_args = 0;
    state.expansion_blocked = 0;
  }
  start_directive(reader);
  location_t name_location;
  // The directive's name and the operands of most directives are read
  // without macro expansion.
  state.expansion_blocked++;
  const cpp_token *token = directive_token(reader, &name_location);
  state.expansion_blocked--;
  reader->directive_name_token = token;
  reader->directive_name_location = name_location;
  const directive_table *row = nullptr;
  if (token->type == CPP_NAME && cpp_node_is_directive(token->val.ident.node)) {
    row = &directive_rows[cpp_node_code(token->val.ident.node)];
    // Under strict ISO without the elifdef option the name is treated like an unknown directive,
    // so outside skipped groups it ends in the invalid directive error, or is left as text in
    // assembler.
    if ((row->flags & DIRF_ELIFDEF) && !o.elifdef && o.strict_iso)
      row = nullptr;
  } else if (token->type == CPP_NUMBER && o.language != lang_asm) {
    row = &directive_rows[D_LINEMARKER];
    if (!o.preprocessed && !state.skipping_group)
      cpp_report_pedwarning(reader, CPP_W_PEDANTIC,
                            "style of line directive is a WOX extension");
  }

  int result = 1;
  bool skip = false;
  if (row) {
    // Any row without this flag ends the chance that the file is wrapped in one include guard.
    // #define carries the flag although it opens nothing, because do_define still has to read
    // guard.valid before clearing it itself.
    if (!(row->flags & DIRF_OPENS_CONDITIONAL))
      reader->guard.valid = false;
    if (o.preprocessed && !o.directives_only &&
        (indented || !(row->flags & DIRF_PREPROCESSED_OK))) {
      row = nullptr;
      result = 0;
    } else {
      state.header_name_wanted = row->flags & DIRF_HEADER_NAME;
      if (!o.preprocessed)
        directive_diagnostics(reader, row, indented);
      // Conditionals must run even in a skipped group, or nested #if and #endif lines would no
      // longer pair up.
      if (state.skipping_group && !(row->flags & DIRF_CONDITIONAL)) {
        row = nullptr;
        skip = true;
      }
    }
  } else if (token->type == CPP_EOF) {
    // The null directive.
  } else if (o.language == lang_asm) {
    result = 0;
  } else if (!state.skipping_group) {
    unknown_directive(reader, token);
  }
  (void)skip;

  reader->directive = row;
  if (o.traditional)
    prepare_directive_traditional(reader);
  if (row) {
    // The pragma handler decides itself what its line expands.
    const bool blocked = !(row->flags & DIRF_EXPAND) && row != &directive_rows[D_PRAGMA];
    // Adds 0 or 1 to a counter, so the same amount can be taken off afterwards without disturbing
    // a block set by an outer level.
    state.expansion_blocked += blocked;
    row->handler(reader);
    state.expansion_blocked -= blocked;
  }
  else if (result == 0)
    backup_lexer_tokens(reader, 1);
  // An #embed that ran yields 1, or 2 in directives-only mode. In a skipped group row is null by
  // now and the result stays 1.
  if (row == &directive_rows[D_EMBED])
    result = 1 + o.directives_only;
  finish_directive(reader, result != 0);
  // A deferred pragma's line is read by the argument gatherer itself.
  if (was_gathering && !state.in_pragma_line) {
    // Fixed values are restored, not the saved one: whatever nonzero stage gathering was in, it
    // resumes at 2 with expansion blocked.
    state.expansion_blocked = 1;
    state.gathering_args = 2;
  }
  if (was_discarding)
    state.expansion_blocked = 1;
  return result;
}

// Runs the row at index on text that holds only the operands, with no '#' or directive name. The
// text is copied, so it needs no terminator and the caller may free it on return.
void run_directive_on_text(cpp_preprocessor *reader, unsigned index, const char *text,
                           std::size_t length) {
  auto *copy = static_cast<unsigned char *>(malloc_or_die(length + 17));
  std::memcpy(copy, text, length);
  // These newlines lie beyond the length given to the buffer; they end the line even when the text
  // itself contains none.
  std::memset(copy + length, '\n', 17);
  cpp_input_buffer *buffer = cpp_push_input_buffer(reader, copy, length, true);
  // The copy now belongs to the buffer and is not freed in this function.
  buffer->to_free = copy;
  start_directive(reader);
  cpp_clean_next_line(reader);
  reader->directive = &directive_rows[index];
  reader->directive_name_token = nullptr;
  // There is no name token to point at, so messages fall back to the line of the directive.
  reader->directive_name_location = reader->directive_line;
  if (reader->opts.traditional)
    prepare_directive_traditional(reader);
  const bool blocked = !(reader->directive->flags & DIRF_EXPAND);
  reader->state.expansion_blocked += blocked;
  reader->directive->handler(reader);
  reader->state.expansion_blocked -= blocked;
  // Has to come before the pop, since finishing still reads the rest of the line from this buffer.
  finish_directive(reader, true);
  _cpp_pop_input_buffer(reader);
}

namespace {

// Runs row INDEX on TEXT up to its first newline, with defining_builtin set.
void run_definition(cpp_preprocessor *reader, unsigned index, const char *text,
                    std::size_t length) {
  const bool saved = reader->opts.defining_builtin;
  // While this is set, do_undef stays quiet about undefining reserved or keyword names. The old
  // value is restored rather than cleared.
  reader->opts.defining_builtin = true;
  run_directive_on_text(reader, index, text, length);
  reader->opts.defining_builtin = saved;
}

std::size_t line_length(const char *text) {
  const char *end = std::strchr(text, '\n');
  return end ? std::size_t(end - text) : std::strlen(text);
}

// Accepts both "machine(x86)", passed on unchanged, and "machine=x86". In the second, '=' becomes
// '(' and a ')' is appended, so 11 characters become the 12 of "machine(x86)".
void run_assertion_text(cpp_preprocessor *reader, const char *text, unsigned index) {
  const std::size_t length = line_length(text);
  const char *equals = static_cast<const char *>(std::memchr(text, '=', length));
  if (!equals) {
    run_directive_on_text(reader, index, text, length);
    return;
  }
  auto *copy = static_cast<char *>(malloc_or_die(length + 2));
  std::memcpy(copy, text, length);
  copy[equals - text] = '(';
  copy[length] = ')';
  run_directive_on_text(reader, index, copy, length + 1);
  std::free(copy);
}

} // namespace

// Turns "FOO=2" into "FOO 2" and plain "FOO" into "FOO 1", the operand form of #define. Only the
// first '=' is replaced, so "A=B=C" defines A as "B=C". Anything after a newline is ignored.
void cpp_define_macro(cpp_preprocessor *reader, const char *text) {
  const std::size_t length = line_length(text);
  auto *copy = static_cast<char *>(malloc_or_die(length + 3));
  std::memcpy(copy, text, length);
  std::size_t size = length;
  if (char *equals = static_cast<char *>(std::memchr(copy, '=', length))) {
    *equals = ' ';
  } else {
    std::memcpy(copy + length, " 1", 2);
    size += 2;
  }
  run_definition(reader, D_DEFINE, copy, size);
  std::free(copy);
}

void cpp_define_macro_unused(cpp_preprocessor *reader, const char *text) {
  const bool saved = reader->opts.warn_unused_macros;
  // Off only while the definition runs; a later #undef sees the restored setting.
  reader->opts.warn_unused_macros = false;
  cpp_define_macro(reader, text);
  reader->opts.warn_unused_macros = saved;
}

namespace {

// The 0 in the format attribute tells the compiler that the arguments arrive as a va_list, so only
// the format string is checked.
__attribute__((format(printf, 3, 0))) void define_formatted(cpp_preprocessor *reader, bool unused,
                                                          const char *format, va_list args) {
  char *text = vasprintf_or_die(format, args);
  if (unused)
    cpp_define_macro_unused(reader, text);
  else
    cpp_define_macro(reader, text);
  std::free(text);
}

} // namespace

void cpp_define_macro_formatted(cpp_preprocessor *reader, const char *format, ...) {
  va_list args;
  va_start(args, format);
  define_formatted(reader, false, format, args);
  va_end(args);
}

void cpp_define_macro_formatted_unused(cpp_preprocessor *reader, const char *format, ...) {
  va_list args;
  va_start(args, format);
  define_formatted(reader, true, format, args);
  va_end(args);
}

// Takes text already in operand form, such as "FOO 1": no '=' is rewritten, no value is added, and
// the string is not cut at a newline.
void cpp_define_builtin_text(cpp_preprocessor *reader, const char *text) {
  run_definition(reader, D_DEFINE, text, std::strlen(text));
}

void cpp_undefine_macro(cpp_preprocessor *reader, const char *name) {
  run_definition(reader, D_UNDEF, name, line_length(name));
}

// Assertions go through run_assertion_text and so, unlike macro definitions, run without
// defining_builtin set.
void cpp_add_assertion(cpp_preprocessor *reader, const char *text) {
  run_assertion_text(reader, text, D_ASSERT);
}

void cpp_remove_assertion(cpp_preprocessor *reader, const char *text) {
  run_assertion_text(reader, text, D_UNASSERT);
}

// Resets every identifier visited directly, without running #undef, so no hook is called and no
// unused-macro warning appears. Poisoned names become usable again too.
void cpp_undefine_all(cpp_preprocessor *reader) {
  cpp_for_each_identifier(
      reader,
      [](cpp_preprocessor *, cpp_identifier_node *node, void *) {
        node->value.macro = nullptr;
        cpp_node_set_kind(node, NK_PLAIN);
        node->bits &= ~(NODE_POISONED | NODE_DISABLED | NODE_USED);
        return 1;
      },
      nullptr);
}

void cpp_set_reader_callbacks(cpp_preprocessor *reader, const cpp_client_hooks *hooks) {
  // The structure is copied, so later changes to the caller's object have no effect on the reader.
  reader->hooks = *hooks;
}

const char *cpp_narrow_charset_name(cpp_preprocessor *reader) {
  return reader->opts.exec_charset;
}

const char *cpp_wide_charset_name(cpp_preprocessor *reader) {
  return reader->opts.wide_exec_charset;
}
