// Decoding tables of DEFLATE's prefix codes. An entry is 16 bits: bits 0-8
// a value, bits 9-11 a bit count, bit 12 the secondary flag. The next 8
// input bits index the 256 primary entries, which hold either the symbol
// and its code length - 1, or (flagged) the offset of a secondary table
// after the primary entries and the number of further bits that index it;
// secondary entries hold the symbol and the code length - 8.
#pragma once

#include <cstddef>
#include <cstdint>

namespace framewalk {

inline constexpr uint16_t inflate_secondary_flag = 0x1000;
inline constexpr unsigned inflate_primary_entries = 256;
inline constexpr unsigned inflate_secondary_limit = 512;
inline constexpr unsigned inflate_table_entries = 1024;
// Entries no code reaches; anything with bits above 12 set is one.
inline constexpr uint16_t inflate_unused_entry = 0xffff;
inline constexpr unsigned inflate_max_code_length = 15;

constexpr uint16_t inflate_entry(unsigned value, unsigned bits, bool secondary = false) {
  return uint16_t(value | bits << 9 | (secondary ? inflate_secondary_flag : 0));
}

constexpr unsigned reverse_bits(unsigned code, unsigned length) {
  unsigned reversed = 0;
  for (unsigned i = 0; i < length; ++i, code >>= 1)
    reversed = reversed << 1 | (code & 1);
  return reversed;
}

// Builds TABLE (inflate_table_entries) for the COUNT code LENGTHS (0: the
// symbol has no code), with LINKS (COUNT entries) as scratch for the codes.
// Fails for a length above 15, more codes of one length than it allows, an
// entry written twice, or secondary tables beyond 512 entries.
constexpr bool build_inflate_table(const unsigned char *lengths, size_t count, uint16_t *table,
                                   uint16_t *links) {
  unsigned length_count[inflate_max_code_length + 1] = {};
  for (size_t i = 0; i < count; ++i) {
    if (lengths[i] > inflate_max_code_length)
      return false;
    ++length_count[lengths[i]];
  }
  length_count[0] = 0;
  unsigned next_code[inflate_max_code_length + 1] = {};
  unsigned code = 0;
  for (unsigned length = 1; length <= inflate_max_code_length; ++length) {
    code = (code + length_count[length - 1]) << 1;
    next_code[length] = code;
    if (length_count[length] > (1u << length) - code)
      return false;
  }
  for (unsigned i = 0; i < inflate_table_entries; ++i)
    table[i] = inflate_unused_entry;
  // The longest code behind each 8-bit prefix sizes its secondary table.
  unsigned char longest[inflate_primary_entries] = {};
  for (size_t symbol = 0; symbol < count; ++symbol) {
    const unsigned length = lengths[symbol];
    if (!length)
      continue;
    links[symbol] = uint16_t(reverse_bits(next_code[length]++, length));
    if (length > 8 && length > longest[links[symbol] & 0xff])
      longest[links[symbol] & 0xff] = uint8_t(length);
  }
  unsigned secondary_used = 0;
  for (unsigned prefix = 0; prefix < inflate_primary_entries; ++prefix) {
    if (!longest[prefix])
      continue;
    const unsigned extra = longest[prefix] - 8u;
    if (secondary_used + (1u << extra) > inflate_secondary_limit)
      return false;
    table[prefix] = inflate_entry(secondary_used, extra, true);
    secondary_used += 1u << extra;
  }
  for (size_t symbol = 0; symbol < count; ++symbol) {
    const unsigned length = lengths[symbol];
    if (!length)
      continue;
    const unsigned reversed = links[symbol];
    if (length <= 8) {
      for (unsigned i = reversed; i < inflate_primary_entries; i += 1u << length) {
        if (table[i] != inflate_unused_entry)
          return false;
        table[i] = inflate_entry(unsigned(symbol), length - 1);
      }
      continue;
    }
    const uint16_t pointer = table[reversed & 0xff];
    const unsigned base = inflate_primary_entries + (pointer & 0x1ff);
    const unsigned span = 1u << ((pointer >> 9) & 7);
    for (unsigned i = reversed >> 8; i < span; i += 1u << (length - 8)) {
      if (table[base + i] != inflate_unused_entry)
        return false;
      table[base + i] = inflate_entry(unsigned(symbol), length - 8);
    }
  }
  return true;
}

} // namespace framewalk
