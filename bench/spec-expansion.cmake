wox_benchmark(spec-expansion LIBS wox_driver wox_cplus_driver)
