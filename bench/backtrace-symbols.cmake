wox_benchmark(backtrace-symbols LIBS wox_backtrace)
