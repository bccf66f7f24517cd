#include "backtrace/crc64.h"

#include <array>

namespace framewalk {
namespace {

constexpr uint64_t polynomial = 0xc96c5795d7870f42u;

// Four tables, so that the loop takes four bytes a step: table K gives the
// effect of a byte followed by K zero bytes.
constexpr std::array<std::array<uint64_t, 256>, 4> make_crc64_tables() {
  std::array<std::array<uint64_t, 256>, 4> tables{};
  for (uint64_t i = 0; i < 256; ++i) {
    uint64_t value = i;
    for (int bit = 0; bit < 8; ++bit)
      value = (value & 1) ? (value >> 1) ^ polynomial : value >> 1;
    tables[0][i] = value;
  }
  for (size_t k = 1; k < 4; ++k)
    for (size_t i = 0; i < 256; ++i)
      tables[k][i] = tables[0][tables[k - 1][i] & 0xff] ^ (tables[k - 1][i] >> 8);
  return tables;
}

constexpr auto crc64_tables = make_crc64_tables();

constexpr uint64_t byte_step(uint64_t crc, unsigned char byte) {
  return crc64_tables[0][(crc ^ byte) & 0xff] ^ (crc >> 8);
}

// The check value every CRC-64 of this kind gives for "123456789".
static_assert([] {
  uint64_t crc = ~uint64_t(0);
  for (char c : "123456789")
    if (c)
      crc = byte_step(crc, static_cast<unsigned char>(c));
  return ~crc;
}() == 0x995dc9bbdf1939fau);

} // namespace

uint64_t crc64_update(uint64_t crc, const unsigned char *bytes, size_t size) {
  crc = ~crc;
  size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    crc ^= uint64_t(bytes[i]) | uint64_t(bytes[i + 1]) << 8 | uint64_t(bytes[i + 2]) << 16 |
           uint64_t(bytes[i + 3]) << 24;
    crc = crc64_tables[3][crc & 0xff] ^ crc64_tables[2][(crc >> 8) & 0xff] ^
          crc64_tables[1][(crc >> 16) & 0xff] ^ crc64_tables[0][(crc >> 24) & 0xff] ^ (crc >> 32);
  }
  for (; i < size; ++i)
    crc = byte_step(crc, bytes[i]);
  return ~crc;
}

} // namespace framewalk
