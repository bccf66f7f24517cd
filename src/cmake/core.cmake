# Core utilities and formatted output (library wox_core). Each group of files
# is listed on its own so that the groups can grow independently.

# Memory-block pool.
list(APPEND wox_core_sources block-pool.cc)


# Containers, sorting, bitmaps, spelling suggestions, statistics, hooks,
# contract checks.
list(APPEND wox_core_sources
  dump-helpers.cc
  hash-table.cc
  hooks.cc
  mem-stats.cc
  sbitmap.cc
  sort.cc
  spellcheck.cc
  string-slice.cc
  vec.cc
  wox-assert.cc
  zgc-none.cc)


# Text printer, formatting, quoting, colours and URLs. The colour and
# hyperlink-format code belongs to the diagnostics engine, but the printer's
# quote, colour and link tokens need it, so it is compiled into wox_core.
list(APPEND wox_core_sources
  diagnostics/color.cc
  pretty-print.cc
  pretty-print-escape.cc
  pretty-print-format-impl.cc
  pretty-print-markup.cc
  pretty-print-output.cc
  pretty-print-printf.cc
  pretty-print-tokens.cc
  utf8.cc)


# JSON and XML trees, self-test framework.
list(APPEND wox_core_sources json.cc xml.cc selftest.cc selftest-json.cc selftest-xml.cc)


wox_library(wox_core SOURCES ${wox_core_sources} DEPS wox_portability)
