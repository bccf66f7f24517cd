wox_fuzz_target(zstd LIBS wox_backtrace)
