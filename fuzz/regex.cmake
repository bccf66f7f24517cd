wox_fuzz_target(regex LIBS wox_portability)
