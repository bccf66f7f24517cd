wox_benchmark(source-quote LIBS wox_diagnostics)
