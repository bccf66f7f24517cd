/*
 * Computes CRC-32 a byte at a time from a 256-entry table that is built and checked at compile
 * time.
 */
#include "backtrace/crc32.h"

#include <array>

namespace framewalk {
namespace {

constexpr std::array<uint32_t, 256> make_crc32_table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t value = i;
    for (int bit = 0; bit < 8; ++bit)
      value = (value & 1) ? (value >> 1) ^ 0xedb88320u : value >> 1;
    table[i] = value;
  }
  return table;
}

constexpr std::array<uint32_t, 256> crc32_table = make_crc32_table();

// The check value every CRC-32 of this kind gives for "123456789".
static_assert([] {
  uint32_t crc = ~0u;
  for (char c : "123456789")
    if (c)
      crc = crc32_table[(crc ^ uint8_t(c)) & 0xff] ^ (crc >> 8);
  return ~crc;
}() == 0xcbf43926u);

} // namespace

// Complementing on entry undoes the complement of the previous return, so chained calls match one
// call over the joined bytes; SIZE 0 gives CRC back unchanged.
uint32_t crc32_update(uint32_t crc, const unsigned char *bytes, size_t size) {
  crc = ~crc;
  for (size_t i = 0; i < size; ++i)
    crc = crc32_table[(crc ^ bytes[i]) & 0xff] ^ (crc >> 8);
  return ~crc;
}

} // namespace framewalk
