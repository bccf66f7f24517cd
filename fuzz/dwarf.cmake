wox_fuzz_target(dwarf LIBS wox_backtrace)
