wox_fuzz_target(demangle LIBS wox_portability)
