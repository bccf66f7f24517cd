wox_fuzz_target(string-locations LIBS wox_preproc)
