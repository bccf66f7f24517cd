// The whole preprocessor over untrusted text: directives, includes and
// macro expansion together. The main file and three headers live in
// memory behind the file layer's opener, so includes, include guards,
// #pragma once, recursive includes and __has_include run as on disk while
// nothing else can be opened.
#include "../tests/libpreproc/pp-memory-files.h"
#include "pp-macro-source.h"
#include "pp-modes.h"

namespace {

const std::int32_t languages[] = {lang_stdc89, lang_zebc23, lang_cxx11, lang_cxx26,
                                  lang_zebc17, lang_stdc17, lang_cxx98, lang_zebc99};

// Expansion can multiply tokens; the pull stops after this many.
constexpr unsigned max_tokens = 1000000;
// Includes can multiply files without pulling a token; opens stop here.
constexpr unsigned max_opens = 4096;

const char *const file_names[] = {"main.c", "a.h", "b.h", "c.h"};
// The headers' texts unless the input replaces them.
constexpr std::string_view default_texts[] = {
    {},
    "#pragma once\n#define A_H 1\n#include \"b.h\"\n#define STR(x) #x\n",
    "#ifndef B_H\n#define B_H\n#define CAT(a, b) a ## b\nint CAT(b, __LINE__);\n#endif\n",
    "#include \"c.h\"\n#if __has_include(<a.h>)\nc __INCLUDE_LEVEL__\n#endif\n",
};

// Holds the main file and the headers: the input's texts, each after a NUL
// byte, with the default texts for those it leaves out.
void add_given_files(pp_memory_files &files, std::string_view rest) {
  bool more = true;
  for (std::size_t i = 0; i < std::size(file_names); i++) {
    if (!more) {
      files.add(file_names[i], default_texts[i]);
      continue;
    }
    const std::size_t end = rest.find('\0');
    files.add(file_names[i], rest.substr(0, end));
    more = end != std::string_view::npos;
    rest = more ? rest.substr(end + 1) : std::string_view();
  }
}

// Holds two built sources (pp-macro-source.h): "a.h" from the first half of
// CHOICES and the main file, which includes "a.h" first, from the second,
// so the header's definitions and argument lists left open at its end meet
// the main file's invocations. MAIN_TEXT and HEADER_TEXT keep the texts.
void add_built_files(pp_memory_files &files, const uint8_t *choices, std::size_t size,
                     std::string &main_text, std::string &header_text) {
  const std::size_t half = size / 2;
  header_text = pp_fuzz::macro_source(choices, half).build();
  main_text = "#include \"a.h\"\n" + pp_fuzz::macro_source(choices + half, size - half).build();
  files.add(file_names[0], main_text);
  files.add(file_names[1], header_text);
  for (std::size_t i = 2; i < std::size(file_names); i++)
    files.add(file_names[i], default_texts[i]);
}

} // namespace

// Byte 0: bits 0-2 the language, then pedantic and traditional warnings,
// then directives-only processing and traditional mode.
// The rest is the main file, then the headers' replacement texts, each
// after a NUL byte; when its first byte has the high bit set, the bytes
// after it build the main file and "a.h" instead.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  const unsigned bits = data[0];
  pp_memory_files files(max_opens);
  std::string main_text, header_text;
  if (pp_fuzz::source_is_built(data + 1, size - 1))
    add_built_files(files, data + 2, size - 2, main_text, header_text);
  else
    add_given_files(files, std::string_view(reinterpret_cast<const char *>(data + 1), size - 1));

  pp_text_reader reader(languages[bits & 7]);
  cpp_option_block *o = reader.options();
  o->pedantic = bits & 8;
  o->warn_traditional = bits & 16;
  o->max_include_depth = 8;
  o->directives_only = bits & 32;
  o->traditional = bits & 64;
  o->max_expansion_tokens = 65536;
  if (files.open_main(reader, "main.c"))
    pp_fuzz::read_all(reader.get(), max_tokens);
  cpp_finish_reader(reader.get(), nullptr, nullptr);
  return 0;
}
