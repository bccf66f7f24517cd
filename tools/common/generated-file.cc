/*
 * Writes generated text while leaving an identical file untouched, and quotes arbitrary bytes for
 * C source.
 */
#include "generated-file.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace gen {

bool write_if_changed(const std::string &path, const std::string &text) {
  {
    std::ifstream old(path, std::ios::binary);
    if (old) {
      std::ostringstream current;
      current << old.rdbuf();
      if (current.str() == text)
        return true;
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing flushes the buffer, so the test below also catches write errors that appear only then.
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: cannot write\n", path.c_str());
    return false;
  }
  return true;
}

std::string c_string_literal(const std::string &text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\n':
      out += "\\n";
      break;
    default:
      if (c < 0x20 || c >= 0x7f) {
        char buf[8];
        // Octal escapes end after three digits, so a digit that follows in the text is not
        // absorbed: byte 1 before "1" gives \0011.
        std::snprintf(buf, sizeof buf, "\\%03o", c);
        out += buf;
      } else {
        out += static_cast<char>(c);
      }
    }
  }
  return out + "\"";
}

} // namespace gen
