// Bit streams written forwards and read backwards, as Zstandard's Huffman
// and sequence streams are: the last byte's highest set bit marks the
// start, and values are taken from the top down. Reading past the first bit
// yields zeros (then, 64 bits on, meaningless values) and leaves the
// position negative, which callers test.
//
// The bits sit in a 64-bit word loaded from the stream, topmost first; a
// reload steps the word back by the whole bytes used, so hot loops take
// several values per load (after a reload at least 57 bits are at hand).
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
    if (!size || !begin[size - 1])
      return false;
    begin_ = begin;
    if (size >= 8) {
      word_at_ = begin + size - 8;
      padding_ = 0;
      load();
    } else {
      // A short stream as if zero bytes came before it.
      word_at_ = begin;
      padding_ = unsigned(8 - size) * 8;
      word_ = 0;
      for (size_t i = 0; i < size; ++i)
        word_ |= uint64_t(begin[i]) << (8 * i + padding_);
    }
    used_ = unsigned(std::countl_zero(word_)) + 1;
    return true;
  }

  // Brings unread bits into the word; afterwards at least 57 are there,
  // unless the stream's start is nearer.
  void reload() {
    size_t step = used_ >> 3;
    const size_t before = size_t(word_at_ - begin_);
    if (step > before)
      step = before;
    if (step == 0)
      return;
    word_at_ -= step;
    used_ -= unsigned(step) * 8;
    load();
  }

  // The next N bits (at most 57 after a reload) as a number, first bit
  // highest. Once reading has gone 64 bits past the start the value is
  // meaningless (but harmless): remaining() is negative by then.
  uint64_t peek(unsigned n) const { return (word_ << (used_ & 63)) >> 1 >> (63 - n); }

  void consume(unsigned n) { used_ += n; }

  // Takes N bits without a reload: the caller has reloaded since it took
  // 57 bits.
  uint64_t take(unsigned n) {
    const uint64_t value = peek(n);
    used_ += n;
    return value;
  }

  // Reloads, then takes N bits (at most 57).
  uint64_t read(unsigned n) {
    reload();
    const uint64_t value = peek(n);
    used_ += n;
    return value;
  }

  // Bits not yet read; negative once reading went past the start.
  int64_t remaining() const {
    return int64_t(word_at_ - begin_) * 8 + 64 - int64_t(used_) - int64_t(padding_);
  }

private:
  void load() {
    std::memcpy(&word_, word_at_, 8);
    if constexpr (std::endian::native == std::endian::big)
      word_ = __builtin_bswap64(word_);
  }

  const unsigned char *begin_ = nullptr;
  const unsigned char *word_at_ = nullptr;
  uint64_t word_ = 0;
  unsigned used_ = 0;    // bits of the word already read, from the top
  unsigned padding_ = 0; // zero bits below a short stream
};

} // namespace framewalk
