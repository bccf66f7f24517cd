// Phase 3 of formatting: joining a level's token lists, simplifying them and
// printing them as text with quotes, SGR colours and OSC 8 hyperlinks.
#include "diagnostics/color.h"
#include "pretty-print-format-impl.h"
#include "pretty-print.h"
#include "urlifier.h"

#include <cstring>

const char *quote_open_text = "'";
const char *quote_close_text = "'";

void pp_start_quote(text_printer *pp, bool show_color) {
  pp_string(pp, quote_open_text);
  pp_string(pp, diagnostics::color_start_sequence(show_color, "quote"));
}

void pp_finish_quote(text_printer *pp, bool show_color) {
  pp_string(pp, diagnostics::color_stop_sequence(show_color));
  pp_string(pp, quote_close_text);
}

// OSC 8 hyperlinks: ESC "]8;;" URL, then the string terminator (ESC and a
// backslash) or BEL; an empty URL ends the link.
static const char *get_end_url_string(text_printer *pp) {
  switch (pp->m_url_format) {
  case diagnostics::url_format::none:
    return "";
  case diagnostics::url_format::st:
    return "\33\\";
  case diagnostics::url_format::bel:
    return "\a";
  }
  wox_unreachable();
}

// Starts a link to URL, or ends the open one when URL is empty.
static void write_osc8_link(text_printer *pp, const char *url) {
  if (pp->m_url_format == diagnostics::url_format::none)
    return;
  pp_string(pp, "\33]8;;");
  pp_string(pp, url);
  pp_string(pp, get_end_url_string(pp));
}

void text_printer::begin_url(const char *url) {
  if (!url) {
    // A link without a target prints as its plain text; remember to skip
    // the matching end.
    m_skipping_null_url = true;
    return;
  }
  write_osc8_link(this, url);
}

void text_printer::end_url() {
  if (m_skipping_null_url) {
    m_skipping_null_url = false;
    return;
  }
  write_osc8_link(this, "");
}

void default_token_printer(text_printer *pp, const pp_token_list &tokens) {
  for (pp_token *token = tokens.m_first; token; token = token->m_next) {
    switch (token->m_kind) {
    case pp_token::kind::text:
      pp_string(pp, as_a<pp_token_text>(token)->m_value.get());
      break;
    case pp_token::kind::begin_color: {
      const char *name = as_a<pp_token_begin_color>(token)->m_value.get();
      pp_string(pp, diagnostics::color_start_sequence(pp->m_show_color, name, strlen(name)));
      break;
    }
    case pp_token::kind::end_color:
      pp_string(pp, diagnostics::color_stop_sequence(pp->m_show_color));
      break;
    case pp_token::kind::begin_quote:
      pp_start_quote(pp, pp->m_show_color);
      break;
    case pp_token::kind::end_quote:
      pp_finish_quote(pp, pp->m_show_color);
      break;
    case pp_token::kind::begin_url:
      pp->begin_url(as_a<pp_token_begin_url>(token)->m_value.get());
      break;
    case pp_token::kind::end_url:
      pp->end_url();
      break;
    case pp_token::kind::event_id: {
      const diagnostics::event_id id = as_a<pp_token_event_id>(token)->m_event_id;
      wox_assert(id.known_p());
      pp_string(pp, diagnostics::color_start_sequence(pp->m_show_color, "path"));
      pp_add_char(pp, '(');
      snprintf(pp->m_buffer->m_digit_buffer, sizeof pp->m_buffer->m_digit_buffer, "%d",
               id.one_based());
      pp_string(pp, pp->m_buffer->m_digit_buffer);
      pp_add_char(pp, ')');
      pp_string(pp, diagnostics::color_stop_sequence(pp->m_show_color));
      break;
    }
    case pp_token::kind::custom_data:
      // Custom tokens are lowered before printing or handled by a client's
      // token printer; reaching here is a contract failure.
      wox_unreachable();
    }
  }
}

void pp_output_formatted_text(text_printer *pp, const urlifier *url) {
  output_buffer *buffer = pp->m_buffer;
  wox_assert(buffer->m_obstack == &buffer->m_formatted_obstack);
  pp_formatted_chunks *level = buffer->m_cur_formatted_chunks;
  wox_assert(level);

  pp_token_list *combined = new (&buffer->m_chunk_obstack) pp_token_list(&buffer->m_chunk_obstack);
  pp_token_list **slots = level->get_token_lists();
  for (int i = 0; i < pp_formatted_chunks::max_slots && slots[i]; i++) {
    combined->push_back_list(*slots[i]);
    delete slots[i];
    slots[i] = nullptr;
  }

  combined->replace_custom_tokens();
  combined->merge_consecutive_text_tokens();
  if (url)
    combined->urlify_quoted_text(*url);

  if (pp->m_token_printer)
    pp->m_token_printer->print_tokens(pp, *combined);
  else
    default_token_printer(pp, *combined);

  delete combined;
  buffer->pop_formatted_chunks();
}
