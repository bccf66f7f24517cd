wox_fuzz_target(sort-records LIBS wox_backtrace)
