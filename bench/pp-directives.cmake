wox_benchmark(pp-directives LIBS wox_preproc)
