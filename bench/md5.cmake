wox_benchmark(md5 LIBS wox_portability)
