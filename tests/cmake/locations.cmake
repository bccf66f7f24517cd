# Tests of the source locations (program locations_test).
list(APPEND wox_locations_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/libpreproc/charset_width_test.cc)

# The source file cache.
list(APPEND wox_locations_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/diagnostics/file_cache_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/libpreproc/converted_source_fallback_test.cc)

wox_test(locations_test SOURCES ${wox_locations_tests} LIBS wox_locations)
