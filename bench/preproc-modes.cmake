wox_benchmark(preproc-modes LIBS wox_preproc)
