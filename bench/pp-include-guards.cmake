wox_benchmark(pp-include-guards LIBS wox_preproc)
