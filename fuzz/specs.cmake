wox_fuzz_target(specs LIBS wox_driver wox_cplus_driver)
