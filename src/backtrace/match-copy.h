// The copy behind every LZ77 match of the decoders: LENGTH bytes from
// DISTANCE back, which may overlap what it writes. The caller has checked
// both against the ends of the output.
#pragma once

#include <cstddef>
#include <cstring>

namespace framewalk {

// Copies and returns the end of what was written. Pieces no longer than the
// distance never overlap their source, and each repeats the pattern the
// previous one wrote; distance 1 is a run of one byte.
inline unsigned char *copy_match(unsigned char *out, size_t distance, size_t length) {
  const unsigned char *from = out - distance;
  if (distance == 1) {
    std::memset(out, *from, length);
    return out + length;
  }
  while (length) {
    const size_t piece = length < distance ? length : distance;
    std::memcpy(out, from, piece);
    out += piece;
    length -= piece;
  }
  return out;
}

} // namespace framewalk
