# Option processing (library wox_options).  The option tables are generated
# from the definitions in options/ by wox-optgen (tools/optgen).

file(GLOB wox_option_definitions CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/options/*.opt)
list(SORT wox_option_definitions)
set(wox_options_generated ${PROJECT_BINARY_DIR}/src/options.h ${PROJECT_BINARY_DIR}/src/options.cc
    ${PROJECT_BINARY_DIR}/src/option-implications.cc)
set(wox_option_urls ${PROJECT_BINARY_DIR}/src/option-urls.cc)
add_custom_command(
  OUTPUT ${wox_options_generated} ${wox_option_urls}
  COMMAND wox-optgen --urls ${wox_option_urls} ${wox_options_generated} ${wox_option_definitions}
  DEPENDS wox-optgen ${wox_option_definitions}
  COMMENT "Generating the option tables"
  VERBATIM)
add_custom_target(wox_options_tables DEPENDS ${wox_options_generated} ${wox_option_urls})

# Generated option table, enumerations and prefix remapping.
list(APPEND wox_options_sources ${PROJECT_BINARY_DIR}/src/options.cc options/prefix-remap.cc)


# Options record, decoding and handling, with the generated implied-option
# code and the target's option entries.
list(APPEND wox_options_sources
  ${PROJECT_BINARY_DIR}/src/option-implications.cc
  common/config/aarch64/aarch64-option-handler.cc
  opts.cc
  opts-command-line.cc
  opts-common.cc
  opts-common-argv.cc
  opts-common-errors.cc
  opts-common-handle.cc)

# Option documentation URLs and the diagnostics engine's option query.
list(APPEND wox_options_sources ${PROJECT_BINARY_DIR}/src/option-urls.cc opts-diagnostic-query.cc)

# The AMASS_WOX_OPTIONS reader and the jobserver client.
list(APPEND wox_options_sources opts-amass.cc opts-jobserver.cc)

# Sanitizer lists and the candidate list of suggestions and completion.
list(APPEND wox_options_sources opts-sanitizers.cc opt-suggestions.cc)

# The common and target option handlers with their argument parsers, help
# output and the diagnostic output options.
list(APPEND wox_options_sources opts-handler.cc opts-debug.cc opts-arguments.cc opts-help.cc
  opts-diagnostic.cc opts-consistency.cc)


# The target's option handler needs only the generated AArch64 tables, so
# the graph stays one-way: wox_aarch64 builds on this library.
wox_library(wox_options SOURCES ${wox_options_sources} DEPS wox_aarch64_isa wox_diagnostics
            wox_core wox_portability)
add_dependencies(wox_options wox_options_tables wox_aarch64_tables)
