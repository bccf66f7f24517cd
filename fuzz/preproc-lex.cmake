wox_fuzz_target(preproc-lex LIBS wox_preproc)
