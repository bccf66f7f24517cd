// Graphs in the HTML report: each drawn as inline SVG by "dot" inside a
// section of its own, optionally beside its SARIF and DOT sources; global
// graphs go into the body, and logical locations' graphs into one div per
// location.
#include "diagnostics/context.h"
#include "diagnostics/diagnostic.h"
#include "diagnostics/digraphs.h"
#include "diagnostics/html-sink.h"
#include "diagnostics/metadata.h"
#include "graphviz.h"
#include "lazily-created.h"
#include "wox-assert.h"

namespace diagnostics {

void add_source_pre(xml::printer &xp, std::string text) {
  xp.push_tag_with_class_attr("pre", "source", true);
  xp.add_text(std::move(text));
  xp.pop_tag("pre");
}

std::string graph_sarif_text(const digraphs::digraph &graph) {
  text_printer pp(0);
  graph.to_sarif_graph_json()->print(&pp, true);
  return pp_formatted_text(&pp);
}

std::string dot_graph_text(const dot::graph &graph) {
  text_printer pp(0);
  dot_writer writer(&pp);
  graph.print(writer);
  return pp_formatted_text(&pp);
}

void html_builder::add_graph_section(const digraphs::digraph &graph, xml::element &parent) {
  auto section = std::make_unique<xml::element>("div", false);
  section->set_attr("class", "wox-directed-graph");
  xml::printer xp(*section);
  if (m_options.m_show_graph_sarif)
    add_source_pre(xp, graph_sarif_text(graph));
  std::unique_ptr<dot::graph> dot_graph = graph.to_dot_graph();
  if (!dot_graph)
    return;
  if (m_options.m_show_graph_dot_src)
    add_source_pre(xp, dot_graph_text(*dot_graph));
  std::unique_ptr<xml::node> svg = make_svg_document_buffer_from_graph(*dot_graph);
  // Without a picture the sources alone would only puzzle the reader.
  if (!svg)
    return;
  if (const char *description = graph.get_description()) {
    xp.push_tag("h2", true);
    xp.add_text(description);
    xp.pop_tag("h2");
  }
  xp.append(std::move(svg));
  parent.add_child(std::move(section));
}

void html_builder::emit_global_graph(const lazily_created<digraphs::digraph> &graph) {
  const digraphs::digraph &g = graph.get_or_create();
  wox_assert(m_body_element);
  add_graph_section(g, *m_body_element);
}

void html_builder::add_graph_for_logical_loc(const lazily_created<digraphs::digraph> &graph,
                                             logical_location key) {
  wox_assert(m_body_element);
  xml::element *&div = m_per_logical_loc_graphs[key];
  if (!div) {
    auto new_div = std::make_unique<xml::element>("div", false);
    new_div->set_attr("class", "wox-logical-location");
    div = new_div.get();
    m_body_element->add_child(std::move(new_div));
  }
  add_graph_section(graph.get_or_create(), *div);
}

void html_builder::maybe_add_graphs(xml::element &element, const diagnostic_record &diagnostic) {
  if (!diagnostic.m_metadata)
    return;
  const digraphs::lazy_digraphs *lazy = diagnostic.m_metadata->get_lazy_digraphs();
  if (!lazy)
    return;
  for (const digraphs::digraph *graph : lazy->get_or_create())
    add_graph_section(*graph, element);
}

} // namespace diagnostics
