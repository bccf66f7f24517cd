// The copies of the decoders: runs of input bytes and LZ77 matches. The
// caller has checked every length against both ends of its buffers.
#pragma once

#include <cstddef>
#include <cstring>

namespace framewalk {

// An empty output may have no address at all, and the C library's copies
// must not see a null pointer even for zero bytes.
inline void copy_bytes(unsigned char *out, const unsigned char *from, size_t size) {
  if (size)
    std::memmove(out, from, size);
}

inline void fill_bytes(unsigned char *out, unsigned char byte, size_t size) {
  if (size)
    std::memset(out, byte, size);
}

// Copies LENGTH bytes from DISTANCE back, which may overlap what it writes,
// and returns the end of what was written. Pieces no longer than the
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
