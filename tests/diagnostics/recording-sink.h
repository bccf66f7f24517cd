// A sink for tests that records what the context hands it.
#pragma once

#include "diagnostics/context.h"
#include "diagnostics/diagnostic.h"
#include "diagnostics/sink.h"

#include <string>
#include <vector>

// Keeps what a diagnostics context hands to a sink, so that a test can compare it afterwards. A
// reported diagnostic becomes one entry with its kind, its initial kind, its option and a copy of
// its text; a verbatim message leaves only its text, and group, diagram and finish notifications
// only raise counters. Tests read the public fields directly.
struct recorded_diagnostic {
  diagnostics::kind k;
  diagnostics::kind initial_kind;
  option_id option;
  std::string text;
};

class recording_sink : public diagnostics::sink {
public:
  explicit recording_sink(diagnostics::context &ctx) : sink(ctx) {}

  void print_kind_name(FILE *out) const override { std::fputs("recording_sink", out); }
  diagnostics::sink_buffer *create_buffer() override { return new recording_buffer(); }
  // Only whether a buffer is set is kept: a null pointer, which ends buffering, turns the flag off
  // again.
  void set_buffer(diagnostics::sink_buffer *buffer) override { m_buffered = buffer != nullptr; }
  void group_opened() override { m_groups_opened++; }
  void group_closed() override { m_groups_closed++; }
  void on_report_diagnostic(const diagnostics::diagnostic_record &d,
                            diagnostics::kind initial_kind) override {
    pp_output_formatted_text(m_printer);
    m_diagnostics.push_back({d.m_kind, initial_kind, d.m_option_id, pp_formatted_text(m_printer)});
    // The text has been copied into the entry by now; left in the printer, it would come out again
    // at the front of the next recorded text.
    pp_discard_output(m_printer);
  }
  void report_verbatim(format_call_info &message) override {
    pp_format_unwrapped(m_printer, &message);
    m_verbatim.push_back(pp_formatted_text(m_printer));
    pp_discard_output(m_printer);
  }
  void report_diagram(const diagnostics::diagram &) override { m_diagrams++; }
  void diagnostic_finished(const diagnostics::diagnostic_record &) override { m_finished++; }
  bool writes_machine_readable_stderr_p() const override { return m_machine_readable; }
  bool tracks_reference_printer_p() const override { return m_tracks; }
  void refresh_printer() override {}
  void report_global_graph(const lazily_created<diagnostics::digraphs::digraph> &) override {}
  void report_graph_for_logical_location(
      diagnostics::logical_location,
      const lazily_created<diagnostics::digraphs::digraph> &) override {}

  class recording_buffer : public diagnostics::sink_buffer {
  public:
    void dump(FILE *out, int indent) const override {
      std::fprintf(out, "%*srecording_buffer\n", indent, "");
    }
    // Nothing is ever stored here, so the buffer is empty at all times and moving, clearing or
    // flushing it has no work to do.
    bool empty_p() const override { return true; }
    void move_to(sink_buffer &) override {}
    void clear() override {}
    void flush() override {}
  };

  std::vector<recorded_diagnostic> m_diagnostics;
  std::vector<std::string> m_verbatim;
  int m_groups_opened = 0;
  int m_groups_closed = 0;
  int m_finished = 0;
  int m_diagrams = 0;
  bool m_buffered = false;
  bool m_machine_readable = false;
  bool m_tracks = true;
};
