# Structured diagnostic outputs (library wox_structured_output): the SARIF
# builder, its object classes and sinks. The engine reaches the sink makers
# through the registry that install_sarif_outputs fills. Paths are relative
# to src/.
list(APPEND wox_structured_output_sources
  diagnostics/sarif-builder.cc
  diagnostics/sarif-invocation.cc
  diagnostics/sarif-locations.cc
  diagnostics/sarif-messages.cc
  diagnostics/sarif-objects.cc
  diagnostics/sarif-related.cc
  diagnostics/sarif-sinks.cc
  diagnostics/sarif-socket.cc)

wox_library(wox_structured_output SOURCES ${wox_structured_output_sources}
  DEPS wox_diagnostics wox_text_art wox_core wox_locations wox_portability wox_backtrace)
