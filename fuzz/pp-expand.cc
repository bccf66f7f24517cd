// Macro invocations come from any source: gathering arguments, pasting,
// stringifying and rescanning must stay in bounds and end, whatever the
// definitions and invocations.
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

const std::int32_t languages[] = {lang_stdc89, lang_zebc23, lang_cxx11, lang_cxx26,
                                  lang_zebc17, lang_stdc17, lang_cxx98, lang_asm};

// Expansion can multiply tokens; the pull stops after this many.
constexpr unsigned max_tokens = 1000000;

} // namespace

// Byte 0: bits 0-2 the language, then pedantic, traditional warnings and
// strict ISO. The rest is the source.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  const unsigned bits = data[0];
  fresh_line_table table;
  line_map_table *displaced = line_table;
  line_table = table.get();
  cpp_preprocessor *reader = cpp_new_reader(languages[bits & 7], nullptr, table.get(), nullptr);
  cpp_reader_callbacks(reader)->report_diagnostic = quiet;
  cpp_option_block *o = cpp_reader_options(reader);
  o->pedantic = bits & 8;
  o->warn_traditional = bits & 16;
  o->strict_iso = bits & 32;
  cpp_finalize_options(reader);
  cpp_setup_conversions(reader);
  linemap_add(table.get(), LC_ENTER, 0, "<built-in>", 1);

  // The text ends in a newline and has 16 addressable bytes after its end.
  const std::size_t length = size - 1;
  auto *text = static_cast<unsigned char *>(std::malloc(length + 16));
  if (length)
    std::memcpy(text, data + 1, length);
  std::memset(text + length, '\n', 16);
  cpp_input_buffer *buffer = cpp_push_input_buffer(reader, text, length, false);
  buffer->to_free = text;
  _cpp_do_file_change(reader, LC_RENAME, "fuzz.c", 1, 0);
  for (unsigned pulled = 0; pulled < max_tokens; pulled++)
    if (cpp_next_token(reader)->type == CPP_EOF)
      break;
  cpp_delete_reader(reader);
  line_table = displaced;
  return 0;
}
