wox_fuzz_target(pp-main-file LIBS wox_preproc)
