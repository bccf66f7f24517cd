# Tests of the core utilities (program core_test). Each group of test files
# is listed on its own so that the groups can grow independently.

list(APPEND wox_core_tests)


# Memory-block pool.
list(APPEND wox_core_tests block_pool_test.cc)


# Containers, sorting, bitmaps, spelling suggestions, statistics, hooks.
list(APPEND wox_core_tests
  dump_helpers_test.cc
  hash_table_test.cc
  hooks_test.cc
  mem_stats_test.cc
  sbitmap_test.cc
  sort_test.cc
  spellcheck_test.cc
  string_slice_test.cc
  vec_test.cc
  zgc_none_test.cc)


# Text printer, formatting, quoting, colours and URLs.
list(APPEND wox_core_tests
  diagnostics/color_test.cc
  pretty_print_test.cc
  pretty_print_escape_test.cc
  pretty_print_format_test.cc
  pretty_print_markup_test.cc)


# JSON and XML trees, self-test framework.
list(APPEND wox_core_tests json_test.cc xml_test.cc selftest_test.cc selftest_checks_sample.cc)
# The self-test files together with the source file cache, which lives in
# the library of source locations.
wox_test(selftest_file_cache_test SOURCES selftest_file_cache_test.cc LIBS wox_locations wox_core)


if(wox_core_tests)
  wox_test(core_test SOURCES ${wox_core_tests} LIBS wox_core)
endif()
