// The value of an integer constant, in two-word arithmetic limited to the
// reader's precision.

#include "libpreproc/include/cpp-numbers.h"
#include "libpreproc/internal.h"

#include "portability/char-classes.h"

namespace {

using u128 = unsigned __int128;

u128 value_of(const cpp_wide_number &n) {
  // The high word is widened before the shift, because shifting a 64-bit value by 64 is undefined.
  return (u128(n.high) << 64) | n.low;
}

void store(cpp_wide_number &n, u128 value) {
  n.high = std::uint64_t(value >> 64);
  n.low = std::uint64_t(value);
}

u128 precision_mask(std::size_t precision) {
  // A shift by the full 128 bits is undefined, so that width gets its all-ones mask directly. A
  // precision of 8 gives 255.
  return precision >= 128 ? ~u128(0) : (u128(1) << precision) - 1;
}

// N = N * BASE + DIGIT, dropping (and noting) bits above the precision.
void append_digit(cpp_wide_number &n, unsigned digit, unsigned base, std::size_t precision) {
  u128 value = value_of(n);
  u128 product;
  bool overflow = __builtin_mul_overflow(value, u128(base), &product);
  overflow |= __builtin_add_overflow(product, u128(digit), &value);
  const u128 mask = precision_mask(precision);
  // With precision 8, a value of 25, base 10 and digit 6 make 256: the bit above the mask sets the
  // overflow flag and the stored value wraps to 0. The flag is only ever set here, so one lost bit
  // marks the whole constant.
  overflow |= (value & ~mask) != 0;
  store(n, value & mask);
  n.overflowed |= overflow;
}

} // namespace

cpp_wide_number cpp_interpret_integer(cpp_preprocessor *reader, const cpp_token &token,
                                      std::uint32_t flags) {
  const cpp_option_block &o = reader->opts;
  cpp_wide_number result = {0, 0, (flags & CPP_NUM_UNSIGNED) != 0, false};
  const unsigned char *p = token.val.str.text;
  const unsigned char *limit = p + token.val.str.len;
  // A lone character has no room for a prefix or suffix, so it must be a digit and needs neither
  // radix nor warnings.
  if (token.val.str.len == 1) {
    result.low = unsigned(*p - '0');
    return result;
  }

  unsigned base = 10;
  switch (flags & CPP_NUM_RADIX) {
  case CPP_NUM_OCTAL:
    base = 8;
    p++;
    // Both "017" and "0o17" leave P at the "17".
    if (p < limit && (*p == 'o' || *p == 'O'))
      p++;
    break;
  case CPP_NUM_HEX:
    base = 16;
    p += 2;
    break;
  case CPP_NUM_BINARY:
    base = 2;
    p += 2;
    break;
  default:
    break;
  }

  const std::size_t precision = o.precision > 128 ? 128 : o.precision;
  const std::size_t word_bits = precision < 64 ? precision : 64;
  const std::uint64_t word_max =
      word_bits >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << word_bits) - 1;
  // Below this the one-word product cannot leave the word.
  std::uint64_t max = (word_max - base + 1) / base + 1;
  for (; p < limit; p++) {
    const unsigned char c = *p;
    if (o.digit_separators && c == '\'')
      continue;
    // The first character that is no digit starts the suffix, which the caller has already turned
    // into FLAGS.
    if (!is_digit_char(c) && !(base == 16 && is_hex_digit_char(c)))
      break;
    const unsigned digit = hex_digit_value_table[c];
    // With precision 8 and base 10, max is (255 - 9) / 10 + 1 = 25: a value of 24 can take any
    // digit, as 249 is the most it gives, while 25 needs the checked path.
    if (result.low < max) {
      result.low = result.low * base + digit;
    } else {
      // Once the value may spill into the high word, the low word alone can look small again; a
      // zero max keeps the remaining digits on the two-word path.
      max = 0;
      append_digit(result, digit, base, precision);
    }
  }

  if (result.overflowed && !(flags & CPP_NUM_USERDEF)) {
    cpp_report_error(reader, CPP_DL_PEDWARN, "integer constant is too large for its type");
  } else if (!result.is_unsigned && !(o.traditional && reader->state.directive_mode) &&
             ((value_of(result) >> (precision - 1)) & 1)) {
    // The top bit within the precision is set, so the value has no signed form: with precision 8,
    // 200 turns unsigned and 127 does not. Only decimal constants get a message; other radixes
    // change type silently.
    if ((flags & CPP_NUM_RADIX) == CPP_NUM_DECIMAL)
      cpp_report_error(reader, o.c99 ? CPP_DL_PEDWARN : CPP_DL_WARNING,
                       "integer constant is so large that it is unsigned");
    result.is_unsigned = true;
  }
  return result;
}
