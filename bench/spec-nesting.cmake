wox_benchmark(spec-nesting LIBS wox_driver wox_cplus_driver)
