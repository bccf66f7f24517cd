// Objects that the %e directive formats, and the context through which they
// add text and tokens to the message being built.
#pragma once

#include "diagnostics/event-id.h"
#include "pretty-print-format-impl.h"
#include "pretty-print.h"
#include "vec.h"

// What an element receives while its directive is converted. Text goes
// through the printer's ordinary output operations into the pending text;
// the operations below seal that text into a token first.
class markup_context {
public:
  markup_context(text_printer *pp, output_buffer *buffer, bool *quoted, pp_token_list *list)
      : m_pp(pp), m_buffer(buffer), m_quoted(quoted), m_token_list(list) {}

  void flush_text();
  void begin_quote();
  void end_quote();
  void begin_highlight_color(const char *color_name);
  void end_highlight_color();
  void begin_url(const char *url);
  void end_url();
  void add_event_id(diagnostics::event_id id);

  text_printer *m_pp;
  output_buffer *m_buffer;
  bool *m_quoted;
  pp_token_list *m_token_list;
};

class pp_element {
public:
  virtual ~pp_element() {}
  virtual void add_to_token_list(markup_context &ctxt) = 0;
};

// A quoted string, optionally in a highlight colour.
class quoted_string_element : public pp_element {
public:
  quoted_string_element(const char *text, const char *highlight_color = nullptr)
      : m_text(text), m_highlight_color(highlight_color) {}
  void add_to_token_list(markup_context &ctxt) override;

  const char *m_text;
  const char *m_highlight_color;
};

// "`a', `b', `c'"; nothing for a null or empty vector.
class comma_separated_quoted_strings : public pp_element {
public:
  explicit comma_separated_quoted_strings(const vec<const char *> *strings) : m_strings(strings) {}
  void add_to_token_list(markup_context &ctxt) override;

  const vec<const char *> *m_strings;
};
