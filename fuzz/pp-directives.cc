// Directive lines come from any source: conditionals, #if expressions,
// definitions and assertions must stay in bounds and leave definitions
// whose text can be written back, whatever the language and options.
#include "../tests/libpreproc/pp-text-reader.h"
#include "pp-macro-source.h"
#include "pp-modes.h"

namespace {

int write_definition(cpp_preprocessor *reader, cpp_identifier_node *node, void *) {
  if (cpp_node_get_kind(node) == NK_USER_MACRO && node->value.macro)
    (void)cpp_macro_definition(reader, node);
  return 1;
}

const std::int32_t languages[] = {lang_stdc89, lang_zebc23, lang_cxx11, lang_cxx26,
                                  lang_zebc17, lang_stdc17, lang_cxx98, lang_asm};

// Traditional lines expand macros, which can multiply their text.
constexpr unsigned max_lines = 100000;

} // namespace

// Byte 0: bits 0-2 the language, then pedantic, traditional warnings, the
// sign-change and undefined-name warnings, a 128-bit precision, and kept
// comments. The rest is the source, or, when its first byte has the high
// bit set, the choices that build one (pp-macro-source.h); traditional mode
// (read line by line) when the input's last byte has the high bit set.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  const unsigned bits = data[0];
  pp_text_reader fuzz(languages[bits & 7]);
  cpp_preprocessor *reader = fuzz.get();
  cpp_option_block *o = fuzz.options();
  o->pedantic = bits & 8;
  o->warn_traditional = bits & 16;
  o->warn_sign_change_in_if = bits & 32;
  o->warn_undefined_in_if = bits & 32;
  o->precision = bits & 64 ? 128 : 64;
  o->drop_comments_in_macros = !(bits & 128);
  o->traditional = pp_fuzz::traditional_requested(data, size);
  // A traditional line's text can grow exponentially through its macros.
  o->max_expansion_tokens = 65536;
  fuzz.start();
  cpp_install_builtins(reader, true);
  cpp_add_assertion(reader, "machine=x86");
  std::string built;
  const std::string_view source = pp_fuzz::chosen_source(data + 1, size - 1, built);
  fuzz.enter_text(source.data(), source.size());
  if (o->traditional) {
    pp_fuzz::read_all(reader, max_lines);
  } else {
    while (_cpp_lex_token(reader)->type != CPP_EOF) {
    }
  }
  cpp_for_each_identifier(reader, write_definition, nullptr);
  return 0;
}
