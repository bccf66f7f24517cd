wox_fuzz_target(spec-marking LIBS wox_driver)
