# Structured diagnostic outputs (library wox_structured_output): the SARIF
# builder, its object classes and sinks, the HTML report builder and its
# sinks, the DOT writer and the runner that has "dot" turn DOT into SVG.
# The engine reaches the sink makers through the registries that
# install_sarif_outputs and install_html_outputs fill. Paths are relative
# to src/.
list(APPEND wox_structured_output_sources
  diagnostics/digraphs.cc
  diagnostics/digraphs-to-dot.cc
  diagnostics/distinct-names.cc
  diagnostics/html-builder.cc
  diagnostics/html-element.cc
  diagnostics/html-graphs.cc
  diagnostics/html-paths.cc
  diagnostics/html-sink.cc
  diagnostics/sarif-builder.cc
  diagnostics/sarif-code-flows.cc
  diagnostics/sarif-fixes.cc
  diagnostics/sarif-graphs.cc
  diagnostics/sarif-invocation.cc
  diagnostics/sarif-locations.cc
  diagnostics/sarif-logical-locations.cc
  diagnostics/sarif-messages.cc
  diagnostics/sarif-objects.cc
  diagnostics/sarif-related.cc
  diagnostics/sarif-sinks.cc
  diagnostics/sarif-socket.cc
  diagnostics/state-graphs-to-dot.cc
  graphviz.cc
  pex.cc)

wox_library(wox_structured_output SOURCES ${wox_structured_output_sources}
  DEPS wox_diagnostics wox_text_art wox_core wox_locations wox_portability wox_backtrace)
