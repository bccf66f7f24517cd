/*
 * Writes each diagnostic as a kind prefix, the message and a newline, composed in the sink's
 * printer. Without a buffer the printer is flushed at once; with one, the finished text moves into
 * a line_buffer, which holds it until it is flushed to stderr, moved to another buffer or cleared.
 */
#include "diagnostics/text-sink-fallback.h"

#include "diagnostics/context.h"
#include "diagnostics/diagnostic.h"
#include "dump-helpers.h"

#include <string>

namespace diagnostics {

// The sink's share of a diagnostic buffer: the finished lines.
class fallback_text_sink::line_buffer : public sink_buffer {
public:
  void dump(FILE *out, int indent) const override {
    dump_heading(out, indent, "line_buffer");
    dump_string_field(out, indent + 2, "text", m_text.c_str());
  }
  bool empty_p() const override { return m_text.empty(); }
  void move_to(sink_buffer &dest) override {
    static_cast<line_buffer &>(dest).m_text += m_text;
    m_text.clear();
  }
  void clear() override { m_text.clear(); }
  void flush() override {
    std::fputs(m_text.c_str(), stderr);
    std::fflush(stderr);
    m_text.clear();
  }

  std::string m_text;
};

sink_buffer *fallback_text_sink::create_buffer() {
  return new line_buffer();
}

void fallback_text_sink::set_buffer(sink_buffer *buffer) {
  m_buffer = static_cast<line_buffer *>(buffer);
}

void fallback_text_sink::on_report_diagnostic(const diagnostic_record &diagnostic, kind) {
  pp_string(m_printer, kind_prefix_text(diagnostic.m_kind));
  pp_output_formatted_text(m_printer, m_context.current_urlifier());
  pp_add_newline(m_printer);
  // The text is copied out and then discarded from the printer; left there, it would be copied
  // again with the next diagnostic.
  if (m_buffer) {
    m_buffer->m_text += pp_formatted_text(m_printer);
    pp_discard_output(m_printer);
  } else {
    pp_flush_output(m_printer);
  }
}

void fallback_text_sink::report_verbatim(format_call_info &message) {
  pp_format_unwrapped(m_printer, &message);
  pp_add_newline_and_flush(m_printer);
}

void fallback_text_sink::refresh_printer() {
  text_printer *reference = m_context.get_reference_printer();
  // Both settings are read before the delete because they live on the old printer and must
  // override those of the clone.
  const bool show_color = m_printer->m_show_color;
  const url_format format = m_printer->m_url_format;
  delete m_printer;
  m_printer = reference->clone();
  m_printer->m_show_color = show_color;
  m_printer->m_url_format = format;
}

} // namespace diagnostics
