// HTML reports: one XHTML document per output, built in memory as an XML
// tree while the diagnostics arrive and written when the file sink is
// destroyed. The builder makes one element per diagnostic (nesting the
// follow-on diagnostics of a group inside the first), decorates execution
// paths so that the page's script can step through their events, and draws
// graphs and state diagrams as inline SVG.
#pragma once

#include "diagnostics/client-data-hooks.h"
#include "diagnostics/output-file.h"
#include "diagnostics/sink.h"
#include "json.h"
#include "libpreproc/include/line-map.h"
#include "pretty-print-format-impl.h"
#include "xml.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace dot {
class graph;
}

namespace diagnostics {

class diagnostic_rule_info;
class path_event;
namespace digraphs {
class digraph;
}

struct html_generation_options {
  bool m_css = true;
  bool m_javascript = true;
  bool m_show_state_diagrams = false;
  bool m_show_graph_sarif = false;
  bool m_show_graph_dot_src = false;

  void dump(FILE *out, int indent) const;
};

// Turns message tokens into markup under the element the printer is on:
// quoted text, colours and links become spans and anchors.
class html_token_printer : public token_printer {
public:
  explicit html_token_printer(xml::element &parent) : m_xp(parent) {}
  void print_tokens(text_printer *pp, const pp_token_list &tokens) override;

private:
  xml::printer m_xp;
};

class html_sink_buffer;

class html_builder {
public:
  html_builder(context &ctx, text_printer &printer, line_map_table *line_maps,
               const html_generation_options &options);
  html_builder(const html_builder &) = delete;
  html_builder &operator=(const html_builder &) = delete;

  void set_printer(text_printer &printer) { m_printer = &printer; }
  void set_main_input_filename(const char *filename);
  void add_stylesheet(std::string url);

  void on_report_diagnostic(const diagnostic_record &diagnostic, kind original_kind,
                            html_sink_buffer *buffer);
  void emit_diagram(const diagram &diag);
  void group_closed();
  void emit_global_graph(const lazily_created<digraphs::digraph> &graph);
  void add_graph_for_logical_loc(const lazily_created<digraphs::digraph> &graph,
                                 logical_location key);

  // Writes the whole document; 0, or the error number of the failed write.
  int flush_to_file(FILE *outf);
  void dump(FILE *out, int indent) const;

  // The finished elements of a flushed buffer go straight into the list.
  void add_to_diagnostic_list(std::unique_ptr<xml::element> element);
  bool has_current_diagnostic() const { return m_cur_diagnostic_element != nullptr; }

  const html_generation_options &get_options() const { return m_options; }
  const xml::document &get_document() const { return *m_document; }
  line_map_table *get_line_maps() const { return m_line_maps; }
  const json::array &get_focus_ids() const { return m_ui_focus_ids; }
  context &get_context() const { return m_context; }
  void add_focus_id(std::string id) { m_ui_focus_ids.append_string(id.c_str()); }

  std::unique_ptr<xml::element> make_element_for_diagnostic(const diagnostic_record &diagnostic,
                                                            kind original_kind, bool alert);
  // Null unless state diagrams are wanted and the event has a state graph.
  std::unique_ptr<xml::element> maybe_make_state_diagram(const path_event &event);
  // Appends to PARENT a section showing GRAPH, when "dot" can draw it.
  void add_graph_section(const digraphs::digraph &graph, xml::element &parent);

private:
  void push_nesting_level();
  void pop_nesting_level();
  void add_at_nesting_level(size_t depth, std::unique_ptr<xml::element> element);

  void add_message(xml::printer &xp, const diagnostic_record &diagnostic, kind original_kind,
                   bool alert, const std::string &message_id);
  std::unique_ptr<xml::element> make_metadata_element(const diagnostic_rule_info &metadata) const;
  void maybe_add_option(xml::printer &xp, const diagnostic_record &diagnostic,
                        kind original_kind) const;
  void maybe_add_logical_location(xml::printer &xp);
  void add_locations(xml::printer &xp, const diagnostic_record &diagnostic, bool alert);
  void add_source_quote(xml::printer &xp, const diagnostic_record &diagnostic);
  void maybe_add_path(xml::printer &xp, const diagnostic_record &diagnostic,
                      const std::string &element_id);
  void maybe_add_graphs(xml::element &element, const diagnostic_record &diagnostic);
  void maybe_add_patch(xml::printer &xp, const diagnostic_record &diagnostic);

  context &m_context;
  text_printer *m_printer;
  line_map_table *m_line_maps;
  html_generation_options m_options;
  std::unique_ptr<xml::document> m_document;
  xml::element *m_head_element = nullptr;
  xml::element *m_title_element = nullptr;
  xml::element *m_body_element = nullptr;
  xml::element *m_diagnostics_element = nullptr;
  std::unique_ptr<xml::element> m_cur_diagnostic_element;
  std::vector<xml::element *> m_cur_nesting_levels;
  int m_next_diag_id = 0;
  json::array m_ui_focus_ids;
  logical_location m_last_logical_location = nullptr;
  location_t m_last_location = 0;
  expanded_location m_last_expanded_location = {};
  std::map<logical_location, xml::element *> m_per_logical_loc_graphs;
};

// Holds finished diagnostic elements while the context buffers diagnostics.
class html_sink_buffer : public sink_buffer {
public:
  explicit html_sink_buffer(html_builder &builder) : m_builder(builder) {}

  void dump(FILE *out, int indent) const override;
  bool empty_p() const override { return m_results.empty(); }
  void move_to(sink_buffer &dest) override;
  void clear() override { m_results.clear(); }
  void flush() override;

  void add_result(std::unique_ptr<xml::element> result) { m_results.push_back(std::move(result)); }

private:
  html_builder &m_builder;
  std::vector<std::unique_ptr<xml::element>> m_results;
};

class html_sink : public sink {
public:
  ~html_sink() override;

  void dump_state(FILE *out, int indent) const override;
  void note_main_input_file(const char *filename) override {
    m_builder.set_main_input_filename(filename);
  }
  sink_buffer *create_buffer() override { return new html_sink_buffer(m_builder); }
  void set_buffer(sink_buffer *buffer) override {
    m_buffer = static_cast<html_sink_buffer *>(buffer);
  }
  void group_opened() override {}
  void group_closed() override { m_builder.group_closed(); }
  void on_report_diagnostic(const diagnostic_record &diagnostic, kind original_kind) override;
  void report_diagram(const diagram &diag) override { m_builder.emit_diagram(diag); }
  void diagnostic_finished(const diagnostic_record &) override {}
  bool tracks_reference_printer_p() const override { return false; }
  void refresh_printer() override;
  void report_global_graph(const lazily_created<digraphs::digraph> &graph) override {
    m_builder.emit_global_graph(graph);
  }
  void report_graph_for_logical_location(logical_location key,
                                         const lazily_created<digraphs::digraph> &graph) override {
    m_builder.add_graph_for_logical_loc(graph, key);
  }

  html_builder &get_builder() { return m_builder; }

protected:
  html_sink(context &ctx, line_map_table *line_maps, const html_generation_options &options);

  html_builder m_builder;
  html_sink_buffer *m_buffer = nullptr;
};

// Owns its file and writes the whole report into it when destroyed.
class html_file_sink : public html_sink {
public:
  html_file_sink(context &ctx, line_map_table *line_maps, const html_generation_options &options,
                 output_file file);
  ~html_file_sink() override;
  void print_kind_name(FILE *out) const override;
  // A file named after the file under standard error is written through
  // that stream.
  bool writes_machine_readable_stderr_p() const override {
    return m_output_file.get_open_file() == stderr;
  }

private:
  output_file m_output_file;
};

// Keeps the report in memory for callers that inspect it.
class html_buffered_sink : public html_sink {
public:
  html_buffered_sink(context &ctx, line_map_table *line_maps,
                     const html_generation_options &options)
      : html_sink(ctx, line_maps, options) {}
  void print_kind_name(FILE *out) const override { std::fputs("html_buffered_sink", out); }
  bool writes_machine_readable_stderr_p() const override { return true; }
};

// Appends a "pre" of class "source" holding TEXT at the printer's current
// element.
void add_source_pre(xml::printer &xp, std::string text);
// GRAPH's SARIF graph object, formatted, and a DOT graph's text.
std::string graph_sarif_text(const digraphs::digraph &graph);
std::string dot_graph_text(const dot::graph &graph);

// BASE_FILE_NAME followed by ".html", opened for writing; reports and
// returns an empty value on failure.
output_file open_html_file_for_output(context &ctx, line_map_table *line_maps,
                                      const char *base_file_name);

// The maker of the "experimental-html" output scheme: FILE_NAME from its
// "file" key, or null for BASE_NAME followed by ".html". Null when no file
// was opened (the error has been reported).
using html_sink_maker = sink *(*)(context &ctx, line_map_table *line_maps, const char *file_name,
                                  const char *base_name, const html_generation_options &options);
// The engine reaches the maker without linking to this library; asking
// before install_html_outputs ran is an internal error.
void set_html_sink_maker(html_sink_maker maker);
html_sink_maker get_html_sink_maker();
void install_html_outputs();

} // namespace diagnostics
