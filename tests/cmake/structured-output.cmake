# Tests of the structured outputs: the SARIF log, its locations and sinks,
# with logs checked against the SARIF schema, and the HTML reports.
list(APPEND wox_structured_output_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/diagnostics/digraphs_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/diagnostics/digraphs_to_dot_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/diagnostics/html_builder_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/diagnostics/html_sink_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/diagnostics/output_files_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/diagnostics/output_streams_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/diagnostics/refused_writers_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/diagnostics/sarif_builder_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/diagnostics/sarif_flows_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/diagnostics/sarif_locations_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/diagnostics/sarif_probe_graphs_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/diagnostics/sarif_probe_schema_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/diagnostics/sarif_sink_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/diagnostics/state_graphs_to_dot_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/libpreproc/line_table_environment.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/graphviz_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/graphviz_probe_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/pex_test.cc)

wox_test(structured_output_test SOURCES ${wox_structured_output_tests}
  LIBS wox_structured_output wox_diagnostics)
