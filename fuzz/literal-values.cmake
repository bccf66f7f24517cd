wox_fuzz_target(literal-values LIBS wox_preproc)
