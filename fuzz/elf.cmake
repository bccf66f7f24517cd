wox_fuzz_target(elf LIBS wox_backtrace)
