// Two-word arithmetic for #if expressions.

#include "libpreproc/expr-internal.h"

#include "libpreproc/include/cpp-diagnostics.h"
#include "libpreproc/internal.h"

namespace {

using u64 = std::uint64_t;

// A bare 128-bit pattern with no sign and no precision. The helpers below wrap modulo 2 to the
// 128; make cuts their results back to the reader's precision.
struct words {
  u64 high;
  u64 low;
};

// The cases are split because C++ leaves a shift by 64 or more on a 64-bit word undefined. A shift
// by 68 moves the low word into the high one, 4 bits up.
words shl(words w, std::size_t n) {
  if (n >= 128)
    return {0, 0};
  if (n >= 64)
    return {w.low << (n - 64), 0};
  // Zero needs its own exit, as the last line would otherwise shift the low word by 64.
  if (n == 0)
    return w;
  return {(w.high << n) | (w.low >> (64 - n)), w.low << n};
}

// Fills with zeros from the top; wide_shift_right adds the sign bits of a negative value itself.
words shr(words w, std::size_t n) {
  if (n >= 128)
    return {0, 0};
  if (n >= 64)
    return {0, w.high >> (n - 64)};
  if (n == 0)
    return w;
  return {w.high >> n, (w.low >> n) | (w.high << (64 - n))};
}

words add(words a, words b) {
  // An unsigned sum that wrapped is smaller than either operand, so the comparison yields the
  // carry: all ones plus 1 gives a low word of 0 and a carry of 1.
  u64 low = a.low + b.low;
  return {a.high + b.high + (low < a.low), low};
}

bool less(words a, words b) {
  return a.high < b.high || (a.high == b.high && a.low < b.low);
}

words sub(words a, words b) {
  return {a.high - b.high - (a.low < b.low), a.low - b.low};
}

words of(const cpp_wide_number &n) {
  return {n.high, n.low};
}

// Clears the overflow flag as well, so callers set it after this call, not before.
cpp_wide_number make(words w, bool is_unsigned, std::size_t precision) {
  return wide_trim({w.high, w.low, is_unsigned, false}, precision);
}

// The magnitude of a signed value, and whether it was negative.
cpp_wide_number magnitude(cpp_wide_number num, std::size_t precision, bool &negative) {
  negative = !num.is_unsigned && !wide_positive(num, precision);
  if (negative) {
    num = wide_negate(num, precision);
    // The most negative value negates to itself and is flagged as overflow. Read as an unsigned
    // magnitude the pattern is right, 0x80 being 128 at 8 bits, so the flag is dropped.
    num.overflowed = false;
  }
  return num;
}

} // namespace

// Schoolbook multiplication on 32-bit halves, each partial product fitting in 64 bits. For 2 to
// the 32 squared only high_high is non-zero, which gives high 1 and low 0.
wide_product wide_mul_parts(u64 a, u64 b) {
  const u64 a_low = a & 0xffffffffu, a_high = a >> 32;
  const u64 b_low = b & 0xffffffffu, b_high = b >> 32;
  const u64 low_low = a_low * b_low;
  const u64 high_low = a_high * b_low;
  const u64 low_high = a_low * b_high;
  const u64 high_high = a_high * b_high;
  // Three terms below 2 to the 32 cannot wrap here; what exceeds 32 bits is carried into the high
  // word.
  const u64 middle = (low_low >> 32) + (high_low & 0xffffffffu) + (low_high & 0xffffffffu);
  return {high_high + (high_low >> 32) + (low_high >> 32) + (middle >> 32),
          (middle << 32) | (low_low & 0xffffffffu)};
}

// Precision must be at least 1, or the mask shift would be by 64. At 100 the high word is shifted
// by 28, which keeps its low 36 bits.
cpp_wide_number wide_trim(cpp_wide_number num, std::size_t precision) {
  if (precision >= 128)
    return num;
  if (precision > 64) {
    num.high &= ~u64(0) >> (128 - precision);
  } else {
    num.high = 0;
    if (precision < 64)
      num.low &= ~u64(0) >> (64 - precision);
  }
  return num;
}

// Looks at the sign bit only and ignores is_unsigned, so callers test that flag first where it
// matters. Zero counts as positive.
bool wide_positive(const cpp_wide_number &num, std::size_t precision) {
  if (precision > 64)
    return ((num.high >> (precision - 65)) & 1) == 0;
  return ((num.low >> (precision - 1)) & 1) == 0;
}

bool wide_zero(const cpp_wide_number &num) {
  return num.high == 0 && num.low == 0;
}

// At precision 32, the pattern 0xFFFFFFFE becomes all ones in the high word and 0xFFFFFFFFFFFFFFFE
// in the low one. At exactly 64 the low word is already full and is left alone.
cpp_wide_number cpp_num_sign_extend(cpp_wide_number num, std::size_t precision) {
  if (num.is_unsigned || wide_positive(num, precision) || precision >= 128)
    return num;
  if (precision > 64) {
    num.high |= ~u64(0) << (precision - 64);
  } else {
    num.high = ~u64(0);
    if (precision < 64)
      num.low |= ~u64(0) << precision;
  }
  return num;
}

cpp_wide_number wide_negate(cpp_wide_number num, std::size_t precision) {
  const cpp_wide_number original = num;
  cpp_wide_number result = make(add({~num.high, ~num.low}, {0, 1}), num.is_unsigned, precision);
  // Apart from zero, only the most negative value equals its own negation. The comparison relies
  // on the operand being trimmed already, as the result is.
  result.overflowed = !num.is_unsigned && !wide_zero(original) &&
                      result.high == original.high && result.low == original.low;
  return result;
}

cpp_wide_number wide_shift_right(cpp_wide_number num, std::size_t precision, std::size_t n) {
  const bool negative = !num.is_unsigned && !wide_positive(num, precision);
  cpp_wide_number result;
  if (n >= precision) {
    const u64 fill = negative ? ~u64(0) : 0;
    result = make({fill, fill}, num.is_unsigned, precision);
  } else {
    const cpp_wide_number extended = cpp_num_sign_extend(num, precision);
    words shifted = shr(of(extended), n);
    if (negative) {
      // With a shift of 0 this asks for a shift by 128, which shl answers with no bits. At 8 bits,
      // -8 shifted by 1 is extended, shifted, filled at the top and trimmed to 0xFC, which is -4.
      const words fill = shl({~u64(0), ~u64(0)}, 128 - n);
      shifted = {shifted.high | fill.high, shifted.low | fill.low};
    }
    result = make(shifted, num.is_unsigned, precision);
  }
  result.overflowed = false;
  return result;
}

cpp_wide_number wide_shift_left(cpp_preprocessor *reader, cpp_wide_number num,
                                std::size_t precision, std::size_t n) {
  // Everything is shifted out. For a signed non-zero value this counts as overflow in any language
  // version, since the test comes before the version checks.
  if (n >= precision) {
    return {0, 0, num.is_unsigned, !num.is_unsigned && !wide_zero(num)};
  }
  cpp_wide_number result = make(shl(of(num), n), num.is_unsigned, precision);
  result.overflowed = false;
  if (num.is_unsigned)
    return result;
  const cpp_option_block &o = reader->opts;
  const long version = cpp_languages[o.language].version;
  const bool cxx = o.cplusplus;
  // From C++20 on, a signed left shift is defined to wrap, so nothing can overflow here.
  if (cxx && version >= 202002)
    return result;
  const bool negative = !wide_positive(num, precision);
  if (!cxx || version < 201103 || negative) {
    // The shift must be reversible: at 8 bits, 0x40 shifted left by 1 is 0x80, which comes back as
    // 0xC0, so it overflows.
    const cpp_wide_number back = wide_shift_right(result, precision, n);
    result.overflowed = back.high != num.high || back.low != num.low;
  } else {
    // C++11 to C++17 let a non-negative value shift a one into the sign bit but not past it. At 8
    // bits, 0x40 by 1 leaves 1 here and passes; by 2 it leaves 2 and overflows.
    const words rest = shr(of(num), precision - n - 1);
    result.overflowed = less({0, 1}, rest);
  }
  return result;
}

cpp_wide_number wide_binary_op(cpp_preprocessor *reader, cpp_wide_number lhs,
                               cpp_wide_number rhs, cpp_token_kind op) {
  const std::size_t precision = reader->opts.precision;
  switch (op) {
  case CPP_PLUS:
  case CPP_MINUS: {
    const bool is_unsigned = lhs.is_unsigned || rhs.is_unsigned;
    cpp_wide_number result =
        make(op == CPP_PLUS ? add(of(lhs), of(rhs)) : sub(of(lhs), of(rhs)), is_unsigned,
             precision);
    if (!is_unsigned) {
      const bool left = wide_positive(lhs, precision);
      const bool same = left == wide_positive(rhs, precision);
      // Addition can overflow only with equal signs, subtraction only with different ones, and
      // then the result's sign differs from the left operand's. At 8 bits, 100 + 100 gives 0xC8,
      // which reads as negative.
      result.overflowed =
          (op == CPP_PLUS) == same && wide_positive(result, precision) != left;
    }
    return result;
  }
  case CPP_LSHIFT:
  case CPP_RSHIFT: {
    bool left = op == CPP_LSHIFT;
    // A negative count shifts the other way, so 8 << -2 is worked out as 8 >> 2.
    if (!rhs.is_unsigned && !wide_positive(rhs, precision)) {
      left = !left;
      rhs = wide_negate(rhs, precision);
    }
    // A count that needs the high word becomes the largest size, which sends both shifts into
    // their branch for n at or above the precision.
    const std::size_t n = rhs.high ? ~std::size_t(0) : std::size_t(rhs.low);
    return left ? wide_shift_left(reader, lhs, precision, n)
                : wide_shift_right(lhs, precision, n);
  }
  case CPP_COMMA: {
    const cpp_option_block &o = reader->opts;
    const bool in_embed = reader->state.directive_mode == 3;
    if (o.pedantic && (o.cplusplus ? reader->expr.condition_nesting == 0
                                   : (!o.c99 || !reader->expr.skip_evaluation)))
      cpp_report_pedwarning(reader, CPP_W_PEDANTIC, "comma operator in operand of #%s",
                            in_embed ? "embed" : "if");
    return rhs;
  }
  default:
    return lhs;
  }
}

cpp_wide_number wide_multiply(cpp_wide_number lhs, cpp_wide_number rhs, std::size_t precision) {
  const bool is_unsigned = lhs.is_unsigned || rhs.is_unsigned;
  bool left_negative = false, right_negative = false;
  if (!is_unsigned) {
    lhs = magnitude(lhs, precision, left_negative);
    rhs = magnitude(rhs, precision, right_negative);
  }
  const wide_product low = wide_mul_parts(lhs.low, rhs.low);
  const wide_product cross1 = wide_mul_parts(lhs.high, rhs.low);
  const wide_product cross2 = wide_mul_parts(lhs.low, rhs.high);
  // Products that land wholly at bit 128 or above cannot be kept, so any non-zero one means lost
  // digits.
  bool lost = (lhs.high && rhs.high) || cross1.high || cross2.high;
  u64 high = low.high;
  for (u64 part : {cross1.low, cross2.low}) {
    high += part;
    lost |= high < part;
  }
  cpp_wide_number result = make({high, low.low}, is_unsigned, precision);
  // Bits cut off by the trim are lost too. The low word needs checking only below 64 bits, as the
  // trim leaves it alone otherwise.
  lost |= result.high != high || (precision < 64 && result.low != low.low);
  const bool negate = left_negative != right_negative;
  if (negate)
    result = wide_negate(result, precision);
  // The sign must agree with the operands. At 8 bits, 16 * 8 gives 0x80, negative where positive
  // was due, and overflows; -16 * 8 gives the same pattern and is a proper -128.
  result.overflowed =
      !is_unsigned && (lost || (!wide_zero(result) && wide_positive(result, precision) == negate));
  return result;
}

// Division truncates toward zero and the remainder takes the sign of the dividend: -7 / 2 is -3
// and -7 % 2 is -1. The caller has to rule out a zero divisor, as reduce_one does.
cpp_wide_number wide_divide(cpp_wide_number lhs, cpp_wide_number rhs, cpp_token_kind op,
                            std::size_t precision) {
  const bool is_unsigned = lhs.is_unsigned || rhs.is_unsigned;
  bool left_negative = false, right_negative = false;
  if (!is_unsigned) {
    lhs = magnitude(lhs, precision, left_negative);
    rhs = magnitude(rhs, precision, right_negative);
  }
  // Binary long division of the magnitudes.
  words remainder = {0, 0}, quotient = {0, 0};
  const words dividend = of(lhs), divisor = of(rhs);
  // Each round brings down one dividend bit and subtracts the divisor if it fits. For 7 / 2 the
  // last three rounds add quotient bits 0, 1, 1 and leave remainder 1.
  for (int bit = 127; bit >= 0; bit--) {
    remainder = shl(remainder, 1);
    remainder.low |= shr(dividend, std::size_t(bit)).low & 1;
    quotient = shl(quotient, 1);
    if (!less(remainder, divisor)) {
      remainder = sub(remainder, divisor);
      quotient.low |= 1;
    }
  }
  if (op == CPP_MOD) {
    cpp_wide_number result = make(remainder, is_unsigned, precision);
    if (left_negative)
      result = wide_negate(result, precision);
    result.overflowed = false;
    return result;
  }
  cpp_wide_number result = make(quotient, is_unsigned, precision);
  const bool negate = left_negative != right_negative;
  if (negate)
    result = wide_negate(result, precision);
  // The one signed case is the most negative value divided by -1, whose quotient has no positive
  // form at this precision.
  result.overflowed =
      !is_unsigned && !wide_zero(result) && wide_positive(result, precision) == negate;
  return result;
}
