// Properties of printing one tree, shared by the demangler's fuzz targets:
// a print leaves no mark on the tree, so a second print gives the same
// text and result, and the callback form delivers what the string form
// returns, in chunks of at most 255 characters.
#pragma once

#include "portability/demangle-reader.h"
#include "portability/demangle.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzz_demangle {

inline void collect(const char *chunk, size_t length, void *context) {
  if (length > 255 || chunk[length] != '\0')
    __builtin_trap();
  static_cast<std::string *>(context)->append(chunk, length);
}

// A string-form result and a callback-form one give the same text, or
// both fail.
inline void check_agreement(char *text, int status, const std::string &chunks) {
  if ((text != nullptr) != (status != 0))
    __builtin_trap();
  if (text && chunks != text)
    __builtin_trap();
  std::free(text);
}

// What a demangling entry point made of a name: every entry point prints
// a tree under the same budget, so printing the tree again must agree.
struct entry_point_result {
  int status;
  const std::string &text;
};

// A demangle_tree_consumer: prints ROOT twice through the string form and
// once through the callback form; all three agree, and agree with the
// entry point's result when CONTEXT points at one.
inline int check_renders(demangle_node *root, int options, void *context) {
  size_t allocation;
  char *first = render_tree_to_string(options, root, 0, &allocation);
  std::string chunks;
  int status = render_tree_to_callback(options, root, collect, &chunks);
  char *second = render_tree_to_string(options, root, 0, &allocation);
  if ((first != nullptr) != (second != nullptr) || (first && std::strcmp(first, second) != 0))
    __builtin_trap();
  std::free(second);
  if (const auto *entry = static_cast<const entry_point_result *>(context))
    if (entry->status != status || (status && entry->text != chunks))
      __builtin_trap();
  check_agreement(first, status, chunks);
  return 1;
}

} // namespace fuzz_demangle
