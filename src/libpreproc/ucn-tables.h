// The generated tables behind universal character names: the character
// table with identifier flags and combining classes, the canonical
// composition pairs and the Hangul jamo short names.
#pragma once

#include <cstdint>

// Identifier flags of a character-table row.
constexpr std::uint16_t UCN_C99 = 0x1;
constexpr std::uint16_t UCN_N99 = 0x2; // C99: not at the start
constexpr std::uint16_t UCN_CXX = 0x4;
constexpr std::uint16_t UCN_C11 = 0x8;
constexpr std::uint16_t UCN_N11 = 0x10; // C11: not at the start
// Valid under the C23 and C++23 rules (XID_Continue, which XID_Start
// characters all have); with UCN_NXX only after the start.
constexpr std::uint16_t UCN_CXX23 = 0x20;
constexpr std::uint16_t UCN_NXX23 = 0x40;
constexpr std::uint16_t UCN_NOT_NFC = 0x80;
constexpr std::uint16_t UCN_NFC_NOT_NFKC = 0x100;
constexpr std::uint16_t UCN_NORMALIZED = 0x200;
constexpr std::uint16_t UCN_MAY_COMPOSE = 0x400;

struct ucn_range {
  std::uint16_t flags;
  unsigned char combining_class;
  std::uint32_t last;
};

struct ucn_composition {
  std::uint32_t second;
  std::uint32_t first;
  std::uint32_t composite;
};

// The row covering CODE_POINT (at most 0x10FFFF).
const ucn_range &ucn_lookup(std::uint32_t code_point);

// The composite FIRST and SECOND compose into, 0 when none, or -1 when no
// pair has SECOND as its second character.
std::int64_t ucn_compose(std::uint32_t first, std::uint32_t second);

// The jamo short names: 19 leading, 21 vowel, 28 trailing.
extern const char *const *const ucn_jamo_names[3];
extern const unsigned ucn_jamo_counts[3];
