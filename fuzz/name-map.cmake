wox_fuzz_target(name-map LIBS wox_preproc)
