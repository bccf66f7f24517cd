wox_benchmark(preproc-pp LIBS wox_preproc)
