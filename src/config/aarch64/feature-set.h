// A set of up to 128 members held in two 64-bit words, so that every set
// operation of the AArch64 option code is a couple of word operations.
#pragma once

#include <cstdint>

// TAG keeps sets of different members (features, host feature words) apart.
template <typename Tag> struct bits128 {
  uint64_t low = 0;
  uint64_t high = 0;

  static constexpr bits128 bit(unsigned index) {
    return index < 64 ? bits128{uint64_t(1) << index, 0} : bits128{0, uint64_t(1) << (index - 64)};
  }

  constexpr bool empty() const { return (low | high) == 0; }
  constexpr bool intersects(bits128 other) const { return !(*this & other).empty(); }
  // Every member of OTHER is a member of this set.
  constexpr bool contains(bits128 other) const { return (other & ~*this).empty(); }

  constexpr bits128 operator|(bits128 other) const { return {low | other.low, high | other.high}; }
  constexpr bits128 operator&(bits128 other) const { return {low & other.low, high & other.high}; }
  constexpr bits128 operator~() const { return {~low, ~high}; }
  constexpr bits128 &operator|=(bits128 other) { return *this = *this | other; }
  constexpr bits128 &operator&=(bits128 other) { return *this = *this & other; }
  constexpr bool operator==(const bits128 &) const = default;
};

// One member per architecture version and per extension.
using aarch64_feature_set = bits128<struct aarch64_feature_tag>;
// One member per word that a host's "Features" line may name.
using aarch64_host_word_set = bits128<struct aarch64_host_word_tag>;
