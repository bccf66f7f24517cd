# Source locations (library wox_locations): line maps and location encoding,
# display widths of source text. Paths are relative to src/; the files live
# beside the preprocessor library, which shares the headers.

# Display widths and UTF-8 validity, with the character-property tables
# generated from the Unicode character database.
set(wox_unicode_tables ${PROJECT_BINARY_DIR}/src/libpreproc/unicode-tables.inc)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/src/libpreproc)
wox_generate_unicode_tables(${wox_unicode_tables})
list(APPEND wox_locations_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/libpreproc/charset-width.cc
  ${wox_unicode_tables})

# The source file cache. It reads files in other character sets through the
# converter that the preprocessor library installs.
list(APPEND wox_locations_sources ${CMAKE_CURRENT_SOURCE_DIR}/diagnostics/file-cache.cc)

# Line maps: the location encoding, lookup, resolution, comparison and
# dumps; and the fixtures that let tests run against a fresh table.
list(APPEND wox_locations_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/libpreproc/line-map.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/libpreproc/line-map-lookup.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/libpreproc/line-map-dump.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/line-table-test.cc)

# Location expansion, queries and dumps; rich locations with their ranges,
# labels and fix-it hints.
list(APPEND wox_locations_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/input.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/input-dump.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/input-selftest.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/libpreproc/rich-location.cc)

wox_library(wox_locations SOURCES ${wox_locations_sources} DEPS wox_core wox_portability)
