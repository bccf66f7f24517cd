# Tests of the source locations (program locations_test).
list(APPEND wox_locations_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/libpreproc/charset_width_test.cc)

wox_test(locations_test SOURCES ${wox_locations_tests} LIBS wox_locations)
