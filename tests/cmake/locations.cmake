# Tests of the source locations (program locations_test).
list(APPEND wox_locations_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/libpreproc/charset_width_test.cc)

# The source file cache (its conversion tests are the preprocessor's).
list(APPEND wox_locations_tests ${CMAKE_CURRENT_SOURCE_DIR}/diagnostics/file_cache_test.cc)

# Line maps. The environment installs the process-wide table that the
# line-table fixtures replace.
list(APPEND wox_locations_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/libpreproc/line_table_environment.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/libpreproc/line_map_layout_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/libpreproc/line_map_lookup_test.cc)

# Location expansion and queries; rich locations.
list(APPEND wox_locations_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/input_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/libpreproc/rich_location_test.cc)

# What format decoders read from and write to a formatting call's rich
# location (the printer's side, tested here because it needs line tables).
list(APPEND wox_locations_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/pretty_print_location_test.cc)

wox_test(locations_test SOURCES ${wox_locations_tests} LIBS wox_locations wox_preproc)
