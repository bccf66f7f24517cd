wox_benchmark(preproc-literals LIBS wox_preproc)
