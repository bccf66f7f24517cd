// Bits taken least significant first from a 64-bit buffer, shared by the
// inflater and the Zstandard decoder's table descriptions. Single bytes are
// taken until the input is 4-byte aligned, then whole 32-bit words, so the
// common refill is one load. Near the end of the input the last bytes are
// taken singly: a valid stream that ends less than a word from the end of
// its input must still decode.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace framewalk {

class bit_reader {
public:
  bit_reader(const unsigned char *begin, const unsigned char *end) : next_(begin), end_(end) {
    take_unaligned_bytes();
  }

  // Tops the buffer up to at least 32 bits when the input has them.
  void fill() {
    if (count_ >= 32)
      return;
    if (end_ - next_ >= 4) {
      uint32_t word;
      std::memcpy(&word, next_, 4);
      if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap32(word);
      bits_ |= uint64_t(word) << count_;
      count_ += 32;
      next_ += 4;
      return;
    }
    while (next_ < end_ && count_ <= 56)
      take_byte();
  }

  // The next N (at most 32) bits, without taking them; bits past the end of
  // the input read as zeros, which consume() then refuses.
  uint32_t peek(unsigned n) const { return uint32_t(bits_ & ((uint64_t(1) << n) - 1)); }

  // Takes N bits; false when the input does not hold them.
  bool consume(unsigned n) {
    if (n > count_)
      return false;
    bits_ >>= n;
    count_ -= n;
    return true;
  }

  // Takes N bits (at most 32) into VALUE.
  bool read(unsigned n, uint32_t *value) {
    fill();
    if (n > count_)
      return false;
    *value = peek(n);
    return consume(n);
  }

  // Drops the bits of a partly used byte.
  void align_to_byte() { consume(count_ & 7); }

  // The first byte not yet taken into bits, once aligned.
  const unsigned char *byte_position() const { return next_ - count_ / 8; }

  // Continues at POSITION, a byte boundary inside the input.
  void restart_at(const unsigned char *position) {
    next_ = position;
    bits_ = 0;
    count_ = 0;
    take_unaligned_bytes();
  }

  unsigned buffered() const { return count_; }

private:
  void take_unaligned_bytes() {
    while (next_ < end_ && (reinterpret_cast<uintptr_t>(next_) & 3) != 0)
      take_byte();
  }

  void take_byte() {
    bits_ |= uint64_t(*next_++) << count_;
    count_ += 8;
  }

  const unsigned char *next_;
  const unsigned char *end_;
  uint64_t bits_ = 0;
  unsigned count_ = 0;
};

} // namespace framewalk
