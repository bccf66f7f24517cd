wox_benchmark(named-specs LIBS wox_driver wox_cplus_driver)
