wox_fuzz_target(amass-options LIBS wox_options)
