wox_fuzz_target(pp-expand LIBS wox_preproc)
