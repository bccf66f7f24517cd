// Stand-in for the HTML output until its writer lands: the options its
// output-spec scheme decodes.
#pragma once

namespace diagnostics {

struct html_generation_options {
  bool m_css = true;
  bool m_javascript = true;
  bool m_show_state_diagrams = false;
  bool m_show_graph_sarif = false;
  bool m_show_graph_dot_src = false;
};

} // namespace diagnostics
