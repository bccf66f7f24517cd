/*
 * Reads a whole file into a string through its stream buffer, bytes unchanged.
 */
#include "scratch-dir.h"

#include <fstream>
#include <sstream>

std::string read_file(const std::string &name, bool *found) {
  std::ifstream in(name, std::ios::binary);
  if (found)
    *found = bool(in);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}
