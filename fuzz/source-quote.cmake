wox_fuzz_target(source-quote LIBS wox_diagnostics)
