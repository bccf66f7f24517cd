// Stand-in for the SARIF and HTML outputs until that subsystem lands: the
// makers report that the output is not available and make no sink.
#pragma once

#include "libpreproc/include/line-map.h"

namespace diagnostics {

class context;
class sink;

struct html_generation_options {
  bool m_css = true;
  bool m_javascript = true;
  bool m_show_state_diagrams = false;
  bool m_show_graph_sarif = false;
  bool m_show_graph_dot_src = false;
};

struct sarif_generation_options {
  // 0 for SARIF 2.1.0, 1 for the 2.2 prerelease.
  int m_version = 0;
  bool m_state_graph = false;
};

// Both report an error through CTX and return null.
sink *init_sarif_stderr(context &ctx, line_map_table *table, bool formatted);
sink *init_sarif_file(context &ctx, line_map_table *table, bool formatted,
                      const char *base_file_name);

} // namespace diagnostics
