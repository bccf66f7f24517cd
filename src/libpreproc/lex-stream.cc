// The unexpanded token stream: token slots handed out from runs of 250,
// tokens stepped back and delivered again, directives at the start of a
// line, module control lines, the line-start callback, and the dropping of
// skipped groups. Lookahead and scratch tokens work without disturbing it.
#include "libpreproc/lex-internal.h"

#include "portability/alloc-or-die.h"

#include <cstring>
#include <utility>

namespace {

// The run after RUN, made when there is none yet.
cpp_token_run *next_run(cpp_token_run *run) {
  if (!run->next) {
    auto *fresh = static_cast<cpp_token_run *>(calloc_or_die(1, sizeof(cpp_token_run)));
    _cpp_alloc_token_run(fresh, cpp_token_run_size);
    fresh->prev = run;
    run->next = fresh;
  }
  return run->next;
}

void swap_slots(cpp_token_run &a, cpp_token_run &b) {
  std::swap(a.base, b.base);
  std::swap(a.limit, b.limit);
}

// A macro whose expansion a module control line must not depend on. Only
// built-in macros exist before definitions do.
bool object_like_macro_p(const cpp_identifier_node *node) {
  return cpp_node_is_macro(node) && !(node->bits & NODE_CONDITIONAL);
}

void check_module_name(cpp_preprocessor *reader, cpp_token *token, const char *message) {
  token->flags |= TOKEN_NO_EXPAND;
  if (object_like_macro_p(token->val.ident.node))
    cpp_report_error_at(reader, CPP_DL_ERROR, token->loc, message,
                        cpp_node_name(token->val.ident.node));
}

bool raw_string_p(const cpp_token *token) {
  const auto *quote =
      static_cast<const unsigned char *>(std::memchr(token->val.str.text, '"', token->val.str.len));
  return quote && quote > token->val.str.text && quote[-1] == 'R';
}

// Steps back COUNT tokens read ahead, dropping the last when it is the end
// of the line: the line's end is lexed afresh.
void step_back(cpp_preprocessor *reader, unsigned count, const cpp_token *last) {
  backup_lexer_tokens(reader, count);
  if (count && last->type == CPP_PRAGMA_EOL)
    reader->lookahead_count--;
}

// Recognises "export", "module" and "import" lines: the keyword's node
// becomes the directive node and the line is read as a pragma line.
void module_control_line(cpp_preprocessor *reader, cpp_token *keyword) {
  cpp_lexer_state &state = reader->state;
  const cpp_option_block &o = reader->opts;
  if (reader->lookahead_count)
    cpp_report_error(reader, CPP_DL_ICE, "lookahead pending at a module keyword");
  if (state.header_name_wanted || state.keep_comments != !o.drop_comments)
    cpp_report_error(reader, CPP_DL_ICE, "unexpected lexer state at a module keyword");
  state.in_pragma_line = true;
  state.pragma_expands = true;
  reader->directive_line = keyword->loc;
  state.keep_comments = false;

  cpp_identifier_node *node = keyword->val.ident.node;
  cpp_token *export_token = nullptr;
  cpp_token *token = nullptr;
  unsigned read = 0;
  auto read_next = [&] {
    token = _cpp_scan_token(reader);
    read++;
    return token;
  };

  bool control = false;
  unsigned countdown = 0;
  if (node == reader->node_export) {
    read_next();
    if (token->type == CPP_NAME && (token->val.ident.node->bits & NODE_MODULE)) {
      export_token = keyword;
      keyword = token;
      node = token->val.ident.node;
    } else {
      node = nullptr;
    }
  }
  if (node && (node == reader->node_import || node == reader->node_internal_import)) {
    state.header_name_wanted = true;
    read_next();
    control = token->type == CPP_NAME || token->type == CPP_COLON || token->type == CPP_LESS ||
              token->type == CPP_HEADER_NAME || (token->type == CPP_STRING && !raw_string_p(token));
    countdown = export_token ? 3 : 2;
    if (node == reader->node_internal_import || o.preprocessed)
      countdown += 16;
  } else if (node && node == reader->node_module) {
    read_next();
    control = token->type == CPP_NAME || token->type == CPP_COLON || token->type == CPP_SEMICOLON;
    const ordinary_line_map *map = last_ordinary_map(reader->line_table);
    if (control && map && map->included_from)
      cpp_report_error_at(reader, CPP_DL_ERROR, keyword->loc,
                          "module control-line cannot be in included file");
  }

  if (!control) {
    state.header_name_wanted = false;
    state.in_pragma_line = false;
    state.keep_comments = !o.drop_comments;
    step_back(reader, read, token);
    return;
  }

  state.pragma_expands = !o.preprocessed;
  if (o.preprocessed)
    state.expansion_blocked++;
  if (export_token)
    check_module_name(reader, export_token,
                      "module control-line %qs cannot be an object-like macro");
  check_module_name(reader, keyword, "module control-line %qs cannot be an object-like macro");
  if (export_token)
    export_token->val.ident.node = reader->node_export_directive;

  if (node != reader->node_module) {
    keyword->val.ident.node = reader->node_import_directive;
    state.header_token_countdown = static_cast<unsigned char>(countdown);
    step_back(reader, read, token);
    return;
  }

  keyword->val.ident.node = reader->node_module_directive;
  state.header_token_countdown = 0;
  bool partition = false;
  bool after_name = false;
  for (;;) {
    if (token->type == CPP_NAME) {
      if (after_name) {
        if (object_like_macro_p(token->val.ident.node))
          token->flags |= TOKEN_NO_DOT_COLON;
        break;
      }
      check_module_name(reader, token,
                        partition ? "module partition %qs cannot be an object-like macro"
                                  : "module name %qs cannot be an object-like macro");
      after_name = true;
    } else if (token->type == CPP_DOT && after_name) {
      after_name = false;
    } else if (token->type == CPP_COLON && !partition) {
      partition = true;
      after_name = false;
    } else if (token->type == CPP_OPEN_PAREN) {
      cpp_report_error_at(reader, CPP_DL_ERROR, token->loc,
                          partition ? "module partition followed by %<(%>"
                                    : "module name followed by %<(%>");
      break;
    } else {
      if (token->type == CPP_PRAGMA_EOL)
        state.in_pragma_line = true;
      break;
    }
    read_next();
  }
  step_back(reader, read, token);
}

} // namespace

void backup_lexer_tokens(cpp_preprocessor *reader, unsigned count) {
  reader->lookahead_count += count;
  while (count--) {
    if (reader->next_token_slot == reader->current_run->base) {
      reader->current_run = reader->current_run->prev;
      reader->next_token_slot = reader->current_run->limit;
    }
    reader->next_token_slot--;
  }
}

bool _cpp_reuse_token_runs(cpp_preprocessor *reader) {
  cpp_token_run *run = reader->current_run;
  cpp_token_run *second = reader->first_run.next;
  if (run == &reader->first_run || run == second)
    return false;
  // The slots move, not the tokens: the run before this one becomes the
  // first and this one the second, so stepping back and the location of a
  // scratch token still find the tokens just before; the slots of the
  // first go to where this run was.
  swap_slots(reader->first_run, *run->prev);
  swap_slots(*second, *run);
  reader->current_run = second;
  return true;
}

cpp_token *_cpp_lex_token(cpp_preprocessor *reader) {
  cpp_lexer_state &state = reader->state;
  for (;;) {
    if (reader->next_token_slot == reader->current_run->limit) {
      reader->current_run = next_run(reader->current_run);
      reader->next_token_slot = reader->current_run->base;
    }
    if (reader->next_token_slot < reader->current_run->base ||
        reader->next_token_slot >= reader->current_run->limit)
      cpp_report_error(reader, CPP_DL_ICE, "token slot outside the current run");

    cpp_token *result;
    if (reader->lookahead_count) {
      reader->lookahead_count--;
      result = reader->next_token_slot++;
    } else {
      result = _cpp_scan_token(reader);
    }

    if (result->flags & TOKEN_BOL) {
      bool drop_without_callback = false;
      if (result->type == CPP_HASH) {
        if (state.gathering_args == 1) {
          if (state.in_pragma_line)
            result = &reader->directive_token;
        } else if (_cpp_dispatch_directive(reader, result->flags & TOKEN_PREV_WHITE)) {
          if (reader->directive_token.type == CPP_PADDING)
            continue;
          result = &reader->directive_token;
        }
      } else if (state.in_pragma_line) {
        result = &reader->directive_token;
      } else if (result->type == CPP_NAME && (result->val.ident.node->bits & NODE_MODULE)) {
        if (state.skipping_group)
          drop_without_callback = true;
        else if (!state.gathering_args)
          module_control_line(reader, result);
      }
      if (!drop_without_callback && reader->hooks.on_line_start && !state.skipping_group)
        reader->hooks.on_line_start(reader, result, state.gathering_args);
    }

    if (state.directive_mode || state.in_pragma_line)
      return result;
    if (!state.skipping_group || result->type == CPP_EOF)
      return result;
  }
}

const cpp_token *_cpp_refuse_text_as_tokens(cpp_preprocessor *reader) {
  static const cpp_token end = [] {
    cpp_token token{};
    token.type = CPP_EOF;
    return token;
  }();
  cpp_report_error(reader, CPP_DL_ICE, "tokens requested from a reader in traditional mode");
  return &end;
}

const cpp_token *_cpp_refused_token_request(cpp_preprocessor *reader) {
  if (!reader->opts.traditional || reader->state.directive_mode) [[likely]]
    return nullptr;
  return _cpp_refuse_text_as_tokens(reader);
}

const cpp_token *cpp_look_ahead_token(cpp_preprocessor *reader, unsigned index) {
  if (const cpp_token *refused = _cpp_refused_token_request(reader)) [[unlikely]]
    return refused;
  if (const cpp_token *pending = _cpp_look_ahead_in_contexts(reader, &index))
    return pending;
  reader->token_keep_count++;
  auto *const saved = reader->hooks.on_line_start;
  reader->hooks.on_line_start = nullptr;
  const cpp_token *token = nullptr;
  unsigned lexed = 0;
  while (lexed <= index) {
    cpp_token *next = _cpp_lex_token(reader);
    lexed++;
    token = next;
    if (next->type == CPP_EOF)
      break;
    if (next->type == CPP_PRAGMA) {
      if (next == &reader->directive_token) {
        // Keep the directive's token where stepping back finds it.
        cpp_token *copy = _cpp_next_temporary_token(reader);
        *copy = *next;
        token = copy;
      }
      break;
    }
  }
  backup_lexer_tokens(reader, lexed);
  reader->hooks.on_line_start = saved;
  reader->token_keep_count--;
  return token;
}

cpp_token *_cpp_next_temporary_token(cpp_preprocessor *reader) {
  // A full run hands over to the next one first; tokens looked ahead at
  // then begin at that run's base.
  if (reader->next_token_slot == reader->current_run->limit) {
    reader->current_run = next_run(reader->current_run);
    reader->next_token_slot = reader->current_run->base;
  }
  if (reader->lookahead_count) {
    // Move the pending tokens up one slot, across run ends, to free the
    // current slot: each slot takes the token carried from the one before.
    cpp_token_run *run = reader->current_run;
    cpp_token *slot = reader->next_token_slot;
    cpp_token carried = *slot;
    for (unsigned i = 0; i < reader->lookahead_count; i++) {
      if (++slot == run->limit) {
        run = next_run(run);
        slot = run->base;
      }
      std::swap(carried, *slot);
    }
  }
  cpp_token *result = reader->next_token_slot++;
  if (result != reader->current_run->base)
    result->loc = result[-1].loc;
  else if (reader->current_run->prev)
    result->loc = reader->current_run->prev->limit[-1].loc;
  else
    result->loc = 0;
  return result;
}

void cpp_set_forced_token_location(cpp_preprocessor *reader, location_t location) {
  reader->forced_location = location;
}

void cpp_clear_forced_token_location(cpp_preprocessor *reader) {
  reader->forced_location = 0;
}

bool cpp_token_is_name(const cpp_token *token, const char *text) {
  return token->type == CPP_NAME && std::strcmp(cpp_node_name(token->val.ident.node), text) == 0;
}

const cpp_comment_table *cpp_saved_comment_table(cpp_preprocessor *reader) {
  return &reader->saved_comments;
}
