// Pragma lines and _Pragma operands come from any source: the registry's
// lookups, deferred pragmas (also among macro arguments and from the
// operator), client handlers reading their line, and the words given back
// for an unknown pragma must stay in bounds and end.
#include "../tests/libpreproc/pp-text-reader.h"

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

} // namespace

// Byte 0: bits 0-2 the language, then pedantic, whether unknown pragmas
// reach a callback, and whether the lines of the namespace's deferred
// pragma, the plain deferred pragma and the handler are expanded. The rest
// is the source; "omp" is a namespace whose member names are expanded.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  const unsigned bits = data[0];
  pp_text_reader reader(languages[bits & 7]);
  cpp_preprocessor *r = reader.get();
  reader.options()->pedantic = bits & 8;
  reader.start();
  cpp_install_builtins(r, false);
  if (bits & 16)
    cpp_reader_callbacks(r)->on_unknown_pragma = on_unknown;
  cpp_add_deferred_pragma(r, "omp", "go", 1, bits & 32, true);
  cpp_add_deferred_pragma(r, nullptr, "later", 2, bits & 64, false);
  cpp_add_pragma_handler(r, "omp", "run", read_rest_of_line, bits & 128);
  reader.enter_text(data + 1, size - 1);
  for (unsigned pulled = 0; pulled < max_tokens; pulled++)
    if (cpp_next_token(r)->type == CPP_EOF)
      break;
  return 0;
}
