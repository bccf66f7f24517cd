# Option processing (library wox_options).  The option tables are generated
# from the definitions in options/ by wox-optgen (tools/optgen).

file(GLOB wox_option_definitions CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/options/*.opt)
list(SORT wox_option_definitions)
set(wox_options_generated ${PROJECT_BINARY_DIR}/src/options.h ${PROJECT_BINARY_DIR}/src/options.cc
    ${PROJECT_BINARY_DIR}/src/option-implications.cc)
add_custom_command(
  OUTPUT ${wox_options_generated}
  COMMAND wox-optgen ${wox_options_generated} ${wox_option_definitions}
  DEPENDS wox-optgen ${wox_option_definitions}
  COMMENT "Generating the option tables"
  VERBATIM)
add_custom_target(wox_options_tables DEPENDS ${wox_options_generated})

# Generated option table, enumerations and prefix remapping.
list(APPEND wox_options_sources ${PROJECT_BINARY_DIR}/src/options.cc options/prefix-remap.cc)


# Options record, decoding and handling, with the generated implied-option
# code and the target's option entries.
list(APPEND wox_options_sources
  ${PROJECT_BINARY_DIR}/src/option-implications.cc
  common/config/aarch64/target-option-stubs.cc
  opts.cc
  opts-command-line.cc
  opts-common.cc
  opts-common-argv.cc
  opts-common-errors.cc
  opts-common-handle.cc)


wox_library(wox_options SOURCES ${wox_options_sources} DEPS wox_diagnostics wox_core
            wox_portability)
add_dependencies(wox_options wox_options_tables)
