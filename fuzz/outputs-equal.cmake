wox_fuzz_target(outputs-equal LIBS wox_driver)
