// Any bytes can be source text: lexing them to the end must stay in bounds
// whatever the language and the lexer's options. And a reader starts from
// a clean lexer: lexed after another reader was left inside literals (a
// bidirectional context open, an invalid UTF-8 sequence started), the input
// gets the same diagnostics as when it is lexed on its own.
#include "../tests/libpreproc/pp-text-reader.h"
#include "libpreproc/include/rich-location.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::int32_t languages[] = {lang_stdc89, lang_zebc23, lang_cxx11, lang_cxx26};

// One diagnostic as far as two runs over the same text can be compared:
// the message's format, not its arguments, which name nodes and files.
struct diagnostic_record {
  int level, reason;
  location_t location;
  std::string format;
  bool operator==(const diagnostic_record &) const = default;
};

std::vector<diagnostic_record> *recorded = nullptr;

bool record(cpp_preprocessor *, int level, int reason, rich_location *location, const char *message,
            va_list *) {
  if (recorded)
    recorded->push_back({level, reason, location ? location->get_loc() : 0, message});
  return true;
}

// Lexes TEXT to its end with the options BITS select; the diagnostics.
std::vector<diagnostic_record> lex(unsigned bits, const uint8_t *text, size_t size) {
  std::vector<diagnostic_record> diagnostics;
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
  cpp_reader_callbacks(reader)->report_diagnostic = record;
  reader->state.keep_comments = !o->drop_comments;
  recorded = &diagnostics;
  lexer.enter_text(text, size, "fuzz.c", LC_ENTER);
  while (_cpp_lex_token(reader)->type != CPP_EOF) {
  }
  recorded = nullptr;
  return diagnostics;
}

// Text that leaves the lexer inside literals at its end: raw strings and
// plain strings holding an override that never closes, and a four-byte
// sequence cut short.
const char poison[] = "R\"(\xe2\x80\xae\nu8\"\xe2\x80\xae \xe2\x81\xa6\n'\xf0\x9f";

} // namespace

// Byte 0: bits 0-1 the language, then trigraphs, digraphs, kept comments,
// every bidirectional control with UCNs, invalid UTF-8 (pedantic), and the
// leading- and trailing-whitespace checks. The rest is the source.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  const unsigned bits = data[0];
  (void)lex(bits, reinterpret_cast<const uint8_t *>(poison), sizeof poison - 1);
  const std::vector<diagnostic_record> after = lex(bits, data + 1, size - 1);
  const std::vector<diagnostic_record> alone = lex(bits, data + 1, size - 1);
  if (after != alone) {
    std::fprintf(stderr, "diagnostics differ after another reader: %zu against %zu\n", after.size(),
                 alone.size());
    std::abort();
  }
  return 0;
}
