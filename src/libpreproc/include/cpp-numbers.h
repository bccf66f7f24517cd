// Numbers: what kind of constant a pp-number spells, and the value of an
// integer constant in the target's widest integer precision.
#pragma once

#include "libpreproc/include/cpp-token.h"
#include "libpreproc/include/line-map.h"

#include <cstddef>
#include <cstdint>

struct cpp_preprocessor;

// Classification flags; 0 means invalid.
constexpr std::uint32_t CPP_NUM_INTEGER = 0x1;
constexpr std::uint32_t CPP_NUM_FLOATING = 0x2;
constexpr std::uint32_t CPP_NUM_SMALL = 0x10;
constexpr std::uint32_t CPP_NUM_MEDIUM = 0x20;
constexpr std::uint32_t CPP_NUM_LARGE = 0x40;
constexpr std::uint32_t CPP_NUM_DECIMAL = 0x100;
constexpr std::uint32_t CPP_NUM_HEX = 0x200;
constexpr std::uint32_t CPP_NUM_OCTAL = 0x400;
constexpr std::uint32_t CPP_NUM_BINARY = 0x800;
constexpr std::uint32_t CPP_NUM_UNSIGNED = 0x1000;
constexpr std::uint32_t CPP_NUM_IMAGINARY = 0x2000;
constexpr std::uint32_t CPP_NUM_DFLOAT = 0x4000;
constexpr std::uint32_t CPP_NUM_DEFAULT = 0x8000;
constexpr std::uint32_t CPP_NUM_MD_W = 0x10000;
constexpr std::uint32_t CPP_NUM_MD_Q = 0x20000;
constexpr std::uint32_t CPP_NUM_FRACT = 0x100000;
constexpr std::uint32_t CPP_NUM_ACCUM = 0x200000;
// N of fN and fNx, shifted left by 24 (N / 16 lands in bits 28-31).
constexpr std::uint32_t CPP_NUM_FLOATN = 0x400000;
constexpr std::uint32_t CPP_NUM_FLOATNX = 0x800000;
constexpr std::uint32_t CPP_NUM_USERDEF = 0x1000000;
constexpr std::uint32_t CPP_NUM_SIZE_T = 0x2000000;
constexpr std::uint32_t CPP_NUM_BFLOAT16 = 0x4000000;
constexpr std::uint32_t CPP_NUM_BITINT = 0x8000000;

constexpr std::uint32_t CPP_NUM_CATEGORY = 0xF;
constexpr std::uint32_t CPP_NUM_WIDTH = 0xF0;
constexpr std::uint32_t CPP_NUM_RADIX = 0xF00;
constexpr unsigned CPP_NUM_FLOATN_SHIFT = 24;
constexpr std::uint32_t CPP_NUM_FLOATN_N_MASK = 0xF0000000;

constexpr unsigned cpp_floatn_n(std::uint32_t flags) {
  return (flags & CPP_NUM_FLOATN_N_MASK) >> CPP_NUM_FLOATN_SHIFT;
}

// A value of up to 128 bits; bits above the reader's precision stay zero.
struct cpp_wide_number {
  std::uint64_t high;
  std::uint64_t low;
  bool is_unsigned;
  bool overflowed;
};

// Classifies the CPP_NUMBER TOKEN; diagnostics go to LOCATION with column
// 0. *UD_SUFFIX (when given) receives the position of a user-defined
// literal's suffix in the spelling, else null.
std::uint32_t cpp_classify_number(cpp_preprocessor *reader, const cpp_token &token,
                                  const unsigned char **ud_suffix, location_t location);
// The value of an integer constant that classified as FLAGS.
cpp_wide_number cpp_interpret_integer(cpp_preprocessor *reader, const cpp_token &token,
                                      std::uint32_t flags);
// The flags of a suffix on its own; 0 when invalid.
std::uint32_t cpp_interpret_float_suffix(cpp_preprocessor *reader, const unsigned char *suffix,
                                         std::size_t length);
std::uint32_t cpp_interpret_int_suffix(cpp_preprocessor *reader, const unsigned char *suffix,
                                       std::size_t length);
