wox_fuzz_target(number-classify LIBS wox_preproc)
