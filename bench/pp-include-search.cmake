wox_benchmark(pp-include-search LIBS wox_preproc)
