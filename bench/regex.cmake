wox_benchmark(regex LIBS wox_portability)
