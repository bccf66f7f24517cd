wox_benchmark(pp-embed LIBS wox_preproc)
