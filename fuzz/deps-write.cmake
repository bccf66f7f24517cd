wox_fuzz_target(deps-write LIBS wox_preproc)
