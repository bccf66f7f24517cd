wox_fuzz_target(color-overrides LIBS wox_diagnostics)
