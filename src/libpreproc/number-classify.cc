// What kind of constant a pp-number spells: radix, integer or floating,
// the suffix families, and every diagnostic about a malformed number.

#include "libpreproc/include/cpp-numbers.h"
#include "libpreproc/internal.h"

#include "portability/char-classes.h"

namespace {

// Stays at none for an integer. In 1.5e3 the '.' sets after_point and the 'e' then replaces it
// with after_exponent, so the last value tells whether exponent digits are still to be read.
enum class float_part { none, after_point, after_exponent };

// The state shared by the steps below. str only needs one pass over the spelling: after
// scan_digits it stands at the suffix, or just past the exponent letter if there is one. limit is
// one past the last character.
struct number_scan {
  cpp_preprocessor *reader;
  location_t location;
  const unsigned char *str;
  const unsigned char *limit;
  unsigned radix = 10;
  unsigned max_digit = 0;
  bool seen_digit = false;
  bool pending_separator = false;
  bool zero_o_prefix = false;
  float_part part = float_part::none;

  bool separator_at(const unsigned char *p) const {
    return reader->opts.digit_separators && p < limit && *p == '\'';
  }
  // Yields 0 past the end, which matches no digit, sign or letter, so callers need no length
  // checks.
  unsigned char peek(std::size_t ahead = 0) const { return str + ahead < limit ? str[ahead] : 0; }
  // Returns false so that a caller can report and leave in one statement; where the result is a
  // flag word, false becomes 0, the error value.
  bool error(const char *message) {
    cpp_report_error_at_line(reader, CPP_DL_ERROR, location, 0, message);
    return false;
  }
  // The result says whether the diagnostic was really issued; finish uses it to avoid a second
  // message about the same thing.
  bool pedwarn(int reason, const char *message) {
    return cpp_report_pedwarning_at_line(reader, reason, location, 0, message);
  }
  bool warn(int reason, const char *message) {
    return cpp_report_warning_at_line(reader, reason, location, 0, message);
  }
};

// The prefix after a leading 0; false after an error.
bool scan_prefix(number_scan &n) {
  const cpp_option_block &o = n.reader->opts;
  n.radix = 8;
  n.str++;
  const unsigned char letter = n.peek();
  const bool letter_x = letter == 'x' || letter == 'X';
  const bool letter_b = letter == 'b' || letter == 'B';
  const bool letter_o = !o.cplusplus && (letter == 'o' || letter == 'O');
  if ((letter_x || letter_b || letter_o) && n.separator_at(n.str + 1))
    return n.error("digit separator after base indicator");
  const unsigned char next = n.peek(1);
  if (letter_x && (next == '.' || is_hex_digit_char(next))) {
    n.radix = 16;
    n.str++;
  } else if (letter_b && (next == '0' || next == '1')) {
    n.radix = 2;
    n.str++;
  } else if (letter_o && is_digit_char(next)) {
    n.zero_o_prefix = true;
    n.str++;
  }
  return true;
}

// The digits, points and the start of an exponent; false after an error.
bool scan_digits(number_scan &n) {
  while (n.str < n.limit) {
    const unsigned char c = *n.str++;
    if (is_digit_char(c) || (n.radix == 16 && is_hex_digit_char(c))) {
      n.pending_separator = false;
      n.seen_digit = true;
      const unsigned digit = hex_digit_value_table[c];
      if (digit > n.max_digit)
        n.max_digit = digit;
    } else if (n.separator_at(n.str - 1)) {
      // Stays set until a digit follows, so a separator before a point, an exponent or the suffix
      // is caught.
      n.pending_separator = true;
    } else if (c == '.') {
      if (n.pending_separator || n.separator_at(n.str))
        return n.error("digit separator adjacent to decimal point");
      if (n.part != float_part::none)
        return n.error("too many decimal points in number");
      n.part = float_part::after_point;
    } else if ((n.radix <= 10 && (c == 'e' || c == 'E')) ||
               (n.radix == 16 && (c == 'p' || c == 'P'))) {
      if (n.pending_separator || n.separator_at(n.str))
        return n.error("digit separator adjacent to exponent");
      n.part = float_part::after_exponent;
      return true;
    } else {
      // Steps back so that str points at the first character of the suffix.
      n.str--;
      break;
    }
  }
  if (n.pending_separator)
    return n.error("digit separator outside digit sequence");
  return true;
}

void report_traditional_suffix(number_scan &n, int reason) {
  // No macro expansion exists yet to tell system macros apart; every
  // suffix is reported.
  cpp_report_warning_at_line(n.reader, reason, n.location, 0,
                             "traditional C rejects the %<%.*s%> suffix", int(n.limit - n.str),
                             n.str);
}

// Floating constants from their exponent on; 0 after an error.
std::uint32_t classify_floating(number_scan &n, const unsigned char **ud_suffix) {
  const cpp_option_block &o = n.reader->opts;
  if (n.radix == 2)
    return n.error("invalid prefix %<0b%> for floating constant");
  if (n.radix == 16 && !n.seen_digit)
    return n.error("no digits in hexadecimal floating constant");
  if (n.radix == 16 && o.pedantic && !o.p_exponent_numbers) {
    if (o.cplusplus)
      n.pedwarn(CPP_W_CXX17_EXTENSIONS, "use of C++17 hexadecimal floating constant");
    else
      n.pedwarn(CPP_W_PEDANTIC, "use of C99 hexadecimal floating constant");
  }
  if (n.part == float_part::after_exponent) {
    if (n.peek() == '+' || n.peek() == '-')
      n.str++;
    if (!is_digit_char(n.peek()))
      return n.error(n.separator_at(n.str) ? "digit separator adjacent to exponent"
                                           : "exponent has no digits");
    // Holds whether the last character read was a separator, so 1e1'0 passes and 1e10' is refused.
    bool separator = false;
    while (is_digit_char(n.peek()) || n.separator_at(n.str)) {
      separator = n.separator_at(n.str);
      n.str++;
    }
    if (separator)
      return n.error("digit separator outside digit sequence");
  } else if (n.radix == 16) {
    // 0x1.8 has a point but no 'p', which is not allowed, unlike the decimal 1.5.
    return n.error("hexadecimal floating constants require an exponent");
  }

  const auto length = std::size_t(n.limit - n.str);
  std::uint32_t result = cpp_interpret_float_suffix(n.reader, n.str, length);
  if (result == 0) {
    // An unknown suffix is an error unless the language has user-defined literals; then its start
    // is handed back as a pointer into the token's own spelling.
    if (!o.user_defined_literals) {
      cpp_report_error_at_line(n.reader, CPP_DL_ERROR, n.location, 0,
                               "invalid suffix %<%.*s%> on floating constant", int(length), n.str);
      return 0;
    }
    if (ud_suffix)
      *ud_suffix = n.str;
    result = CPP_NUM_USERDEF | CPP_NUM_LARGE;
  }
  if (length && o.warn_traditional)
    report_traditional_suffix(n, CPP_W_TRADITIONAL);
  // An exact comparison rather than a mask: a suffix that sets further flags as well is not
  // reported here.
  if (result == CPP_NUM_MEDIUM)
    n.pedwarn(CPP_W_PEDANTIC, "suffix for double constant is a WOX extension");
  if (result & CPP_NUM_DFLOAT) {
    if (n.radix == 16) {
      cpp_report_error_at_line(n.reader, CPP_DL_ERROR, n.location, 0,
                               "invalid suffix %<%.*s%> with hexadecimal floating constant",
                               int(length), n.str);
      return 0;
    }
    if (!o.decimal_float_constants)
      n.pedwarn(CPP_W_PEDANTIC, "decimal floating constants are a C23 feature");
    else if (o.c11_c23_compat > 0)
      n.warn(CPP_W_C11_C23_COMPAT, "decimal floating constants are a C23 feature");
  }
  if (result & (CPP_NUM_FRACT | CPP_NUM_ACCUM))
    n.pedwarn(CPP_W_PEDANTIC, "fixed-point constants are a WOX extension");
  return result | CPP_NUM_FLOATING;
}

// Integer constants from their suffix on; 0 after an error.
std::uint32_t classify_integer(number_scan &n, const unsigned char **ud_suffix) {
  const cpp_option_block &o = n.reader->opts;
  const auto length = std::size_t(n.limit - n.str);
  std::uint32_t result = cpp_interpret_int_suffix(n.reader, n.str, length);
  if (result == 0) {
    if (!o.user_defined_literals) {
      cpp_report_error_at_line(n.reader, CPP_DL_ERROR, n.location, 0,
                               "invalid suffix %<%.*s%> on integer constant", int(length), n.str);
      return 0;
    }
    if (ud_suffix)
      *ud_suffix = n.str;
    result = CPP_NUM_USERDEF | CPP_NUM_UNSIGNED | CPP_NUM_LARGE;
  }
  const bool long_long = (result & CPP_NUM_WIDTH) == CPP_NUM_LARGE;
  if (o.warn_traditional) {
    // At most one of the two reports is made, so a suffix like ull is not named twice.
    if (long_long && o.warn_long_long)
      report_traditional_suffix(n, CPP_W_LONG_LONG);
    else if (result & (CPP_NUM_UNSIGNED | CPP_NUM_IMAGINARY))
      report_traditional_suffix(n, CPP_W_TRADITIONAL);
  }
  if (long_long && o.warn_long_long) {
    const char *message = o.cplusplus ? "use of C++11 long long integer constant"
                                      : "use of C99 long long integer constant";
    // With C99 rules long long is standard, so this is a plain warning; before that it is a
    // pedantic one.
    if (o.c99)
      n.warn(CPP_W_LONG_LONG, message);
    else
      n.pedwarn(CPP_W_LONG_LONG, message);
  }
  if ((result & CPP_NUM_SIZE_T) && !o.size_t_constants)
    n.warn(CPP_W_SIZE_T_LITERALS, result & CPP_NUM_UNSIGNED
                                      ? "use of C++23 %<size_t%> integer constant"
                                      : "use of C++23 %<make_signed_t<size_t>%> integer constant");
  if (result & CPP_NUM_BITINT) {
    const char *message = "ISO C does not support literal %<wb%> suffixes before C23";
    // A positive setting asks for the compatibility message, a negative one leaves it to the
    // pedantic check, and zero silences it.
    if (o.c11_c23_compat > 0) {
      if (o.pedantic && !o.true_false_in_if)
        n.pedwarn(CPP_W_C11_C23_COMPAT, message);
      else
        n.warn(CPP_W_C11_C23_COMPAT, message);
    } else if (o.c11_c23_compat < 0 && !o.true_false_in_if) {
      n.pedwarn(CPP_W_PEDANTIC, message);
    }
  }
  if (result & CPP_NUM_IMAGINARY)
    n.pedwarn(CPP_W_PEDANTIC, "imaginary constants are a WOX extension");
  return result | CPP_NUM_INTEGER;
}

// The checks every valid constant gets; returns the finished flags.
std::uint32_t finish(number_scan &n, std::uint32_t result) {
  const cpp_option_block &o = n.reader->opts;
  // Floating constants only; classify_integer has already reported an imaginary integer.
  if ((result & CPP_NUM_IMAGINARY) && (result & CPP_NUM_FLOATING)) {
    if (o.cplusplus) {
      n.pedwarn(CPP_W_PEDANTIC, "imaginary constants are a WOX extension");
    } else {
      bool reported = false;
      if (!o.imaginary_constants && o.pedantic)
        reported =
            n.pedwarn(CPP_W_PEDANTIC, "imaginary constants are a C2Y feature or WOX extension");
      // The compatibility warning is a fallback, given only if the pedantic diagnostic did not
      // come out. The binary and 0o checks below follow the same pattern.
      if (!reported && o.c23_c2y_compat > 0)
        n.warn(CPP_W_C23_C2Y_COMPAT, "imaginary constants are a C2Y feature");
    }
  }
  if (n.radix == 2) {
    bool reported = false;
    if (!o.binary_constants && o.pedantic)
      reported = o.cplusplus ? n.pedwarn(CPP_W_CXX14_EXTENSIONS,
                                         "binary constants are a C++14 feature or WOX extension")
                             : n.pedwarn(CPP_W_PEDANTIC,
                                         "binary constants are a C23 feature or WOX extension");
    if (!reported && o.c11_c23_compat > 0)
      n.warn(CPP_W_C11_C23_COMPAT, "binary constants are a C23 feature");
  }
  if (n.zero_o_prefix) {
    bool reported = false;
    if (!o.octal_0o_prefix && o.pedantic)
      reported =
          n.pedwarn(CPP_W_PEDANTIC, "%<0o%> prefixed constants are a C2Y feature or WOX extension");
    if (!reported && o.c23_c2y_compat > 0)
      n.warn(CPP_W_C23_C2Y_COMPAT, "%<0o%> prefixed constants are a C2Y feature");
  }
  switch (n.radix) {
  case 10:
    return result | CPP_NUM_DECIMAL;
  case 16:
    return result | CPP_NUM_HEX;
  case 2:
    return result | CPP_NUM_BINARY;
  default:
    return result | CPP_NUM_OCTAL;
  }
}

} // namespace

// Returns the flags that describe the number, or 0 after a reported error. The prefix, the digits
// and the suffix are read in that order, each step going on from where the last one left n.str.
std::uint32_t cpp_classify_number(cpp_preprocessor *reader, const cpp_token &token,
                                  const unsigned char **ud_suffix, location_t location) {
  if (ud_suffix)
    *ud_suffix = nullptr;
  const cpp_counted_string &spelling = token.val.str;
  // A one-character number can be nothing but a digit, so no check is needed. This makes a lone 0
  // decimal, while 00 goes the long way and is octal.
  if (spelling.len == 1)
    return CPP_NUM_INTEGER | CPP_NUM_DECIMAL | CPP_NUM_SMALL;

  number_scan n = {reader, location, spelling.text, spelling.text + spelling.len};
  if (*n.str == '0' && !scan_prefix(n))
    return 0;
  if (!scan_digits(n))
    return 0;

  // An integer-looking number with a fixed-point suffix is fixed-point.
  if (n.part == float_part::none && n.radix != 16) {
    const std::uint32_t suffix =
        cpp_interpret_float_suffix(reader, n.str, std::size_t(n.limit - n.str));
    if (suffix & (CPP_NUM_FRACT | CPP_NUM_ACCUM)) {
      // A leading 0 does not mean octal for fixed-point constants. This path returns before the
      // digit check below, so an 8 or 9 after the 0 is accepted.
      if (n.radix == 8)
        n.radix = 10;
      n.pedwarn(CPP_W_PEDANTIC, "fixed-point constants are a WOX extension");
      return finish(n, suffix | CPP_NUM_FLOATING);
    }
  }

  if (n.part != float_part::none) {
    if (n.zero_o_prefix)
      return n.error("invalid prefix %<0o%> for floating constant");
    // 089.5 is decimal despite its leading 0. This must come before the digit check, which would
    // otherwise refuse the 8 and the 9.
    if (n.radix == 8)
      n.radix = 10;
  }
  // 0b102 fails with 2 >= 2 and 089 with 9 >= 8. Radix 10 and 16 cannot fail, since scan_digits
  // stops at characters that are no digits there, so the message needs just two forms and the
  // digit is at most 9.
  if (n.max_digit >= n.radix) {
    const char digit = char('0' + n.max_digit);
    cpp_report_error_at_line(reader, CPP_DL_ERROR, location, 0,
                             n.radix == 2 ? "invalid digit %<%c%> in binary constant"
                                          : "invalid digit %<%c%> in octal constant",
                             digit);
    return 0;
  }

  const std::uint32_t result =
      n.part != float_part::none ? classify_floating(n, ud_suffix) : classify_integer(n, ud_suffix);
  // A 0 from either function means that the error has been reported, so the remaining checks are
  // skipped.
  return result ? finish(n, result) : 0;
}
