wox_benchmark(demangle-parse LIBS wox_portability)
