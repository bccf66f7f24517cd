# Diagnostics engine (library wox_diagnostics): kinds, the global context
# and its entry points, reporting, option classification, the log, the sink
# interfaces and the text sink, location text, output specs, and the
# registries through which the structured outputs plug into the engine.
# Paths are relative to src/.

# Kinds, log, option classifier, sink interfaces, context and reporting.
list(APPEND wox_diagnostics_sources
  diagnostic-global-context.cc
  diagnostics/backtrace-report.cc
  diagnostics/buffering.cc
  diagnostics/client-data-hooks.cc
  diagnostics/context.cc
  diagnostics/context-report.cc
  diagnostics/kinds.cc
  diagnostics/logging.cc
  diagnostics/option-classifier.cc
  diagnostics/output-file.cc
  diagnostics/output-file-rename.cc
  diagnostics/output-format.cc
  diagnostics/parseable-fixits.cc
  diagnostics/sink.cc)

# Location text, the text sink, output specs.
list(APPEND wox_diagnostics_sources
  diagnostics/location-text.cc
  diagnostics/macro-unwinding.cc
  diagnostics/output-spec.cc
  diagnostics/sarif-options.cc
  diagnostics/text-sink.cc)

# Source quoting: layout, fix-it corrections, text and HTML forms; fix-it
# change sets; execution paths and their printing.
list(APPEND wox_diagnostics_sources
  diagnostics/changes.cc
  diagnostics/paths.cc
  diagnostics/paths-output.cc
  diagnostics/paths-output-html.cc
  diagnostics/paths-output-text.cc
  diagnostics/source-printing-chars.cc
  diagnostics/source-printing-fixits.cc
  diagnostics/source-printing-html.cc
  diagnostics/source-printing-layout.cc
  diagnostics/source-printing-selftest.cc
  diagnostics/source-printing-text.cc)

wox_library(wox_diagnostics SOURCES ${wox_diagnostics_sources}
  DEPS wox_text_art wox_core wox_locations wox_portability wox_backtrace)

# Failed assertions cut their source path against this file's path.
set_property(SOURCE diagnostic-global-context.cc APPEND PROPERTY COMPILE_DEFINITIONS
  WOX_DIAGNOSTICS_CONTEXT_SOURCE="${CMAKE_CURRENT_SOURCE_DIR}/diagnostics/context.cc")
