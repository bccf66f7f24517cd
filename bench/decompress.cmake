wox_benchmark(decompress LIBS wox_backtrace)
# The Adler-32 and byte helpers of the tests' stream builders.
target_sources(bench-decompress PRIVATE ${PROJECT_SOURCE_DIR}/tests/backtrace/stream-builders.cc)
