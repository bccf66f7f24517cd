// Execution paths in the HTML report: every event becomes a span that the
// page's script can step to, optionally holding the event's state diagram,
// hidden until the script highlights the event.
#include "diagnostics/context.h"
#include "diagnostics/diagnostic.h"
#include "diagnostics/digraphs.h"
#include "diagnostics/html-sink.h"
#include "diagnostics/paths-output.h"
#include "diagnostics/paths.h"
#include "diagnostics/source-printing.h"
#include "diagnostics/state-graphs-to-dot.h"
#include "graphviz.h"
#include "libpreproc/include/rich-location.h"
#include "wox-assert.h"

namespace diagnostics {

namespace {

// Made for one diagnostic element. The path printer hands over each
// event's index: quotes print their labels line by line, so events do not
// necessarily begin in path order and a count of calls would misname them.
class diagnostic_element_event_hooks : public html_event_hooks {
public:
  diagnostic_element_event_hooks(xml::printer &xp, html_builder &builder,
                                 const execution_path &path, std::string id_prefix)
      : m_xp(xp), m_builder(builder), m_path(path), m_id_prefix(std::move(id_prefix)) {}

  void begin_event(unsigned event_idx) override {
    m_curr_event_idx = int(event_idx);
    const std::string id = m_id_prefix + std::to_string(event_idx);
    m_xp.push_tag_with_class_attr("span", "event", true);
    m_xp.set_attr("id", id);
    m_builder.add_focus_id(id);
  }

  void end_event(unsigned event_idx) override {
    wox_assert(m_curr_event_idx == int(event_idx));
    if (std::unique_ptr<xml::element> diagram =
            m_builder.maybe_make_state_diagram(m_path.event_at(event_idx))) {
      m_xp.push_tag_with_class_attr("div", "state-diagram");
      m_xp.set_attr("id", m_id_prefix + std::to_string(event_idx) + "-state-diagram");
      m_xp.set_attr("style", "position: absolute; z-index: 1; visibility: hidden;");
      m_xp.append(std::move(diagram));
      m_xp.pop_tag("div");
    }
    m_xp.pop_tag("span");
    m_curr_event_idx = -1;
  }

private:
  xml::printer &m_xp;
  html_builder &m_builder;
  const execution_path &m_path;
  const std::string m_id_prefix;
  int m_curr_event_idx = -1;
};

} // namespace

void html_builder::maybe_add_path(xml::printer &xp, const diagnostic_record &diagnostic,
                                  const std::string &element_id) {
  const execution_path *path = diagnostic.m_richloc->get_path();
  if (!path)
    return;
  xp.push_tag("div");
  xp.set_attr("id", "execution-path");
  xp.push_tag("label", true);
  text_printer pp(0);
  const unsigned num_events = path->num_events();
  pp_printf_plural(&pp, num_events, "Execution path with %i event", "Execution path with %i events",
                   int(num_events));
  xp.add_text_from_pp(&pp);
  xp.pop_tag("label");
  diagnostic_element_event_hooks hooks(xp, *this, *path, element_id + "-event-");
  {
    auto_check_tag_nesting check(xp);
    print_path_as_html(xp, *path, m_context, &hooks, source_quoting_policy(m_context));
  }
  xp.pop_tag("div");
}

std::unique_ptr<xml::element> html_builder::maybe_make_state_diagram(const path_event &event) {
  if (!m_options.m_show_state_diagrams)
    return nullptr;
  const logical_location_manager *manager = m_context.find_logical_location_manager();
  if (!manager)
    return nullptr;
  std::unique_ptr<digraphs::digraph> state_graph =
      event.make_state_graph(m_options.m_show_graph_sarif);
  if (!state_graph)
    return nullptr;
  std::unique_ptr<dot::graph> dot_graph =
      state_graphs::make_state_dot_graph(*state_graph, *manager);
  wox_assert(dot_graph);

  auto div = std::make_unique<xml::element>("div", false);
  xml::printer xp(*div);
  if (m_options.m_show_graph_sarif)
    add_source_pre(xp, graph_sarif_text(*state_graph));
  if (m_options.m_show_graph_dot_src)
    add_source_pre(xp, dot_graph_text(*dot_graph));
  if (std::unique_ptr<xml::node> svg = make_svg_document_buffer_from_graph(*dot_graph))
    xp.append(std::move(svg));
  return div;
}

} // namespace diagnostics
