wox_benchmark(driver-switches LIBS wox_driver)
