// Any bytes can be source text: lexing them to the end must stay in bounds
// whatever the language and the lexer's options.
#include "../tests/libpreproc/fresh-line-table.h"
#include "libpreproc/include/preproc.h"
#include "libpreproc/lex-internal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

bool quiet(cpp_preprocessor *, int, int, rich_location *, const char *, va_list *) {
  return true;
}

const std::int32_t languages[] = {lang_stdc89, lang_zebc23, lang_cxx11, lang_cxx26};

} // namespace

// Byte 0: bits 0-1 the language, then trigraphs, digraphs, kept comments,
// every bidirectional control with UCNs, invalid UTF-8 (pedantic), and the
// leading- and trailing-whitespace checks. The rest is the source.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  const unsigned bits = data[0];
  fresh_line_table table;
  line_map_table *displaced = line_table;
  line_table = table.get();
  cpp_preprocessor *reader = cpp_new_reader(languages[bits & 3], nullptr, table.get(), nullptr);
  cpp_reader_callbacks(reader)->report_diagnostic = quiet;
  cpp_option_block *o = cpp_reader_options(reader);
  o->trigraphs = bits & 4;
  o->digraphs = bits & 8;
  o->drop_comments = !(bits & 16);
  o->bidi_checks = bits & 32 ? 7 : 1;
  o->invalid_utf8 = bits & 64 ? 2 : 0;
  o->pedantic = bits & 64;
  o->leading_whitespace_check = bits & 128 ? 3 : 0;
  o->trailing_whitespace_check = bits & 128 ? 2 : 0;
  o->fallthrough_comment_level = static_cast<unsigned char>(bits % 6);
  cpp_finalize_options(reader);
  cpp_setup_conversions(reader);

  // The text ends in a newline and has 16 addressable bytes after its end.
  const std::size_t length = size - 1;
  auto *text = static_cast<unsigned char *>(std::malloc(length + 16));
  if (length)
    std::memcpy(text, data + 1, length);
  std::memset(text + length, '\n', 16);
  cpp_input_buffer *buffer = cpp_push_input_buffer(reader, text, length, false);
  buffer->to_free = text;
  reader->state.keep_comments = !o->drop_comments;
  _cpp_do_file_change(reader, LC_ENTER, "fuzz.c", 1, 0);
  while (_cpp_lex_token(reader)->type != CPP_EOF) {
  }
  cpp_delete_reader(reader);
  line_table = displaced;
  return 0;
}
