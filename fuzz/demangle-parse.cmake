wox_fuzz_target(demangle-parse LIBS wox_portability)
