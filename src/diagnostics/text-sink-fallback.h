// Stand-in for the text sink until it lands: each diagnostic becomes one
// line on standard error, the kind's prefix followed by the message, with
// no location, colour or source quote.
#pragma once

#include "diagnostics/sink.h"

namespace diagnostics {

class fallback_text_sink : public sink {
public:
  explicit fallback_text_sink(context &ctx) : sink(ctx) {}

  void print_kind_name(FILE *out) const override { std::fputs("fallback_text_sink", out); }
  sink_buffer *create_buffer() override;
  void set_buffer(sink_buffer *buffer) override;
  void group_opened() override {}
  void group_closed() override {}
  void on_report_diagnostic(const diagnostic_record &diagnostic, kind initial_kind) override;
  void report_verbatim(format_call_info &message) override;
  void report_diagram(const diagram &) override {}
  void diagnostic_finished(const diagnostic_record &) override {}
  bool writes_machine_readable_stderr_p() const override { return false; }
  bool tracks_reference_printer_p() const override { return true; }
  void refresh_printer() override;
  void report_global_graph(const lazily_created<digraphs::digraph> &) override {}
  void report_graph_for_logical_location(logical_location,
                                         const lazily_created<digraphs::digraph> &) override {}

private:
  class line_buffer;
  line_buffer *m_buffer = nullptr;
};

} // namespace diagnostics
