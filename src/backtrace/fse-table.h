// Finite State Entropy decoding tables (RFC 8878, section 4.1), built from
// normalized counts. Built at compile time for the predefined
// distributions and at run time for tables a block describes.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace framewalk {

// One state. While building, VALUE holds the symbol; sequence tables then
// turn it into the baseline of the symbol's code and its extra-bit count.
struct fse_entry {
  uint32_t value;
  uint8_t extra;
  // Bits read to reach the next state, and the state they are added to.
  uint8_t bits;
  uint16_t next;
};

// Fills the 2^ACCURACY entries of TABLE from COUNTS (SYMBOL_COUNT of them,
// -1 for a "less than one" probability, summing to 2^ACCURACY) with
// NEXT_STATE (SYMBOL_COUNT entries) as scratch. False when the symbols do
// not spread over the whole table.
constexpr bool build_fse_table(const int16_t *counts, unsigned symbol_count, unsigned accuracy,
                               fse_entry *table, uint16_t *next_state) {
  const unsigned size = 1u << accuracy;
  unsigned high = size - 1;
  for (unsigned symbol = 0; symbol < symbol_count; ++symbol) {
    if (counts[symbol] == -1) {
      table[high--].value = symbol;
      next_state[symbol] = 1;
    } else {
      next_state[symbol] = uint16_t(counts[symbol]);
    }
  }
  const unsigned step = (size >> 1) + (size >> 3) + 3;
  const unsigned mask = size - 1;
  unsigned position = 0;
  for (unsigned symbol = 0; symbol < symbol_count; ++symbol)
    for (int i = 0; i < counts[symbol]; ++i) {
      table[position].value = symbol;
      do
        position = (position + step) & mask;
      while (position > high);
    }
  if (position != 0)
    return false;
  for (unsigned state = 0; state < size; ++state) {
    const unsigned n = next_state[table[state].value]++;
    const unsigned bits = accuracy - (31 - unsigned(std::countl_zero(uint32_t(n))));
    table[state].bits = uint8_t(bits);
    table[state].next = uint16_t((n << bits) - size);
    table[state].extra = 0;
  }
  return true;
}

// A table whose every state is SYMBOL: accuracy 0, one entry.
constexpr void build_single_symbol_table(unsigned symbol, fse_entry *table) {
  table[0] = {symbol, 0, 0, 0};
}

// A code's value range: BASE plus EXTRA further bits.
struct code_baseline {
  uint32_t base;
  uint8_t extra;
};

} // namespace framewalk
