wox_fuzz_target(source-convert LIBS wox_preproc)
