# Tests of the diagnostics engine (program diagnostics_test).
list(APPEND wox_diagnostics_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/diagnostic_global_context_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/diagnostics/context_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/diagnostics/exit_status_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/diagnostics/kinds_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/diagnostics/logging_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/diagnostics/option_classifier_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/diagnostics/report_test.cc)

wox_test(diagnostics_test SOURCES ${wox_diagnostics_tests} LIBS wox_diagnostics)

# Tests that need line maps: their own program, with the process-wide line
# table installed.
wox_test(diagnostics_locations_test
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/diagnostics/location_listing_test.cc
    ${CMAKE_CURRENT_SOURCE_DIR}/diagnostics/parseable_fixits_test.cc
    ${CMAKE_CURRENT_SOURCE_DIR}/diagnostics/system_header_test.cc
    ${CMAKE_CURRENT_SOURCE_DIR}/libpreproc/line_table_environment.cc
  LIBS wox_diagnostics)

# Location text and output specs.
list(APPEND wox_diagnostics_text_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/diagnostics/location_text_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/diagnostics/output_spec_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/diagnostics/text_output_test.cc)

# The text sink and its buffers, with the process-wide line table installed
# for include chains and macro notes.
list(APPEND wox_diagnostics_text_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/diagnostics/macro_unwinding_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/diagnostics/text_sink_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/libpreproc/line_table_environment.cc)

wox_test(diagnostics_text_test SOURCES ${wox_diagnostics_text_tests} LIBS wox_diagnostics)
