wox_benchmark(response-files LIBS wox_portability)
