wox_benchmark(option-suggestions LIBS wox_options)
