// The whole preprocessor over untrusted text: directives, includes and
// macro expansion together. The main file and three headers live in
// memory behind the file layer's opener, so includes, include guards,
// #pragma once, recursive includes and __has_include run as on disk while
// nothing else can be opened.
#include "../tests/libpreproc/pp-text-reader.h"
#include "libpreproc/files-internal.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace {

const std::int32_t languages[] = {lang_stdc89, lang_zebc23, lang_cxx11, lang_cxx26,
                                  lang_zebc17, lang_stdc17, lang_cxx98, lang_zebc99};

// Expansion can multiply tokens; the pull stops after this many.
constexpr unsigned max_tokens = 1000000;

// The files, by name; an input's NUL-separated parts after the first
// replace the headers' texts in order.
struct memory_file {
  const char *name;
  std::string_view text;
};
constexpr std::string_view default_texts[] = {
    {},
    "#pragma once\n#define A_H 1\n#include \"b.h\"\n#define STR(x) #x\n",
    "#ifndef B_H\n#define B_H\n#define CAT(a, b) a ## b\nint CAT(b, __LINE__);\n#endif\n",
    "#include \"c.h\"\n#if __has_include(<a.h>)\nc __INCLUDE_LEVEL__\n#endif\n",
};
memory_file files[] = {{"main.c", {}}, {"a.h", {}}, {"b.h", {}}, {"c.h", {}}};

// Opens a memory file for any path that ends in its name.
int open_memory_file(const char *path, int, int) {
  const std::string_view wanted(path);
  for (const memory_file &file : files) {
    const std::string_view name(file.name);
    if (wanted.size() < name.size() || wanted.substr(wanted.size() - name.size()) != name)
      continue;
    const std::size_t before = wanted.size() - name.size();
    if (before && wanted[before - 1] != '/')
      continue;
    const int descriptor = memfd_create("preproc-pp", MFD_CLOEXEC);
    if (descriptor < 0)
      return -1;
    if (write(descriptor, file.text.data(), file.text.size()) != ssize_t(file.text.size()) ||
        lseek(descriptor, 0, SEEK_SET) != 0) {
      close(descriptor);
      errno = EIO;
      return -1;
    }
    return descriptor;
  }
  errno = ENOENT;
  return -1;
}

char include_dir_name[] = "inc";

} // namespace

// Byte 0: bits 0-2 the language, then pedantic and traditional warnings.
// The rest is the main file, then the headers' replacement texts, each
// after a NUL byte.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  const unsigned bits = data[0];
  std::string_view rest(reinterpret_cast<const char *>(data + 1), size - 1);
  bool more = true;
  for (std::size_t i = 0; i < std::size(files); i++) {
    if (!more) {
      files[i].text = default_texts[i];
      continue;
    }
    const std::size_t end = rest.find('\0');
    files[i].text = rest.substr(0, end);
    more = end != std::string_view::npos;
    rest = more ? rest.substr(end + 1) : std::string_view();
  }
  cpp_set_file_opener(open_memory_file);

  pp_text_reader fuzz(languages[bits & 7]);
  cpp_preprocessor *reader = fuzz.get();
  cpp_option_block *o = fuzz.options();
  o->pedantic = bits & 8;
  o->warn_traditional = bits & 16;
  o->max_include_depth = 8;
  fuzz.finalize();
  cpp_search_dir include_dir = {nullptr, include_dir_name, 0, 0, nullptr, nullptr, 0, 0};
  cpp_install_search_chains(reader, &include_dir, &include_dir, nullptr, false);
  const char *name = cpp_open_main_file(reader, "main.c", false);
  if (name) {
    line_map_table *table = cpp_get_line_table(reader);
    linemap_add(table, LC_RENAME, 0, "<built-in>", 1);
    cpp_install_builtins(reader, true);
    linemap_add(table, LC_RENAME, 0, name, 1);
    for (unsigned pulled = 0; pulled < max_tokens; pulled++)
      if (cpp_next_token(reader)->type == CPP_EOF)
        break;
  }
  cpp_finish_reader(reader, nullptr, nullptr);
  cpp_set_file_opener(nullptr);
  return 0;
}
