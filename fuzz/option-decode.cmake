wox_fuzz_target(option-decode LIBS wox_options)
