wox_fuzz_target(structured-outputs LIBS wox_diagnostics)
