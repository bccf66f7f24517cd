// The directive table, the dispatch of '#' lines and the per-buffer stack
// of open conditionals with the skipping state it drives.

#include "libpreproc/macro-internal.h"
#include "libpreproc/traditional-internal.h"
#include "libpreproc/pragma-internal.h"

#include "libpreproc/include/rich-location.h"
#include "portability/obstack.h"

#include <cstdlib>
#include <cstring>

namespace {

// Declared ahead because the table below needs their addresses, while their bodies in turn use the
// table.
void do_define(cpp_preprocessor *reader);
void do_undef(cpp_preprocessor *reader);
void do_if(cpp_preprocessor *reader);
void do_ifdef(cpp_preprocessor *reader);
void do_ifndef(cpp_preprocessor *reader);
void do_elif(cpp_preprocessor *reader);
void do_else(cpp_preprocessor *reader);
void do_endif(cpp_preprocessor *reader);
void do_diagnostic(cpp_preprocessor *reader);
void do_ident(cpp_preprocessor *reader);
} // namespace

void do_assert(cpp_preprocessor *reader);
void do_unassert(cpp_preprocessor *reader);

// Indexed by the D_ constants, so the order of rows must match them: the dispatcher,
// directive_index_of and the entries on the conditional stack rely on it. Each row holds the
// handler, the name, its length, its origin for diagnostics and the flags that steer dispatch. A
// new row needs a correct length and a matching name in directive_suggestion_names.
const directive_table directive_rows[DIRECTIVE_COUNT] = {
    {do_define, "define", 6, ORIGIN_TRADITIONAL, DIRF_OPENS_CONDITIONAL | DIRF_PREPROCESSED_OK},
    {do_include, "include", 7, ORIGIN_TRADITIONAL, DIRF_HEADER_NAME | DIRF_EXPAND},
    {do_endif, "endif", 5, ORIGIN_TRADITIONAL, DIRF_CONDITIONAL},
    {do_ifdef, "ifdef", 5, ORIGIN_TRADITIONAL, DIRF_CONDITIONAL | DIRF_OPENS_CONDITIONAL},
    {do_if, "if", 2, ORIGIN_TRADITIONAL, DIRF_CONDITIONAL | DIRF_OPENS_CONDITIONAL | DIRF_EXPAND},
    {do_else, "else", 4, ORIGIN_TRADITIONAL, DIRF_CONDITIONAL},
    {do_ifndef, "ifndef", 6, ORIGIN_TRADITIONAL, DIRF_CONDITIONAL | DIRF_OPENS_CONDITIONAL},
    {do_undef, "undef", 5, ORIGIN_TRADITIONAL, DIRF_PREPROCESSED_OK},
    {do_line, "line", 4, ORIGIN_TRADITIONAL, DIRF_EXPAND},
    {do_elif, "elif", 4, ORIGIN_C89, DIRF_CONDITIONAL | DIRF_EXPAND},
    {do_elif, "elifdef", 7, ORIGIN_C23, DIRF_CONDITIONAL | DIRF_ELIFDEF},
    {do_elif, "elifndef", 8, ORIGIN_C23, DIRF_CONDITIONAL | DIRF_ELIFDEF},
    {do_diagnostic, "error", 5, ORIGIN_C89, 0},
    {handle_pragma_directive, "pragma", 6, ORIGIN_C89, DIRF_PREPROCESSED_OK},
    {do_diagnostic, "warning", 7, ORIGIN_C23, 0},
    {do_embed, "embed", 5, ORIGIN_C23, DIRF_HEADER_NAME | DIRF_PREPROCESSED_OK | DIRF_EXPAND},
    {do_include_next, "include_next", 12, ORIGIN_EXTENSION, DIRF_HEADER_NAME | DIRF_EXPAND},
    {do_ident, "ident", 5, ORIGIN_EXTENSION, DIRF_PREPROCESSED_OK},
    {do_import, "import", 6, ORIGIN_EXTENSION, DIRF_HEADER_NAME | DIRF_EXPAND},
    {do_assert, "assert", 6, ORIGIN_EXTENSION, DIRF_DEPRECATED},
    {do_unassert, "unassert", 8, ORIGIN_EXTENSION, DIRF_DEPRECATED},
    {do_ident, "sccs", 4, ORIGIN_EXTENSION, DIRF_PREPROCESSED_OK},
    {do_linemarker, "#", 1, ORIGIN_TRADITIONAL, DIRF_PREPROCESSED_OK},
};

// Candidates for the spelling hook, ended by a null pointer. The linemarker row is left out since
// "#" is not a name anyone could have meant.
const char *const directive_suggestion_names[D_LINEMARKER + 1] = {
    "define",  "include", "endif",        "ifdef", "if",     "else",   "ifndef", "undef",
    "line",    "elif",    "elifdef",      "elifndef", "error", "pragma", "warning", "embed",
    "include_next", "ident", "import", "assert", "unassert", "sccs", nullptr,
};

void init_directive_names(cpp_preprocessor *reader) {
  // Stores each row's index in its identifier, which is how the dispatcher gets from a name to a
  // row without comparing strings. The loop stops before the linemarker, which is chosen by a
  // number token instead.
  for (unsigned i = 0; i < D_LINEMARKER; i++)
    cpp_node_set_directive(_cpp_lookup_identifier(reader, directive_rows[i].name), i);
}

// Reads an operand, macro-expanded unless expansion is blocked. Noting the end of the line
// matters: check_directive_end and skip_rest_of_line use the flag to avoid reading beyond it.
const cpp_token *directive_token(cpp_preprocessor *reader, location_t *location) {
  const cpp_token *token = cpp_next_token_with_location(reader, location);
  if (token->type == CPP_EOF)
    reader->directive_end_seen = true;
  return token;
}

namespace {

// Gives an empty string when no directive is active, so messages can always be formatted.
const char *current_name(cpp_preprocessor *reader) {
  return reader->directive ? reader->directive->name : "";
}

// Returns a reference, so that pushing and popping can assign through it to the stack head of the
// current buffer.
cpp_if_entry *&cond_top(cpp_preprocessor *reader) {
  return reinterpret_cast<cpp_if_entry *&>(reader->buffer->cond_stack);
}

void push_conditional_entry(cpp_preprocessor *reader, bool skip, unsigned type,
                            cpp_identifier_node *macro) {
  auto *entry = static_cast<cpp_if_entry *>(
      obstack_new_object(&reader->buffer_obstack, sizeof(cpp_if_entry)));
  entry->line = reader->directive_line;
  entry->guard_definition_location = 0;
  entry->next = cond_top(reader);
  // True when no later branch may be taken: either the enclosing group is skipped or this branch
  // is active. "#if 1" stores true, while "#if 0" in live code stores false and leaves #elif and
  // #else open. This and was_skipping must be read before skipping_group is overwritten below.
  entry->skip_elses = reader->state.skipping_group || !skip;
  entry->was_skipping = reader->state.skipping_group;
  entry->type = type;
  // The macro is a guard candidate only while guard.valid holds and no earlier guard was found.
  entry->controlling_macro =
      reader->guard.valid && !reader->guard.controlling_macro ? macro : nullptr;
  entry->guard_defined = nullptr;
  reader->state.skipping_group = skip;
  cond_top(reader) = entry;
}

// Whether NODE counts as defined for #ifdef and its relatives, with the
// use recorded.
bool test_defined(cpp_preprocessor *reader, cpp_identifier_node *node) {
  const bool defined = _cpp_test_macro_defined(reader, node, reader->directive_line);
  check_directive_end(reader, false, CPP_W_NONE);
  return defined;
}

void elifdef_pedwarn(cpp_preprocessor *reader) {
  if (reader->opts.cplusplus)
    cpp_report_pedwarning(reader, CPP_W_CXX23_EXTENSIONS,
                          "%<#%s%> before C++23 is a WOX extension", current_name(reader));
  else
    cpp_report_pedwarning(reader, CPP_W_PEDANTIC, "%<#%s%> before C23 is a WOX extension",
                          current_name(reader));
}

void do_if(cpp_preprocessor *reader) {
  bool skip = true;
  // Inside a skipped group the condition is not evaluated, but an entry is still pushed so that
  // the matching #endif has something to pop.
  if (!reader->state.skipping_group)
    skip = _cpp_evaluate_condition(reader, "#if", nullptr) == 0;
  push_conditional_entry(reader, skip, D_IF, reader->expr.guard_candidate);
}

void do_ifdef_or_ifndef(cpp_preprocessor *reader, bool negate) {
  const unsigned type = negate ? D_IFNDEF : D_IFDEF;
  if (reader->state.skipping_group) {
    push_conditional_entry(reader, true, type, nullptr);
    return;
  }
  cpp_identifier_node *node = read_macro_name_operand(reader, false);
  // With a missing or unusable name the group is skipped for both forms. The entry is still
  // pushed, with skip_elses false in live code, so a following #else group is processed.
  if (!node) {
    push_conditional_entry(reader, true, type, nullptr);
    return;
  }
  const bool defined = test_defined(reader, node);
  // Only #ifndef offers its name as an include guard; #ifdef passes null.
  push_conditional_entry(reader, negate ? defined : !defined, type, negate ? node : nullptr);
}

void do_ifdef(cpp_preprocessor *reader) {
  do_ifdef_or_ifndef(reader, false);
}

void do_ifndef(cpp_preprocessor *reader) {
  do_ifdef_or_ifndef(reader, true);
}

void do_elif(cpp_preprocessor *reader) {
  cpp_if_entry *entry = cond_top(reader);
  const unsigned index = directive_index_of(reader->directive);
  const bool elifdef_form = index != D_ELIF;
  if (!entry) {
    cpp_report_error(reader, CPP_DL_ERROR, "%<#%s%> without %<#if%>", current_name(reader));
    return;
  }
  // The error does not stop processing. do_else has already set skip_elses, so the misplaced
  // branch is skipped.
  if (entry->type == D_ELSE) {
    cpp_report_error(reader, CPP_DL_ERROR, "%<#%s%> after %<#else%>", current_name(reader));
    cpp_report_error_at_line(reader, CPP_DL_ERROR, entry->line, 0, "the conditional began here");
  }
  entry->type = D_ELIF;
  const cpp_option_block &o = reader->opts;
  // An earlier branch was taken, or the whole conditional is nested in skipped text, so the
  // operand is neither evaluated nor checked. The pedantic warning is given only when leaving an
  // active branch, where ignoring the line would change what is processed.
  if (entry->skip_elses) {
    if (elifdef_form && !o.elifdef && o.pedantic && !reader->state.skipping_group)
      elifdef_pedwarn(reader);
    reader->state.skipping_group = true;
  } else {
    if (!elifdef_form) {
      reader->state.skipping_group = _cpp_evaluate_condition(reader, "#elif", nullptr) == 0;
    } else if (cpp_identifier_node *node = read_macro_name_operand(reader, false)) {
      const bool defined = test_defined(reader, node);
      const bool skip = index == D_ELIFDEF ? !defined : defined;
      // Skipping is in force whenever this point is reached, so the warning appears only if the
      // branch is about to be taken.
      if (!o.elifdef && o.pedantic && skip != reader->state.skipping_group)
        elifdef_pedwarn(reader);
      reader->state.skipping_group = skip;
    }
    // Traced for "#if 0", "#elif 1", "#elif 1": the first #elif clears skipping_group and sets
    // skip_elses here, and the second then finds skip_elses set and is skipped.
    entry->skip_elses = !reader->state.skipping_group;
  }
  // A conditional with alternatives cannot serve as an include guard, because including the file
  // again could still produce text.
  entry->controlling_macro = nullptr;
}

void do_else(cpp_preprocessor *reader) {
  cpp_if_entry *entry = cond_top(reader);
  if (!entry) {
    cpp_report_error(reader, CPP_DL_ERROR, "%<#else%> without %<#if%>");
    return;
  }
  if (entry->type == D_ELSE) {
    cpp_report_error(reader, CPP_DL_ERROR, "%<#else%> after %<#else%>");
    cpp_report_error_at_line(reader, CPP_DL_ERROR, entry->line, 0, "the conditional began here");
  }
  entry->type = D_ELSE;
  // The group is processed exactly when no earlier branch was taken. After "#if 0" skip_elses is
  // false, so skipping stops here; setting it to true next shuts out any further #elif or #else.
  reader->state.skipping_group = entry->skip_elses;
  entry->skip_elses = true;
  entry->controlling_macro = nullptr;
  // Extra tokens are not reported when the whole conditional lies in skipped text.
  if (!entry->was_skipping && reader->opts.warn_else_endif_tokens)
    check_directive_end(reader, false, CPP_W_ENDIF_LABELS);
}

void do_endif(cpp_preprocessor *reader) {
  cpp_if_entry *entry = cond_top(reader);
  if (!entry) {
    cpp_report_error(reader, CPP_DL_ERROR, "%<#endif%> without %<#if%>");
    return;
  }
  if (!entry->was_skipping && reader->opts.warn_else_endif_tokens)
    check_directive_end(reader, false, CPP_W_ENDIF_LABELS);
  // Only an outermost conditional without #elif or #else gets here with a macro. The dispatcher
  // cleared guard.valid for this very #endif, so it is set again.
  if (!entry->next && entry->controlling_macro) {
    cpp_guard_state &guard = reader->guard;
    guard.valid = true;
    guard.controlling_macro = entry->controlling_macro;
    guard.controlling_location = entry->line;
    guard.guard_defined = nullptr;
    cpp_identifier_node *macro = entry->controlling_macro;
    // Keeps the note of a differently named #define, as in "#ifndef FOO_H" followed by "#define
    // FO_H". It is dropped if the tested macro has been defined after all, unless that macro is
    // marked NODE_CONDITIONAL.
    if (entry->guard_defined &&
        !(cpp_node_is_macro(macro) && !(macro->bits & NODE_CONDITIONAL))) {
      guard.guard_defined = entry->guard_defined;
      guard.guard_defined_location = entry->guard_definition_location;
    }
  }
  cond_top(reader) = entry->next;
  reader->state.skipping_group = entry->was_skipping;
  // Freeing an obstack object also releases everything allocated after it, so entries must go in
  // reverse order of creation, and this one must not be read any more.
  obstack_free_to(&reader->buffer_obstack, entry);
}

// The rest of the line as "#NAME TOKENS", for #error and #warning.
void do_diagnostic(cpp_preprocessor *reader) {
  const bool is_error = directive_index_of(reader->directive) == D_ERROR;
  const location_t location = reader->directive_name_location;
  // The message is the line as written, so macro names in it must not be expanded.
  reader->state.expansion_blocked++;
  unsigned char *text = cpp_rest_of_line_text(reader, current_name(reader));
  reader->state.expansion_blocked--;
  // The text goes through "%s" because a percent sign in the user's line would otherwise be taken
  // as a format directive.
  if (is_error)
    cpp_report_error_at_line(reader, CPP_DL_ERROR, location, 0, "%s", text);
  else
    cpp_report_warning_at_line_in_system_header(reader, CPP_W_WARNING_DIRECTIVE, location, 0,
                                                 "%s", text);
  std::free(text);
}

void do_ident(cpp_preprocessor *reader) {
  const cpp_token *token = directive_token(reader, nullptr);
  if (token->type != CPP_STRING)
    cpp_report_error(reader, CPP_DL_ERROR, "invalid #%s directive", current_name(reader));
  else if (reader->hooks.on_ident)
    reader->hooks.on_ident(reader, reader->directive_line, token->val.str.text);
  // Runs after a bad operand too. If the line was already at its end, directive_end_seen makes the
  // call return at once.
  check_directive_end(reader, false, CPP_W_NONE);
}

void do_define(cpp_preprocessor *reader) {
  location_t name_location = 0;
  cpp_identifier_node *node = read_macro_name_operand(reader, true);
  if (node) {
    name_location = reader->last_name_location;
    // Set only once the name has been read, so it affects the body alone; finish_directive puts
    // the general setting back.
    reader->state.keep_comments = !reader->opts.drop_comments_in_macros;
    if (reader->hooks.on_before_define)
      reader->hooks.on_before_define(reader);
    if (_cpp_parse_macro_definition(reader, node,
                                    reader->opts.traditional ? reader->directive_line
                                                             : name_location) &&
        reader->hooks.on_define)
      reader->hooks.on_define(reader, reader->directive_line, node);
    // Use is counted afresh for each definition, so a use of an earlier one does not hide that
    // this one is unused.
    node->bits &= ~NODE_USED;
    cpp_guard_state &guard = reader->guard;
    cpp_if_entry *entry = cond_top(reader);
    // Records an empty macro defined directly inside the outermost #ifndef under another name, a
    // likely misspelt guard. Since every #define clears guard.valid below, only the first one
    // after the #ifndef can qualify.
    if (guard.valid && !guard.controlling_macro && reader->opts.warn_header_guard &&
        _cpp_is_empty_object_macro(node) && entry && !entry->next && entry->controlling_macro &&
        entry->controlling_macro != node) {
      entry->guard_defined = node;
      entry->guard_definition_location = reader->directive_line;
    }
  }
  reader->guard.valid = false;
}

// True for names beginning with "__" or "_P", such as __STDC__ or _Pragma. The second character is
// read only after a leading underscore, so short names are not overrun.
bool special_name(const cpp_identifier_node *node) {
  const char *name = cpp_node_name(node);
  return (name[0] == '_' && name[1] == '_') || (name[0] == '_' && name[1] == 'P');
}

void do_undef(cpp_preprocessor *reader) {
  cpp_identifier_node *node = read_macro_name_operand(reader, true);
  if (!node)
    return;
  // Both hooks run before the macro is cleared, so they can still see its definition. They are
  // also called when the name is not defined.
  if (reader->hooks.on_before_define)
    reader->hooks.on_before_define(reader);
  if (reader->hooks.on_undef)
    reader->hooks.on_undef(reader, reader->directive_line, node);
  const cpp_option_block &o = reader->opts;
  const bool warn_flag = node->bits & NODE_WARN;
  const char *name = cpp_node_name(node);
  // With keyword warnings on, flagged ordinary names count as keywords, whether or not they are
  // macros, while special names get the plain warning. The second branch covers macros otherwise,
  // and the last one special names that are not defined.
  if (o.warn_keyword_macros && !o.defining_builtin) {
    if (warn_flag && !special_name(node)) {
      if (!o.cplusplus)
        cpp_report_warning(reader, CPP_W_KEYWORD_MACRO, "undefining keyword %qs", name);
      else if (std::strcmp(name, "likely") != 0 && std::strcmp(name, "unlikely") != 0) {
        if (o.pedantic && cpp_languages[o.language].version >= 202603)
          cpp_report_pedwarning(reader, CPP_W_KEYWORD_MACRO, "undefining keyword %qs", name);
        else
          cpp_report_warning(reader, CPP_W_KEYWORD_MACRO, "undefining keyword %qs", name);
      }
    } else if (warn_flag) {
      cpp_report_error(reader, CPP_DL_WARNING, "undefining %qs", name);
    }
  } else if (cpp_node_is_macro(node)) {
    if (warn_flag) {
      if (!o.defining_builtin)
        cpp_report_error(reader, CPP_DL_WARNING, "undefining %qs", name);
    } else if (cpp_node_get_kind(node) == NK_BUILTIN_MACRO && o.warn_builtin_macro_redefined) {
      cpp_report_warning(reader, CPP_W_BUILTIN_MACRO_REDEFINED, "undefining %qs", name);
    }
  } else if (warn_flag && special_name(node) && !o.defining_builtin) {
    cpp_report_error(reader, CPP_DL_WARNING, "undefining %qs", name);
  }
  if (cpp_node_is_macro(node)) {
    // The unused check needs the definition, so it comes before the clearing.
    if (o.warn_unused_macros)
      _cpp_report_unused_macro(reader, node);
    _cpp_clear_macro(node);
  }
  check_directive_end(reader, false, CPP_W_NONE);
}

} // namespace

// Reads the name operand for #define, #undef and the conditional forms. Null means that there is
// no usable name; callers add no message of their own. The location is stored even on failure.
cpp_identifier_node *read_macro_name_operand(cpp_preprocessor *reader, bool is_define_or_undef) {
  location_t location;
  const cpp_token *token = directive_token(reader, &location);
  reader->last_name_location = location;
  if (token->type == CPP_NAME) {
    cpp_identifier_node *node = token->val.ident.node;
    // Only defining or undefining "defined" is refused here; "#ifdef defined" gets the node back.
    if (is_define_or_undef && node == reader->node_defined) {
      cpp_report_error(reader, CPP_DL_ERROR, "%qs cannot be used as a macro name",
                       cpp_node_name(node));
      return nullptr;
    }
    // Returns null without a message from this function.
    if (node->bits & NODE_POISONED)
      return nullptr;
    return node;
  }
  // Operators spelled as words, such as "and" in C++, do not arrive as CPP_NAME and get an
  // explanation of their own.
  if (token->flags & TOKEN_NAMED_OP)
    cpp_report_error(reader, CPP_DL_ERROR,
                     "%qs cannot be used as a macro name as it is an operator in C++",
                     cpp_token_text(reader, *token));
  else if (token->type == CPP_EOF)
    cpp_report_error(reader, CPP_DL_ERROR, "no macro name given in %<#%s%> directive",
                     current_name(reader));
  else
    cpp_report_error(reader, CPP_DL_ERROR, "macro names must be identifiers");
  return nullptr;
}

// Looks at one further token at most and leaves the rest to finish_directive. With expand set, a
// trailing macro that expands to nothing is accepted; without it, the same macro is reported as an
// extra token.
void check_directive_end(cpp_preprocessor *reader, bool expand, int reason) {
  if (reader->directive_end_seen)
    return;
  const cpp_token *token = expand ? directive_token(reader, nullptr) : unexpanded_token(reader);
  if (token->type != CPP_EOF)
    cpp_report_pedwarning(reader, reason, "extra tokens at end of %<#%s%> directive",
                          current_name(reader));
}

const cpp_token *unexpanded_token(cpp_preprocessor *reader) {
  const cpp_token *token = _cpp_lex_token(reader);
  if (token->type == CPP_EOF)
    reader->directive_end_seen = true;
  return token;
}

// What a directive does not read itself is dead text: expanding it would
// run built-ins and pastes, count __COUNTER__ and report bad calls on lines
// that are skipped or ignored.
void skip_rest_of_line(cpp_preprocessor *reader) {
  // Pending macro expansions are dropped first, because the loop below takes tokens straight from
  // the lexer.
  while (reader->context->prev)
    _cpp_pop_context(reader);
  while (!reader->directive_end_seen)
    unexpanded_token(reader);
}

// Ends what start_directive began. It must run while reader->directive is still set, since the row
// decides whether the line is skipped, and it clears that pointer last.
void finish_directive(cpp_preprocessor *reader, bool skip_line) {
  if (skip_line && !reader->state.in_pragma_line) {
    if (reader->directive != &directive_rows[D_EMBED])
      skip_rest_of_line(reader);
    // Rewinding lets the next tokens overwrite the old ones, so it is done only when nobody has
    // asked for tokens to be kept.
    if (reader->token_keep_count == 0) {
      reader->current_run = &reader->first_run;
      reader->next_token_slot = reader->first_run.base;
    }
  }
  // In traditional mode what is left of the line is skipped while
  // expansion is still blocked: token expansion must never meet a
  // traditional macro.
  if (reader->opts.traditional)
    finish_directive_traditional(reader);
  reader->state.keep_comments = !reader->opts.drop_comments;
  reader->state.directive_mode = 0;
  reader->state.header_name_wanted = false;
  reader->directive = nullptr;
}

void _cpp_report_open_conditionals(cpp_preprocessor *reader) {
  for (cpp_if_entry *entry = cond_top(reader); entry; entry = entry->next)
    cpp_report_error_at_line(reader, CPP_DL_ERROR, entry->line, 0, "unterminated #%s",
                             directive_rows[entry->type].name);
  cond_top(reader) = nullptr;
  reader->state.skipping_group = false;
}
