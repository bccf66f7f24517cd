// The markup context of %e and the elements of the core library.
#include "pretty-print-markup.h"

#include "portability/alloc-or-die.h"
#include "wox-assert.h"

// Turns an element's output into tokens. Elements print plain text through the printer, which
// collects on the buffer's current obstack; each marker operation first seals that text with
// flush_text, so that text and markers keep their order. The quoted flag is shared with the
// directive being converted, so both sides agree on whether a quote is open.
void markup_context::flush_text() {
  m_token_list->push_back_obstack_text(m_buffer->m_obstack);
}

void markup_context::begin_quote() {
  // Quotes do not nest, so an element that opens its own cannot be used under a directive that is
  // already quoted.
  wox_assert(!*m_quoted);
  wox_assert(m_token_list);
  flush_text();
  m_token_list->push_back<pp_token_begin_quote>();
  *m_quoted = true;
}

void markup_context::end_quote() {
  if (!*m_quoted)
    return;
  wox_assert(m_token_list);
  flush_text();
  m_token_list->push_back<pp_token_end_quote>();
  *m_quoted = false;
}

void markup_context::begin_highlight_color(const char *color_name) {
  if (!m_pp->m_show_highlight_colors)
    return;
  flush_text();
  m_token_list->push_back<pp_token_begin_color>(maybe_owned_text::borrowed(color_name));
}

void markup_context::end_highlight_color() {
  if (!m_pp->m_show_highlight_colors)
    return;
  flush_text();
  m_token_list->push_back<pp_token_end_color>();
}

void markup_context::begin_url(const char *url) {
  flush_text();
  // The URL is copied, so the caller's string need not live until the message is printed.
  m_token_list->push_back<pp_token_begin_url>(maybe_owned_text::owned(strdup_or_die(url)));
}

void markup_context::end_url() {
  flush_text();
  m_token_list->push_back<pp_token_end_url>();
}

void markup_context::add_event_id(diagnostics::event_id id) {
  wox_assert(id.known_p());
  flush_text();
  m_token_list->push_back<pp_token_event_id>(id);
}

// The colour opens and closes inside the quotes, so the markers nest properly.
void quoted_string_element::add_to_token_list(markup_context &ctxt) {
  ctxt.begin_quote();
  if (m_highlight_color)
    ctxt.begin_highlight_color(m_highlight_color);
  pp_string(ctxt.m_pp, m_text);
  if (m_highlight_color)
    ctxt.end_highlight_color();
  ctxt.end_quote();
}

void comma_separated_quoted_strings::add_to_token_list(markup_context &ctxt) {
  if (!m_strings)
    return;
  for (unsigned i = 0; i < m_strings->length(); i++) {
    if (i > 0)
      pp_string(ctxt.m_pp, ", ");
    ctxt.begin_quote();
    pp_string(ctxt.m_pp, (*m_strings)[i]);
    ctxt.end_quote();
  }
}
