// Any bytes can be source text: lexing them to the end must stay in bounds
// whatever the language and the lexer's options.
#include "../tests/libpreproc/pp-text-reader.h"

#include <cstdint>

namespace {

const std::int32_t languages[] = {lang_stdc89, lang_zebc23, lang_cxx11, lang_cxx26};

} // namespace

// Byte 0: bits 0-1 the language, then trigraphs, digraphs, kept comments,
// every bidirectional control with UCNs, invalid UTF-8 (pedantic), and the
// leading- and trailing-whitespace checks. The rest is the source.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  const unsigned bits = data[0];
  pp_text_reader lexer(languages[bits & 3]);
  cpp_option_block *o = lexer.options();
  o->trigraphs = bits & 4;
  o->digraphs = bits & 8;
  o->drop_comments = !(bits & 16);
  o->bidi_checks = bits & 32 ? 7 : 1;
  o->invalid_utf8 = bits & 64 ? 2 : 0;
  o->pedantic = bits & 64;
  o->leading_whitespace_check = bits & 128 ? 3 : 0;
  o->trailing_whitespace_check = bits & 128 ? 2 : 0;
  o->fallthrough_comment_level = static_cast<unsigned char>(bits % 6);
  lexer.finalize();
  cpp_preprocessor *reader = lexer.get();
  reader->state.keep_comments = !o->drop_comments;
  lexer.enter_text(data + 1, size - 1, "fuzz.c", LC_ENTER);
  while (_cpp_lex_token(reader)->type != CPP_EOF) {
  }
  return 0;
}
