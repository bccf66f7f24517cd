wox_benchmark(preproc-lex LIBS wox_preproc)
