wox_benchmark(html-nesting LIBS wox_diagnostics)
