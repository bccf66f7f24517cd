wox_benchmark(pp-iconv-input LIBS wox_preproc)
