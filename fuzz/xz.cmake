wox_fuzz_target(xz LIBS wox_backtrace)
# The round trip codes its texts with the tests' LZMA2 encoder.
target_sources(fuzz-entry-xz PRIVATE ${PROJECT_SOURCE_DIR}/tests/backtrace/stream-builders.cc)
