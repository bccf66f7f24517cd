wox_benchmark(pp-special-files LIBS wox_preproc)
