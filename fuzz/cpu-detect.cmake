wox_fuzz_target(cpu-detect LIBS wox_aarch64)
