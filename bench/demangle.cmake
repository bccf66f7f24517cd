wox_benchmark(demangle LIBS wox_portability)
