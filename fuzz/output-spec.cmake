wox_fuzz_target(output-spec LIBS wox_diagnostics)
