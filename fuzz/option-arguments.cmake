wox_fuzz_target(option-arguments LIBS wox_options)
