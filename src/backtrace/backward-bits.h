// Bit streams written forwards and read backwards, as Zstandard's Huffman
// and sequence streams are: the last byte's highest set bit marks the
// start, and values are taken from the top down. Reading past the first bit
// yields zeros and leaves the position negative, which callers test.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace framewalk {

class backward_bits {
public:
  // False for an empty stream or one whose last byte is 0.
  bool init(const unsigned char *begin, size_t size) {
    begin_ = begin;
    size_ = size;
    if (!size || !begin[size - 1])
      return false;
    position_ = int64_t(size - 1) * 8 + (31 - std::countl_zero(uint32_t(begin[size - 1])));
    return true;
  }

  // The next N bits (at most 56) as a number, first bit highest.
  uint64_t peek(unsigned n) const {
    if (position_ >= int64_t(n))
      return extract(uint64_t(position_) - n, n);
    if (position_ <= 0)
      return 0;
    return extract(0, unsigned(position_)) << (n - unsigned(position_));
  }

  void consume(unsigned n) { position_ -= n; }

  uint64_t read(unsigned n) {
    const uint64_t value = peek(n);
    position_ -= n;
    return value;
  }

  // Bits not yet read; negative once reading went past the start.
  int64_t remaining() const { return position_; }

private:
  uint64_t extract(uint64_t start, unsigned n) const {
    if (!n)
      return 0;
    const size_t byte = size_t(start >> 3);
    uint64_t word = 0;
    if (size_ - byte >= 8) {
      std::memcpy(&word, begin_ + byte, 8);
      if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    } else {
      for (size_t i = 0; byte + i < size_; ++i)
        word |= uint64_t(begin_[byte + i]) << (8 * i);
    }
    return (word >> (start & 7)) & ((uint64_t(1) << n) - 1);
  }

  const unsigned char *begin_ = nullptr;
  size_t size_ = 0;
  int64_t position_ = 0;
};

} // namespace framewalk
