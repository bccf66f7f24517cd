wox_benchmark(option-lookup LIBS wox_options)
