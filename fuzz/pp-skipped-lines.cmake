wox_fuzz_target(pp-skipped-lines LIBS wox_preproc)
