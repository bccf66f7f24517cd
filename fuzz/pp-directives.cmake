wox_fuzz_target(pp-directives LIBS wox_preproc)
