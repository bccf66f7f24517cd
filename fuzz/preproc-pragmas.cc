// Pragma lines and _Pragma operands come from any source: the registry's
// lookups, deferred pragmas (also among macro arguments and from the
// operator), client handlers reading their line, and the words given back
// for an unknown pragma must stay in bounds and end.
#include "../tests/libpreproc/pp-text-reader.h"
#include "pp-macro-source.h"
#include "pp-modes.h"

namespace {

const std::int32_t languages[] = {lang_stdc89, lang_zebc23, lang_cxx11, lang_cxx26,
                                  lang_zebc17, lang_stdc17, lang_cxx98, lang_zebc99};

// Expansion can multiply tokens; the pull stops after this many.
constexpr unsigned max_tokens = 1000000;

void read_rest_of_line(cpp_preprocessor *reader) {
  while (cpp_next_token(reader)->type != CPP_EOF) {
  }
}

void on_unknown(cpp_preprocessor *reader, location_t) {
  read_rest_of_line(reader);
}

// "omp" is a namespace whose member names are expanded; BITS choose
// whether unknown pragmas reach a callback and whether the lines of the
// namespace's deferred pragma, the plain deferred pragma and the handler
// are expanded.
void register_pragmas(cpp_preprocessor *reader, unsigned bits) {
  cpp_install_builtins(reader, false);
  if (bits & 16)
    cpp_reader_callbacks(reader)->on_unknown_pragma = on_unknown;
  cpp_add_deferred_pragma(reader, "omp", "go", 1, bits & 32, true);
  cpp_add_deferred_pragma(reader, nullptr, "later", 2, bits & 64, false);
  cpp_add_pragma_handler(reader, "omp", "run", read_rest_of_line, bits & 128);
}

} // namespace

// Byte 0: bits 0-2 the language, then pedantic and the pragma choices of
// register_pragmas. The rest is the source, or, when its first byte has
// the high bit set, the choices that build one (pp-macro-source.h), whose
// argument lists hold pragma lines and _Pragma; traditional mode (read line
// by line, its pragma handlers still reading tokens) when the input's last
// byte has the high bit set.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  pp_text_reader reader(languages[data[0] & 7]);
  reader.options()->pedantic = data[0] & 8;
  reader.options()->traditional = pp_fuzz::traditional_requested(data, size);
  // A traditional line's text can grow exponentially through its macros.
  reader.options()->max_expansion_tokens = 65536;
  reader.start();
  register_pragmas(reader.get(), data[0]);
  std::string built;
  const std::string_view source = pp_fuzz::chosen_source(data + 1, size - 1, built);
  reader.enter_text(source.data(), source.size());
  pp_fuzz::read_all(reader.get(), max_tokens);
  return 0;
}
