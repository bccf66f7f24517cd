wox_fuzz_target(inflate LIBS wox_backtrace)
