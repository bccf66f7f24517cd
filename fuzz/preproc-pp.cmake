wox_fuzz_target(preproc-pp LIBS wox_preproc)
