# The compiler driver (library wox_driver) and its programs z++ and zfortran.  The
# built-in specs and compilers table are generated from the definitions in
# specs/ by wox-specgen (tools/specgen).

file(GLOB wox_spec_definitions CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/specs/*.def)
list(SORT wox_spec_definitions)
set(wox_specs_generated ${PROJECT_BINARY_DIR}/src/builtin-specs.h
                        ${PROJECT_BINARY_DIR}/src/builtin-specs.cc)
add_custom_command(
  OUTPUT ${wox_specs_generated}
  COMMAND wox-specgen ${wox_specs_generated} ${wox_spec_definitions}
  DEPENDS wox-specgen ${wox_spec_definitions}
  COMMENT "Generating the built-in specs"
  VERBATIM)
set(wox_usage_generated ${PROJECT_BINARY_DIR}/src/driver-usage.cc)
add_custom_command(
  OUTPUT ${wox_usage_generated}
  COMMAND wox-usagegen ${wox_usage_generated} ${CMAKE_CURRENT_SOURCE_DIR}/driver-usage.txt
  DEPENDS wox-usagegen ${CMAKE_CURRENT_SOURCE_DIR}/driver-usage.txt
  COMMENT "Generating the driver's usage text"
  VERBATIM)
add_custom_target(wox_driver_specs DEPENDS ${wox_specs_generated} ${wox_usage_generated})

set(wox_driver_sources
  ${PROJECT_BINARY_DIR}/src/builtin-specs.cc
  ${wox_usage_generated}
  wox.cc
  wox-command-line.cc
  wox-compare-dumps.cc
  wox-compare-debug.cc
  wox-compilers.cc
  wox-crash-report.cc
  wox-doc-urls.cc
  wox-dump-names.cc
  wox-env.cc
  wox-multilib.cc
  wox-print.cc
  wox-process-command.cc
  wox-end-additions.cc
  prefix.cc
  wox-configure-specs.cc
  wox-execute.cc
  wox-input-identity.cc
  wox-prefix.cc
  wox-spec.cc
  wox-spec-bodies.cc
  wox-spec-braces.cc
  wox-spec-function-numbers.cc
  wox-spec-function-table.cc
  wox-spec-functions.cc
  wox-spec-names.cc
  wox-spec-texts.cc
  wox-specs.cc
  wox-specs-file.cc
  wox-switches.cc
  wox-accepted-spellings.cc
  wox-temp-files.cc)

wox_library(wox_driver SOURCES ${wox_driver_sources}
            DEPS wox_aarch64 wox_options wox_diagnostics wox_core wox_portability)
add_dependencies(wox_driver wox_driver_specs wox_options_tables)

# The driver programs share one main, compiled once; the language library
# linked beside it decides which program it is.
add_library(wox_driver_main OBJECT driver-main.cc)
target_link_libraries(wox_driver_main PRIVATE wox_driver)
add_dependencies(wox_driver_main wox_options_tables)
add_executable(z++ $<TARGET_OBJECTS:wox_driver_main>)
target_link_libraries(z++ PRIVATE wox_cplus_driver wox_driver)
add_executable(zfortran $<TARGET_OBJECTS:wox_driver_main>)
target_link_libraries(zfortran PRIVATE wox_fortran_driver wox_driver)
include(GNUInstallDirs)
install(TARGETS z++ zfortran RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
