wox_benchmark(preproc-foundations LIBS wox_preproc)
