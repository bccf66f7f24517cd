wox_fuzz_target(change-set LIBS wox_diagnostics)
