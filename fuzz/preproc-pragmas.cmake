wox_fuzz_target(preproc-pragmas LIBS wox_preproc)
