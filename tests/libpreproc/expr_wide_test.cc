// The two-word arithmetic of #if expressions against the compiler's
// 128-bit integers, at precisions 64 and 128, with the overflow rules.

#include "reader-fixture.h"

#include "libpreproc/expr-internal.h"

#include <gtest/gtest.h>

namespace {

using u128 = unsigned __int128;
using i128 = __int128;

// Splits the value into its high and low words, then trims to the precision, so a negative i128,
// whose upper bits are all set, becomes a number of the tested width. The last field starts as
// false: no operand comes in already marked as overflowed.
cpp_wide_number wide(u128 value, bool is_unsigned, std::size_t precision) {
  return wide_trim({std::uint64_t(value >> 64), std::uint64_t(value), is_unsigned, false},
                   precision);
}

// Leaves out the unsigned and overflow marks, so tests have to check those separately.
u128 bits(const cpp_wide_number &n) {
  return (u128(n.high) << 64) | n.low;
}

// The value's bit pattern within PRECISION bits.
u128 trimmed(i128 value, std::size_t precision) {
  // Shifting a 128-bit integer by 128 is undefined, so the full width takes its own branch. At 64,
  // -5 becomes 2^64 - 5.
  return precision >= 128 ? u128(value) : u128(value) & ((u128(1) << precision) - 1);
}

class expr_wide : public reader_fixture {};

TEST_F(expr_wide, MultipliesLikeFullProducts) {
  // The values sit on both sides of the 32-bit boundary and at the ends of the range. The largest
  // pair, 2^64 - 1 squared, gives high word 2^64 - 2 and low word 1.
  const std::uint64_t words[] = {0, 1, 3, 0xffffffffu, 0x100000000u, 0x123456789abcdefu,
                                 ~std::uint64_t(0)};
  for (std::uint64_t a : words)
    for (std::uint64_t b : words) {
      const wide_product p = wide_mul_parts(a, b);
      // One factor is widened before the multiplication; otherwise the product would wrap at 64
      // bits and lose its high word.
      const u128 expected = u128(a) * b;
      EXPECT_EQ(p.high, std::uint64_t(expected >> 64)) << a << " * " << b;
      EXPECT_EQ(p.low, std::uint64_t(expected)) << a << " * " << b;
    }
}

// A row holds no expected value: reference() computes it, and only the overflow flag is written by
// hand.
struct arith_case {
  i128 lhs;
  i128 rhs;
  cpp_token_kind op;
  std::size_t precision;
  bool overflow; // for signed operands
};

// Sums, differences and products go through u128 because signed overflow is undefined while
// unsigned arithmetic wraps: 2^64 * 2^64 gives 0.
i128 reference(const arith_case &c) {
  switch (c.op) {
  case CPP_PLUS:
    return i128(u128(c.lhs) + u128(c.rhs));
  case CPP_MINUS:
    return i128(u128(c.lhs) - u128(c.rhs));
  case CPP_MULT:
    return i128(u128(c.lhs) * u128(c.rhs));
  case CPP_DIV:
    // The lowest i128 divided by -1 does not fit, so this case negates in unsigned arithmetic and
    // yields the lowest value again. The remainder below needs the same exception and is 0.
    return c.rhs == -1 ? i128(u128(0) - u128(c.lhs)) : c.lhs / c.rhs;
  default:
    return c.rhs == -1 ? 0 : c.lhs % c.rhs;
  }
}

TEST_F(expr_wide, SignedArithmeticWithOverflow) {
  const i128 max64 = INT64_MAX, min64 = INT64_MIN;
  const i128 min128 = i128(u128(1) << 127);
  // Rows come close to the limits from both sides: 2^62 * -2 is exactly the lowest 64-bit value
  // and fits, while INT64_MAX + 1 overflows at 64 but not at 128. The lowest value by -1 overflows
  // as a quotient but not as a remainder.
  const arith_case cases[] = {
      {1, 2, CPP_PLUS, 64, false},
      {max64, 1, CPP_PLUS, 64, true},
      {min64, -1, CPP_PLUS, 64, true},
      {max64, 1, CPP_PLUS, 128, false},
      {min64, 1, CPP_MINUS, 64, true},
      {-5, 7, CPP_MINUS, 64, false},
      {-3, 7, CPP_MULT, 64, false},
      {max64, 2, CPP_MULT, 64, true},
      {min64, 1, CPP_MULT, 64, false},
      {min64, -1, CPP_MULT, 64, true},
      {i128(1) << 62, -2, CPP_MULT, 64, false},
      {i128(1) << 64, i128(1) << 64, CPP_MULT, 128, true},
      {i128(1) << 63, i128(1) << 63, CPP_MULT, 128, false},
      {i128(1) << 62, i128(1) << 64, CPP_MULT, 128, false},
      {-7, 2, CPP_DIV, 64, false},
      {7, -2, CPP_MOD, 64, false},
      {-7, 2, CPP_MOD, 64, false},
      {min64, -1, CPP_DIV, 64, true},
      {min64, -1, CPP_MOD, 64, false},
      {min128, -1, CPP_DIV, 128, true},
      {min128, 3, CPP_DIV, 128, false},
      {min128 + 1, min128, CPP_DIV, 128, false},
      {i128(1) << 100, 12345, CPP_DIV, 128, false},
  };
  for (const arith_case &c : cases) {
    // wide_binary_op takes no precision argument, so the width has to reach it through the
    // reader's options; multiply and divide get it directly.
    options().precision = c.precision;
    const cpp_wide_number lhs = wide(u128(c.lhs), false, c.precision);
    const cpp_wide_number rhs = wide(u128(c.rhs), false, c.precision);
    cpp_wide_number result;
    if (c.op == CPP_MULT)
      result = wide_multiply(lhs, rhs, c.precision);
    else if (c.op == CPP_DIV || c.op == CPP_MOD)
      result = wide_divide(lhs, rhs, c.op, c.precision);
    else
      result = wide_binary_op(reader, lhs, rhs, c.op);
    const std::string what = std::to_string(std::int64_t(c.lhs)) + " " +
                             cpp_token_kinds[c.op].spelling + " " +
                             std::to_string(std::int64_t(c.rhs)) + " at " +
                             std::to_string(c.precision);
    // The bits are compared for overflowing rows too, so the wrapped result is fixed as well:
    // INT64_MAX + 1 must give 2^63.
    EXPECT_EQ(bits(result), trimmed(reference(c), c.precision)) << what;
    EXPECT_EQ(result.overflowed, c.overflow) << what;
    EXPECT_FALSE(result.is_unsigned) << what;
  }
}

TEST_F(expr_wide, UnsignedArithmeticNeverOverflows) {
  options().precision = 64;
  const cpp_wide_number max = wide(~u128(0), true, 64);
  const cpp_wide_number one = wide(1, false, 64);
  // One operand is signed, yet the sum must be unsigned and wrap to 0 without an overflow mark.
  cpp_wide_number sum = wide_binary_op(reader, max, one, CPP_PLUS);
  EXPECT_EQ(bits(sum), 0u);
  EXPECT_TRUE(sum.is_unsigned);
  EXPECT_FALSE(sum.overflowed);
  cpp_wide_number product = wide_multiply(max, max, 64);
  // The full product is 2^128 - 2^65 + 1, whose low 64 bits are 1.
  EXPECT_EQ(bits(product), 1u);
  EXPECT_FALSE(product.overflowed);
  cpp_wide_number quotient = wide_divide(max, wide(u128(-1), false, 64), CPP_DIV, 64);
  EXPECT_EQ(bits(quotient), 1u); // -1 converts to the largest value
}

struct shift_case {
  std::int32_t language;
  i128 value;
  i128 count; // negative: the other direction
  cpp_token_kind op;
  i128 expected;
  bool overflow;
};

TEST_F(expr_wide, ShiftsFollowTheLanguage) {
  const i128 min64 = INT64_MIN;
  // Before C++11, 1 << 63 overflows. C++11 and C++17 accept it because 2^63 fits the unsigned
  // type, but not 2 << 63. C++20 lets 3 << 63 wrap to the lowest value. A count of 64 or more
  // overflows on a left shift unless the value is 0; on a right shift it leaves only the sign, -1
  // or 0.
  const shift_case cases[] = {
      {lang_zebc17, 1, 63, CPP_LSHIFT, min64, true},
      {lang_cxx98, 1, 63, CPP_LSHIFT, min64, true},
      {lang_cxx11, 1, 63, CPP_LSHIFT, min64, false},
      {lang_cxx11, 2, 63, CPP_LSHIFT, 0, true},
      {lang_cxx11, -1, 1, CPP_LSHIFT, -2, false},
      {lang_cxx17, min64, 1, CPP_LSHIFT, 0, true},
      {lang_cxx20, 3, 63, CPP_LSHIFT, min64, false},
      {lang_cxx20, 1, 64, CPP_LSHIFT, 0, true},
      {lang_zebc17, 1, 64, CPP_LSHIFT, 0, true},
      {lang_zebc17, 0, 70, CPP_LSHIFT, 0, false},
      {lang_zebc17, -16, 2, CPP_RSHIFT, -4, false},
      {lang_zebc17, -16, 100, CPP_RSHIFT, -1, false},
      {lang_zebc17, 16, 100, CPP_RSHIFT, 0, false},
      {lang_zebc17, 16, -2, CPP_RSHIFT, 64, false},
      {lang_zebc17, 16, -2, CPP_LSHIFT, 4, false},
  };
  for (const shift_case &c : cases) {
    remake(c.language);
    // Set again after each remake, so the width does not depend on what remake leaves in the
    // options.
    options().precision = 64;
    const cpp_wide_number result = wide_binary_op(reader, wide(u128(c.value), false, 64),
                                                  wide(u128(c.count), false, 64), c.op);
    const std::string what = std::string(cpp_languages[c.language].name) + ": " +
                             std::to_string(std::int64_t(c.value)) + " " +
                             cpp_token_kinds[c.op].spelling + " " +
                             std::to_string(std::int64_t(c.count));
    EXPECT_EQ(bits(result), trimmed(c.expected, 64)) << what;
    EXPECT_EQ(result.overflowed, c.overflow) << what;
  }
}

TEST_F(expr_wide, NegatesAndSignExtends) {
  cpp_wide_number min = wide(u128(1) << 63, false, 64);
  // The lowest 64-bit value has no positive counterpart: negating it gives the same bits and marks
  // overflow.
  cpp_wide_number negated = wide_negate(min, 64);
  EXPECT_EQ(bits(negated), u128(1) << 63);
  EXPECT_TRUE(negated.overflowed);
  cpp_wide_number five = wide_negate(wide(5, false, 64), 64);
  EXPECT_EQ(bits(five), trimmed(-5, 64));
  EXPECT_FALSE(five.overflowed);
  // The variable now holds -5 as 64 bits with an empty high word; extension fills that word with
  // ones.
  EXPECT_EQ(bits(cpp_num_sign_extend(five, 64)), u128(i128(-5)));
  EXPECT_EQ(bits(cpp_num_sign_extend(wide(0x80, false, 8), 8)), u128(i128(-128)));
  // An unsigned number is not extended although its top bit is set: 0x80 stays 128, where the
  // signed one above becomes -128.
  EXPECT_EQ(bits(cpp_num_sign_extend(wide(0x80, true, 8), 8)), 0x80u);
}

} // namespace
