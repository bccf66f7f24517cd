// The CRC-32 of IEEE 802.3 (reflected polynomial 0xedb88320), which
// separate debug files carry in their links.
#pragma once

#include <cstddef>
#include <cstdint>

namespace framewalk {

// Continues CRC (0 to start) over SIZE bytes at BYTES; the result is the
// complemented value that files store, ready to be continued again.
uint32_t crc32_update(uint32_t crc, const unsigned char *bytes, size_t size);

} // namespace framewalk
