// SARIF message texts: placeholders use braces, so literal braces are
// doubled; links are written "[text](url)".
#include "diagnostics/sarif-builder.h"

#include "diagnostics/sink.h"
#include "text-art/canvas.h"

#include <string>

namespace diagnostics {

void set_brace_escaped_string(json::object &obj, const char *key, const char *text) {
  std::string escaped;
  for (const char *p = text; *p; p++) {
    escaped.push_back(*p);
    if (*p == '{' || *p == '}')
      escaped.push_back(*p);
  }
  obj.set_string(key, escaped.c_str());
}

std::unique_ptr<sarif_message> sarif_builder::make_message_for_text(const char *text) {
  auto message = std::make_unique<sarif_message>();
  set_brace_escaped_string(*message, "text", text);
  return message;
}

std::unique_ptr<sarif_multiformat_message_string>
sarif_builder::make_multiformat_text(const char *text) {
  auto message = std::make_unique<sarif_multiformat_message_string>();
  set_brace_escaped_string(*message, "text", text);
  return message;
}

std::unique_ptr<sarif_message> sarif_builder::take_message_from_printer() {
  std::unique_ptr<sarif_message> message = make_message_for_text(pp_formatted_text(m_printer));
  pp_discard_output(m_printer);
  return message;
}

std::unique_ptr<sarif_message> sarif_builder::make_message_for_diagram(const diagram &diag) {
  auto message = std::make_unique<sarif_message>();
  set_brace_escaped_string(*message, "text", diag.get_alt_text());
  // Each row becomes a line of a Markdown code block.
  char *saved_prefix = pp_detach_prefix(m_printer);
  diag.get_canvas().print_to_printer(m_printer, "    ");
  pp_replace_prefix(m_printer, saved_prefix);
  set_brace_escaped_string(*message, "markdown", pp_formatted_text(m_printer));
  pp_discard_output(m_printer);
  return message;
}

// Link text escapes the characters that would end or break the link.
static void print_link_text(text_printer *pp, const char *text) {
  for (const char *p = text; *p; p++) {
    if (*p == '[' || *p == ']' || *p == '\\')
      pp_add_char(pp, '\\');
    pp_add_char(pp, *p);
  }
}

void sarif_token_printer::print_tokens(text_printer *pp, const pp_token_list &tokens) {
  maybe_owned_text pending_url;
  // Event links need the builder's current code flow.
  (void)m_builder;
  for (pp_token *token = tokens.m_first; token; token = token->m_next) {
    switch (token->m_kind) {
    case pp_token::kind::text: {
      const char *text = static_cast<pp_token_text *>(token)->m_value.get();
      if (pending_url.get())
        print_link_text(pp, text);
      else
        pp_string(pp, text);
      break;
    }
    case pp_token::kind::begin_color:
    case pp_token::kind::end_color:
      break;
    case pp_token::kind::begin_quote:
      pp_start_quote(pp, false);
      break;
    case pp_token::kind::end_quote:
      pp_finish_quote(pp, false);
      break;
    case pp_token::kind::begin_url: {
      pp_string(pp, "[");
      // The token outlives the walk, so its URL is only borrowed.
      pending_url =
          maybe_owned_text::borrowed(static_cast<pp_token_begin_url *>(token)->m_value.get());
      break;
    }
    case pp_token::kind::end_url:
      wox_assert(pending_url.get());
      pp_string(pp, "](");
      pp_string(pp, pending_url.get());
      pp_string(pp, ")");
      pending_url.reset();
      break;
    case pp_token::kind::event_id: {
      event_id id = static_cast<pp_token_event_id *>(token)->m_event_id;
      wox_assert(id.known_p());
      // Events link into the current code flow; without one they stay
      // plain.
      pp_printf(pp, "(%i)", id.one_based());
      break;
    }
    default:
      wox_unreachable();
    }
  }
}

} // namespace diagnostics
