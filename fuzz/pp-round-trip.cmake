wox_fuzz_target(pp-round-trip LIBS wox_preproc)
