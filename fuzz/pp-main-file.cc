// A main file opened from memory, often as preprocessed input whose
// leading markers name the original file and directory, read to its end;
// it may include itself and #embed resources held in memory.
#include "../tests/libpreproc/pp-memory-files.h"
#include "../tests/libpreproc/pp-text-reader.h"
#include "libpreproc/include/cpp-files.h"
#include "pp-macro-source.h"
#include "pp-modes.h"

#include <algorithm>
#include <string>

namespace {

void on_directory(cpp_preprocessor *, const char *directory) {
  if (!directory)
    __builtin_trap();
}

const std::int32_t languages[] = {lang_zebc17, lang_cxx20, lang_stdc89, lang_asm};

// Expansion and self-inclusion multiply what an input costs; inputs past
// the size cap search no better, only slower.
constexpr unsigned max_tokens = 50000;
constexpr std::size_t max_input = 2048;

} // namespace

// Byte 0: bits 0-1 the language, then kept comments, directives-only mode,
// the directory callback, the main file read with injection, bit 6 clear
// for preprocessed input, and bit 7 for "r.bin" and "h.h" pre-included in
// that order before the main file (an include chain that runs too deep in
// one leaves the other to be read). The rest is the file "fuzz.i", which
// may include "h.h" (the same bytes) and embed "r.bin" (its first half)
// and "e.bin" (empty), and include, embed and query "p.bin", a pipe that
// holds the text twice, more than the bound on a file's size (the text's
// own size) lets be read; a last byte with its high bit set asks for
// traditional mode (read line by line). Ordinary input (bit 6 set) whose
// first byte has the high bit set holds the choices that build "fuzz.i"
// (pp-macro-source.h) instead; pre-included as "h.h" (bit 7), its
// definitions and argument lists left open at its end meet the main file.
// Preprocessed input keeps its bytes, so the recorded inputs that start
// with such a byte keep their meaning.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > max_input)
    return 0;
  const unsigned bits = data[0];
  std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
  std::string built;
  if (bits & 64)
    text = pp_fuzz::chosen_source(data + 1, size - 1, built);
  pp_memory_files files;
  files.add("fuzz.i", text);
  files.add("h.h", text);
  files.add("r.bin", text.substr(0, text.size() / 2));
  files.add("e.bin", {});
  // Within what a pipe holds without a reader.
  const std::string twice = (std::string(text) + std::string(text)).substr(0, 32768);
  files.add_pipe("p.bin", twice);
  pp_text_reader fuzz(languages[bits & 3]);
  cpp_preprocessor *reader = fuzz.get();
  cpp_option_block *o = fuzz.options();
  o->preprocessed = !(bits & 64);
  o->drop_comments = !(bits & 4);
  o->max_expansion_tokens = 16384;
  o->max_file_size = std::max<std::size_t>(text.size(), 1);
  o->directives_only = bits & 8;
  o->traditional = pp_fuzz::traditional_requested(data, size) && !o->directives_only;
  // "h.h" holds the same text: deeper nesting would multiply it.
  o->max_include_depth = 2;
  if (bits & 16)
    cpp_reader_callbacks(reader)->on_directory = on_directory;
  fuzz.finalize();
  if (!cpp_open_main_file(reader, "fuzz.i", bits & 32))
    return 0;
  if (bits & 128) {
    // Pushed last first, so they are read in command order.
    cpp_push_command_line_include(reader, "h.h");
    cpp_push_command_line_include(reader, "r.bin");
  }
  pp_fuzz::read_all(reader, max_tokens);
  return 0;
}
