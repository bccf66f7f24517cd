// Long test inputs made of one piece repeated.
#pragma once

#include <string>

inline std::string repeat(const std::string &piece, size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (size_t i = 0; i < count; ++i)
    out += piece;
  return out;
}
