// Two-word arithmetic of #if expressions: values of up to 128 bits held in
// a high and a low word, limited to the reader's precision, with the
// overflow each operation can cause.
#pragma once

#include "libpreproc/include/cpp-numbers.h"
#include "libpreproc/include/cpp-token.h"

#include <cstddef>
#include <cstdint>

struct cpp_preprocessor;

// The full 128-bit product of two words.
struct wide_product {
  std::uint64_t high;
  std::uint64_t low;
};
wide_product wide_mul_parts(std::uint64_t a, std::uint64_t b);

// Clears the bits at and above PRECISION.
cpp_wide_number wide_trim(cpp_wide_number num, std::size_t precision);
// True when the bit at PRECISION - 1 is clear.
bool wide_positive(const cpp_wide_number &num, std::size_t precision);
bool wide_zero(const cpp_wide_number &num);
// Sets every bit above the sign bit of a negative signed value.
cpp_wide_number cpp_num_sign_extend(cpp_wide_number num, std::size_t precision);

cpp_wide_number wide_negate(cpp_wide_number num, std::size_t precision);
cpp_wide_number wide_shift_right(cpp_wide_number num, std::size_t precision, std::size_t n);
// The overflow rule of a left shift follows the reader's language.
cpp_wide_number wide_shift_left(cpp_preprocessor *reader, cpp_wide_number num,
                                std::size_t precision, std::size_t n);
// "+", "-", "<<", ">>" and ",".
cpp_wide_number wide_binary_op(cpp_preprocessor *reader, cpp_wide_number lhs,
                               cpp_wide_number rhs, cpp_token_kind op);
cpp_wide_number wide_multiply(cpp_wide_number lhs, cpp_wide_number rhs, std::size_t precision);
// "/" or "%" by a non-zero divisor.
cpp_wide_number wide_divide(cpp_wide_number lhs, cpp_wide_number rhs, cpp_token_kind op,
                            std::size_t precision);
