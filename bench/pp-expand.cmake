wox_benchmark(pp-expand LIBS wox_preproc)
