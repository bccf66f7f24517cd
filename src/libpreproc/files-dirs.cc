// Search chains.
#include <cstring>

#include "libpreproc/internal.h"
#include "wox-assert.h"

void cpp_install_search_chains(cpp_preprocessor *reader, cpp_search_dir *quote,
                               cpp_search_dir *bracket, cpp_search_dir *embed,
                               bool quote_ignores_source_directory) {
  reader->quote_include = quote;
  reader->bracket_include = bracket;
  reader->embed_include = embed;
  reader->quote_ignores_source_dir = quote_ignores_source_directory;
  bool bracket_in_quote = bracket == nullptr;
  for (cpp_search_dir *dir = quote; dir; dir = dir->next) {
    bracket_in_quote |= dir == bracket;
    dir->name_length = static_cast<std::uint32_t>(std::strlen(dir->name));
    dir->name_map = nullptr;
  }
  // The bracket chain is found by walking on from the quote chain's head,
  // so a bracket chain outside it would never be searched for quoted names.
  wox_assert(bracket_in_quote);
  for (cpp_search_dir *dir = embed; dir; dir = dir->next) {
    dir->name_length = static_cast<std::uint32_t>(std::strlen(dir->name));
    dir->name_map = nullptr;
  }
}
