wox_fuzz_target(response-file LIBS wox_portability)
