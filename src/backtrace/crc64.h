// The CRC-64 of ECMA-182 (reflected polynomial 0xc96c5795d7870f42), the
// default check of xz streams.
#pragma once

#include <cstddef>
#include <cstdint>

namespace framewalk {

// Continues CRC (0 to start) over SIZE bytes at BYTES; the result is the
// complemented value that streams store, ready to be continued again.
uint64_t crc64_update(uint64_t crc, const unsigned char *bytes, size_t size);

} // namespace framewalk
