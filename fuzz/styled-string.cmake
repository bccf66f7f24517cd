wox_fuzz_target(styled-string LIBS wox_text_art wox_diagnostics)
