# Tests of source quoting: the layout, fix-it corrections, and the text and
# HTML forms, over real line tables and files written for each test.
wox_test(source_printing_test
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/diagnostics/source_layout_test.cc
    ${CMAKE_CURRENT_SOURCE_DIR}/diagnostics/source_quote_html_test.cc
    ${CMAKE_CURRENT_SOURCE_DIR}/diagnostics/source_quote_text_test.cc
    ${CMAKE_CURRENT_SOURCE_DIR}/libpreproc/line_table_environment.cc
  LIBS wox_diagnostics)

# wox-probe diag quoting files end to end, with control and NUL bytes on
# a file and on a terminal.
wox_test(source_printing_probe_test
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/diagnostics/source_quote_probe_test.cc
    ${CMAKE_CURRENT_SOURCE_DIR}/diagnostics/control_bytes_probe_test.cc
  LIBS wox_diagnostics)

# Fix-it change sets and their diffs.
wox_test(changes_test
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/diagnostics/changes_test.cc
    ${CMAKE_CURRENT_SOURCE_DIR}/libpreproc/line_table_environment.cc
  LIBS wox_diagnostics)

# Execution paths: events, summaries, and their text and HTML forms.
wox_test(paths_test
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/diagnostics/paths_test.cc
    ${CMAKE_CURRENT_SOURCE_DIR}/diagnostics/paths_output_test.cc
    ${CMAKE_CURRENT_SOURCE_DIR}/libpreproc/line_table_environment.cc
  LIBS wox_diagnostics)

# wox-probe diag change sets and paths end to end.
wox_test(paths_probe_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/diagnostics/paths_probe_test.cc
  LIBS wox_diagnostics)
