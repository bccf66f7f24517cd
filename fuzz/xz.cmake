wox_fuzz_target(xz LIBS wox_backtrace)
