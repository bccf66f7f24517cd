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

// copy_match in 16-byte pieces (8-byte words when the distance is under
// 16) when the distance allows and the output has 16 bytes of room after
// the match below LIMIT, which the pieces may scribble on; otherwise
// copy_match. A piece never reaches bytes it writes itself, and a later
// piece reads what an earlier one wrote only when the whole pattern is
// there already.
inline unsigned char *copy_match_wide(unsigned char *out, size_t distance, size_t length,
                                      const unsigned char *limit) {
  if (distance < 8 || limit <= out || size_t(limit - out) < length + 16)
    return copy_match(out, distance, length);
  const unsigned char *from = out - distance;
  unsigned char *const end = out + length;
  if (distance >= 16) {
    do {
      std::memcpy(out, from, 16);
      out += 16;
      from += 16;
    } while (out < end);
    return end;
  }
  do {
    std::memcpy(out, from, 8);
    out += 8;
    from += 8;
  } while (out < end);
  return end;
}

// copy_bytes of a source that does not overlap the output, in 16-byte
// pieces when both the source (below FROM_LIMIT) and the output (below
// LIMIT) have 16 bytes to spare after the copy.
inline void copy_bytes_wide(unsigned char *out, const unsigned char *from, size_t size,
                            const unsigned char *from_limit, const unsigned char *limit) {
  if (limit <= out || size_t(limit - out) < size + 16 || size_t(from_limit - from) < size + 16) {
    copy_bytes(out, from, size);
    return;
  }
  for (size_t i = 0; i < size; i += 16)
    std::memcpy(out + i, from + i, 16);
}

} // namespace framewalk
