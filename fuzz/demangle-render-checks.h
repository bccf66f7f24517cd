// Properties of printing one tree, shared by the demangler's fuzz targets:
// a print leaves no mark on the tree, so a second print gives the same
// text and result, and the callback form delivers what the string form
// returns, in chunks of at most 255 characters. No separator stands next
// to a list element that printed nothing (an empty pack). Lookups along argument
// lists, packs and lambda heads walk each chain past its first links once
// per print, so a pack expansion costs steps linear in its elements.
#pragma once

#include "portability/demangle-printer.h"
#include "portability/demangle-reader.h"
#include "portability/demangle.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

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
  // Every link of a chain is a node the reader made from at least one
  // character of the name.
  size_t name_length;
};

// The links walked: at most the direct steps of each lookup, and once
// more every chain, whose links are fewer than the name's characters.
inline void check_chain_steps(const demangle_print_cost &cost, size_t name_length) {
  uint64_t direct = uint64_t(demangle_direct_chain_steps - 1) * cost.chain_lookups;
  if (cost.chain_steps > direct + name_length)
    __builtin_trap();
}

// Whether TEXT has ", " at a list's edge or twice in a row, where an
// element that printed nothing left its separator. An operator's name may
// end in '<' right before a separator (f<&operator<, int>).
inline bool stray_separator(std::string_view text) {
  for (std::string_view stray : {"<, ", ", ,", ", >", "(, ", ", )"})
    for (size_t at = text.find(stray); at != std::string_view::npos;
         at = text.find(stray, at + 1)) {
      std::string_view before = text.substr(0, at);
      if (stray[0] == '<' && (before.ends_with("operator") || before.ends_with("operator<")))
        continue;
      return true;
    }
  return false;
}

// What check_renders is told: the NAME read, and the result of an entry
// point for it, or null.
struct render_check {
  const char *name;
  const entry_point_result *entry;
};

// Identifiers and literal values print as they are written, so only a
// name made of letters, digits, '_', '.' and '$' leaves every ", ", '<',
// '>', '(' and ')' of the output to the printer.
inline bool only_name_characters(const char *name) {
  for (; *name; ++name)
    if (!std::isalnum(static_cast<unsigned char>(*name)) && !std::strchr("_.$", *name))
      return false;
  return true;
}

// A demangle_tree_consumer: prints ROOT twice through the string form and
// once through the callback form; all three agree, and agree with the
// entry point's result when CONTEXT (a render_check) holds one.
inline int check_renders(demangle_node *root, int options, void *context) {
  const auto *check = static_cast<const render_check *>(context);
  size_t allocation;
  char *first = render_tree_to_string(options, root, 0, &allocation);
  std::string chunks;
  demangle_print_cost cost;
  int status = render_tree_measured(options, root, collect, &chunks, &cost);
  char *second = render_tree_to_string(options, root, 0, &allocation);
  if ((first != nullptr) != (second != nullptr) || (first && std::strcmp(first, second) != 0))
    __builtin_trap();
  std::free(second);
  if (first && only_name_characters(check->name) && stray_separator(first))
    __builtin_trap();
  if (const entry_point_result *entry = check->entry) {
    if (entry->status != status || (status && entry->text != chunks))
      __builtin_trap();
    check_chain_steps(cost, entry->name_length);
  }
  check_agreement(first, status, chunks);
  return 1;
}

} // namespace fuzz_demangle
