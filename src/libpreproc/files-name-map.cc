// Directory name maps: a "header.wox" file in a search directory names
// headers by other paths.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "libpreproc/include/cpp-files.h"
#include "portability/alloc-or-die.h"

namespace {

// Turns text of name and path pairs into one heap array laid out as name, path, name, path, then a
// null. Lookup steps through it two slots at a time and returns a fresh copy, which the caller
// frees and which outlives the map. Freeing steps one slot at a time, since names and paths are
// separate allocations.
bool space_p(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

char *copy_of(const std::string &text) {
  char *copy = static_cast<char *>(malloc_or_die(text.size() + 1));
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

} // namespace

char **cpp_parse_name_map(const char *directory, const char *text, std::size_t length) {
  std::vector<char *> pairs;
  const char *p = text, *end = text + length;
  std::string prefix(directory);
  if (prefix.empty() || prefix.back() != '/')
    prefix += '/';
  while (p < end) {
    while (p < end && space_p(*p))
      ++p;
    if (p == end)
      break;
    const char *name = p;
    while (p < end && !space_p(*p))
      ++p;
    std::string entry(name, p);
    // Stops at a newline, so a path is never taken from the next line.
    while (p < end && (*p == ' ' || *p == '\t'))
      ++p;
    const char *path = p;
    while (p < end && !space_p(*p))
      ++p;
    std::string target(path, p);
    // A relative path goes under the directory: with directory "inc", the line "a.h b/c.h" maps
    // a.h to "inc/b/c.h".
    if (target.empty() || target[0] != '/')
      target.insert(0, prefix);
    pairs.push_back(copy_of(entry));
    pairs.push_back(copy_of(target));
    // The rest of the line is commentary.
    while (p < end && *p != '\n')
      ++p;
  }
  pairs.push_back(nullptr);
  char **map = static_cast<char **>(malloc_or_die(pairs.size() * sizeof(char *)));
  std::memcpy(map, pairs.data(), pairs.size() * sizeof(char *));
  return map;
}

char *cpp_name_map_lookup(char *const *map, const char *name) {
  // With duplicate names the earliest line wins.
  for (; map[0]; map += 2)
    if (std::strcmp(map[0], name) == 0)
      return copy_of(map[1]);
  return nullptr;
}

void cpp_free_name_map(char **map) {
  if (!map)
    return;
  for (char **p = map; *p; ++p)
    std::free(*p);
  std::free(map);
}
