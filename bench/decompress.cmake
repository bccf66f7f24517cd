wox_benchmark(decompress LIBS wox_backtrace)
# The xz input comes from the tests' own LZMA2 writer.
target_sources(bench-decompress PRIVATE ${PROJECT_SOURCE_DIR}/tests/backtrace/stream-builders.cc)
