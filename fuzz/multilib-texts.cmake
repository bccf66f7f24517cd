wox_fuzz_target(multilib-texts LIBS wox_driver)
