// The classic text output: "FILE:LINE:COLUMN: KIND: MESSAGE [SUFFIXES]"
// lines with include chains, nesting, source quotes and diagrams, written
// to standard error or held in a diagnostic buffer.
#pragma once

#include "diagnostics/location-text.h"
#include "diagnostics/output-file.h"
#include "diagnostics/sink.h"
#include "diagnostics/source-printing-options.h"
#include "hash-set.h"
#include "hash-traits.h"
#include "maybe-owned-text.h"

namespace diagnostics {

class execution_path;

class text_sink : public sink {
public:
  // The printer is a clone of the context's reference printer; the sink
  // follows later changes of that printer only when FOLLOWS_REFERENCE_PRINTER.
  text_sink(context &ctx, bool follows_reference_printer);
  ~text_sink() override;

  text_sink *as_text_sink() override { return this; }
  // False when an output opened by name holds the file under the stream
  // this sink writes through: such a sink is not to be used.
  bool holds_its_stream() const { return m_holds_stream; }
  void print_kind_name(FILE *out) const override { std::fputs("text_sink", out); }
  void dump_state(FILE *out, int indent) const override;
  sink_buffer *create_buffer() override;
  void set_buffer(sink_buffer *buffer) override;
  void group_opened() override {}
  void group_closed() override {}
  void on_report_diagnostic(const diagnostic_record &diagnostic, kind initial_kind) override;
  void report_verbatim(format_call_info &message) override;
  void report_diagram(const diagram &diag) override;
  void diagnostic_finished(const diagnostic_record &diagnostic) override;
  bool writes_machine_readable_stderr_p() const override { return false; }
  bool tracks_reference_printer_p() const override { return m_follows_reference_printer; }
  void refresh_printer() override;
  void report_global_graph(const lazily_created<digraphs::digraph> &) override {}
  void report_graph_for_logical_location(logical_location,
                                         const lazily_created<digraphs::digraph> &) override {}

  // PATH in the context's path format: nothing, one note per event, or
  // event ranges as swimlanes.
  void emit_path(const execution_path &path);

  // The text in front of DIAGNOSTIC's message, on the heap.
  char *build_prefix(const diagnostic_record &diagnostic) const;
  maybe_owned_text get_location_text(const expanded_location &exploc) const;
  // "FILE: " in the "locus" colour, on the heap.
  char *file_name_prefix_text(const char *file_name) const;
  // The "In file included from" lines of LOC's file, once per includer.
  void print_include_chain(location_t loc);
  // A note at LOC outside the normal reporting flow: prefix, message and
  // source quote, unless the context inhibits notes. Not flushed.
  void emit_note(location_t loc, const char *format, ...);

  const column_converter &get_column_converter() const { return m_column_converter; }
  bool show_nesting_p() const { return m_show_nesting; }
  void set_show_nesting(bool flag) { m_show_nesting = flag; }
  void set_show_locations_in_nesting(bool flag) { m_show_locations_in_nesting = flag; }
  void set_show_nesting_levels(bool flag) { m_show_nesting_levels = flag; }

  // The indentation of a nested diagnostic, on the heap; "" outside nesting.
  char *nesting_indent_text(bool with_bullet) const;

private:
  friend class text_sink_buffer;
  friend void text_sink_default_finalizer(text_sink &sink, const diagnostic_record &diagnostic,
                                          kind initial_kind);

  bool include_already_shown_p(const ordinary_line_map *map);
  void print_cwe_suffix(const diagnostic_record &diagnostic);
  void print_rule_suffixes(const diagnostic_record &diagnostic);
  void print_option_suffix(const diagnostic_record &diagnostic, kind initial_kind);
  void print_nesting_location(const diagnostic_record &diagnostic);
  void quote_source(rich_location *richloc, kind k);

  using location_set = hash_set<int_hash<location_t, 0, 1>>;

  // The printer's own buffer while it writes into a diagnostic buffer.
  output_buffer *m_saved_output_buffer = nullptr;
  column_converter m_column_converter;
  const ordinary_line_map *m_last_include_map = nullptr;
  location_set *m_include_locations_seen = nullptr;
  const source_quote_options &m_source_printing;
  bool m_follows_reference_printer;
  bool m_show_nesting = false;
  bool m_show_locations_in_nesting = false;
  bool m_show_nesting_levels = false;
  stream_claim m_stream_claim;
  bool m_holds_stream;
};

// A text sink's share of a diagnostic buffer: text ready for standard
// error.
class text_sink_buffer : public sink_buffer {
public:
  explicit text_sink_buffer(text_sink &sink);

  void dump(FILE *out, int indent) const override;
  bool empty_p() const override;
  void move_to(sink_buffer &dest) override;
  void clear() override;
  void flush() override;

  output_buffer &get_output_buffer() { return m_output_buffer; }

private:
  text_sink &m_sink;
  output_buffer m_output_buffer;
};

// The context's default text callbacks: the include chain and prefix
// before a message, the newline and source quote after it.
void text_sink_default_starter(text_sink &sink, const diagnostic_record &diagnostic);
void text_sink_default_finalizer(text_sink &sink, const diagnostic_record &diagnostic,
                                 kind initial_kind);

} // namespace diagnostics
