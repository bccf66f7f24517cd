// Traditional mode around directives and built-ins: the overlay that lets
// the token-based directive handlers read a line traditional mode copied,
// the text contexts, and built-in macros as text.
#include "libpreproc/traditional-state.h"

#include <cstdlib>
#include <cstring>


cpp_trad_state &trad_state_of(cpp_preprocessor *reader) {
  if (!reader->trad)
    reader->trad = new cpp_trad_state;
  return *reader->trad;
}

void _cpp_destroy_traditional(cpp_preprocessor *reader) {
  cpp_trad_state *trad = reader->trad;
  if (!trad)
    return;
  std::free(trad->out.base);
  delete trad;
  reader->trad = nullptr;
}

void push_trad_text(cpp_preprocessor *reader, cpp_identifier_node *node,
                    const unsigned char *text, std::size_t length, cpp_pool_buffer *owned) {
  trad_state_of(reader).line_expansion_bytes += length;
  _cpp_enter_text_context(reader, node, text, length);
  reader->context->owned_block = owned;
}

bool trad_expansion_allowed(cpp_preprocessor *reader) {
  cpp_trad_state &trad = trad_state_of(reader);
  const std::uint64_t limit = reader->opts.max_expansion_tokens;
  if (trad.line_expansion_bytes <= limit)
    return true;
  if (!trad.budget_reported)
    cpp_report_error_at_line(reader, CPP_DL_ERROR, trad.out.line, 0,
                             "macro expansion of this line exceeds %lu bytes",
                             static_cast<unsigned long>(limit));
  trad.budget_reported = true;
  return false;
}

void _cpp_push_overlay(cpp_preprocessor *reader, const unsigned char *text, std::size_t length) {
  cpp_trad_state &trad = trad_state_of(reader);
  cpp_input_buffer *buffer = reader->buffer;
  trad.overlaid = buffer;
  trad.saved_cursor = buffer->cursor;
  trad.saved_text_end = buffer->text_end;
  trad.saved_line_start = buffer->line_start;
  trad.saved_next_line_start = buffer->next_line_start;
  trad.saved_notes = buffer->notes;
  trad.saved_next_note = buffer->next_note;
  trad.saved_note_count = buffer->note_count;
  buffer->cursor = buffer->line_start = text;
  // The text ends in its newline, where the lexer ends the line.
  buffer->text_end = const_cast<unsigned char *>(text + length - 1);
  // No line follows the overlaid one: what spans lines (a raw string)
  // ends with it.
  buffer->next_line_start = buffer->text_end;
  buffer->flags &= ~BUFFER_NEEDS_LINE;
  trad.overlay_note = {text + length, '\n'};
  buffer->notes = &trad.overlay_note;
  buffer->next_note = 0;
  buffer->note_count = 1;
}

void _cpp_pop_overlay(cpp_preprocessor *reader) {
  cpp_trad_state &trad = trad_state_of(reader);
  cpp_input_buffer *buffer = trad.overlaid;
  buffer->cursor = trad.saved_cursor;
  buffer->text_end = trad.saved_text_end;
  buffer->line_start = trad.saved_line_start;
  buffer->next_line_start = trad.saved_next_line_start;
  buffer->notes = trad.saved_notes;
  buffer->next_note = trad.saved_next_note;
  buffer->note_count = trad.saved_note_count;
  buffer->flags |= BUFFER_NEEDS_LINE;
  trad.overlaid = nullptr;
}

namespace {

// Overlays the output from MARK on the current buffer; the output ends in
// a newline first.
void overlay_output(cpp_preprocessor *reader, std::size_t mark) {
  trad_output &out = trad_state_of(reader).out;
  if (out.used() == mark || out.cur[-1] != '\n')
    out.put('\n');
  _cpp_push_overlay(reader, out.base + mark, out.used() - mark);
}

} // namespace

void prepare_directive_traditional(cpp_preprocessor *reader) {
  cpp_trad_state &trad = trad_state_of(reader);
  cpp_lexer_state &state = reader->state;
  const directive_table *row = reader->directive;
  if (row != &directive_rows[D_DEFINE]) {
    const bool blocked = row && !(row->flags & DIRF_EXPAND);
    const bool was_skipping = state.skipping_group;
    trad.in_expression = row == &directive_rows[D_IF] || row == &directive_rows[D_ELIF];
    if (trad.in_expression)
      state.skipping_group = false;
    state.expansion_blocked += blocked;
    // A null directive's end was read with its name: nothing is left.
    if (reader->buffer->flags & BUFFER_NEEDS_LINE)
      trad.out.cur = trad.out.base;
    else
      _cpp_copy_logical_line(reader, nullptr, false);
    state.expansion_blocked -= blocked;
    state.skipping_group = was_skipping;
    trad.in_expression = false;
    overlay_output(reader, 0);
  }
  state.expansion_blocked++;
  trad.directive_prepared = true;
}

void finish_directive_traditional(cpp_preprocessor *reader) {
  cpp_trad_state &trad = trad_state_of(reader);
  if (!trad.directive_prepared)
    return;
  trad.directive_prepared = false;
  // A deferred pragma's line ends later, at its pragma end, which unblocks
  // expansion then.
  if (!reader->state.in_pragma_line)
    reader->state.expansion_blocked--;
  if (trad.overlaid)
    _cpp_pop_overlay(reader);
}

std::string trad_builtin_text(cpp_preprocessor *reader, cpp_identifier_node *node,
                              location_t location) {
  return reinterpret_cast<const char *>(_cpp_builtin_macro_text(reader, node, location, location));
}

std::string trad_has_operator_text(cpp_preprocessor *reader, cpp_identifier_node *node,
                                   const std::string &argument, location_t location) {
  cpp_trad_state &trad = trad_state_of(reader);
  cpp_lexer_state &state = reader->state;
  // Operators nested in the argument are expanded by scanning it, which
  // enters this function again: the expander's nesting bound holds.
  cpp_token name{};
  name.type = CPP_NAME;
  name.loc = location;
  name.val.ident.node = node;
  if (!_cpp_expansion_nesting_allows(reader, &name))
    return "0";
  const std::size_t length = argument.size() + 1;
  auto *copy = static_cast<unsigned char *>(malloc_or_die(length + 17));
  copy[0] = '(';
  std::memcpy(copy + 1, argument.data(), argument.size());
  std::memset(copy + length, '\n', 17);
  cpp_input_buffer *buffer = cpp_push_input_buffer(reader, copy, length, true);
  buffer->to_free = copy;
  const unsigned char saved_mode = state.directive_mode;
  const bool saved_skipping = state.skipping_group;
  state.directive_mode = 1;
  cpp_clean_next_line(reader);

  // The contexts being scanned stay out of sight while the argument is:
  // it is read from the pushed buffer.
  cpp_token_context *top = reader->context;
  cpp_token_context *hidden = nullptr;
  if (top && top->prev) {
    hidden = top->base->next;
    reader->context = top->base;
    top->base->next = nullptr;
  }
  const std::size_t mark = trad.out.used();
  {
    expansion_nesting_scope nested(reader);
    _cpp_copy_logical_line(reader, nullptr, true);
  }
  while (!trad_in_base_context(reader))
    _cpp_pop_context(reader);
  if (hidden) {
    reader->context->next = hidden;
    reader->context = top;
  }

  overlay_output(reader, mark);
  state.expansion_blocked++;
  std::string text = trad_builtin_text(reader, node, location);
  state.expansion_blocked--;
  _cpp_pop_overlay(reader);
  trad.out.cur = trad.out.base + mark;
  state.directive_mode = saved_mode;
  _cpp_pop_input_buffer(reader);
  state.skipping_group = saved_skipping;
  return text;
}
