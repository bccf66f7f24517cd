// The suffixes of integer and floating constants and what they make of
// the constant's type.

#include "libpreproc/include/cpp-numbers.h"
#include "libpreproc/internal.h"

#include "portability/char-classes.h"

#include <cstring>
#include <string_view>

namespace {

bool cxx14_or_later(const cpp_option_block &o) {
  // The order of the language numbers matters here: those from lang_zebcxx14 up count as C++14 or
  // later.
  return o.cplusplus && o.language >= lang_zebcxx14;
}

// The imaginary suffixes that C++14 gives to the standard library.
bool is_library_imaginary(std::string_view suffix, bool floating) {
  return suffix == "i" || suffix == "il" || (floating && suffix == "if");
}

} // namespace

// Counts each kind of suffix letter from the last character to the first, then checks the counts
// against each other and the language. Zero means the suffix is invalid; an empty suffix is valid
// and yields CPP_NUM_SMALL. The letters may come in either order, so "ul" and "lu" both give
// CPP_NUM_MEDIUM with CPP_NUM_UNSIGNED.
std::uint32_t cpp_interpret_int_suffix(cpp_preprocessor *reader, const unsigned char *s,
                                       std::size_t length) {
  const cpp_option_block &o = reader->opts;
  const std::string_view whole(reinterpret_cast<const char *>(s), length);
  unsigned u = 0, l = 0, i = 0, z = 0, wb = 0;
  for (std::size_t n = length; n-- > 0;) {
    switch (s[n]) {
    case 'u':
    case 'U':
      u++;
      break;
    case 'i':
    case 'I':
    case 'j':
    case 'J':
      i++;
      break;
    case 'z':
    case 'Z':
      z++;
      break;
    case 'l':
    case 'L':
      // The scan runs backwards, so s[n + 1] is the character just visited. "lul" fails here
      // because a 'u' stands between the two l's, and "lL" because the cases differ.
      l++;
      // Two l's must be one "ll" or "LL".
      if (l == 2 && s[n + 1] != s[n])
        return 0;
      break;
    case 'b':
    case 'B':
      // A 'b' is valid only as the end of "wb" or "WB". The extra decrement below consumes the
      // 'w', which has no case of its own and would otherwise be rejected.
      if (n == 0 || s[n - 1] != (s[n] == 'b' ? 'w' : 'W'))
        return 0;
      wb++;
      n--;
      break;
    default:
      return 0;
    }
  }
  if (l > 2 || u > 1 || i > 1 || z > 1 || wb > 1)
    return 0;
  const std::uint32_t unsigned_flag = u ? CPP_NUM_UNSIGNED : 0;
  if (z) {
    // A z suffix exists only in C++ and combines with nothing but u.
    if (!o.cplusplus || l || i || wb)
      return 0;
    return CPP_NUM_SIZE_T | CPP_NUM_SMALL | unsigned_flag;
  }
  if (wb) {
    // The wb suffix is the reverse case: it is refused in C++, and it too combines only with u.
    if (o.cplusplus || l || i)
      return 0;
    return CPP_NUM_BITINT | CPP_NUM_SMALL | unsigned_flag;
  }
  if (i) {
    if (!o.extension_number_suffixes)
      return 0;
    // Only the exact lower-case spellings "i" and "il" are refused, so "j" or "I" still makes an
    // imaginary constant in C++14.
    if (cxx14_or_later(o) && is_library_imaginary(whole, false))
      return 0;
  }
  const std::uint32_t width = l == 0 ? CPP_NUM_SMALL : l == 1 ? CPP_NUM_MEDIUM : CPP_NUM_LARGE;
  return width | unsigned_flag | (i ? CPP_NUM_IMAGINARY : 0);
}

namespace {

// u?(h|l|ll)?(k|r), each letter in either case, the two l's alike.
std::uint32_t fixed_point_suffix(const unsigned char *s, std::size_t length) {
  // Consumes the optional parts from the left and leaves N at the final letter. "ulk" gives
  // CPP_NUM_UNSIGNED, CPP_NUM_MEDIUM and CPP_NUM_ACCUM.
  std::uint32_t flags = 0;
  std::size_t n = 0;
  if (n < length && (s[n] == 'u' || s[n] == 'U')) {
    flags |= CPP_NUM_UNSIGNED;
    n++;
  }
  if (n < length && (s[n] == 'h' || s[n] == 'H')) {
    flags |= CPP_NUM_SMALL;
    n++;
  } else if (n < length && (s[n] == 'l' || s[n] == 'L')) {
    if (n + 1 < length && s[n + 1] == s[n]) {
      flags |= CPP_NUM_LARGE;
      n += 2;
    } else {
      flags |= CPP_NUM_MEDIUM;
      n++;
    }
  }
  // Exactly one letter must remain. For "lLk" only the first l is taken, two characters are left,
  // and the suffix is invalid.
  if (n + 1 != length)
    return 0;
  // The caller has checked that the last character is k or r in either case, so anything but k
  // means r.
  return flags | (s[n] == 'k' || s[n] == 'K' ? CPP_NUM_ACCUM : CPP_NUM_FRACT);
}

// Recognizes "df", "dd" and "dl" in a single case. There are three outcomes: the flags for a pair,
// ~0u for a pair of mixed case such as "dF", and 0 when the suffix is no pair and the caller
// should try its other forms.
std::uint32_t decimal_float_pair(const unsigned char *s, std::size_t length) {
  if (length != 2)
    return 0;
  const char lower = s[0] == 'd' ? 'd' : s[0] == 'D' ? 'D' : 0;
  if (!lower)
    return 0;
  const char c = char(s[1]);
  const bool same_case = lower == 'd' ? is_lower_char(c) : is_upper_char(c);
  switch (c | 0x20) {
  case 'd':
    return same_case ? CPP_NUM_DFLOAT | CPP_NUM_MEDIUM : ~0u;
  case 'f':
    return same_case ? CPP_NUM_DFLOAT | CPP_NUM_SMALL : ~0u;
  case 'l':
    return same_case ? CPP_NUM_DFLOAT | CPP_NUM_LARGE : ~0u;
  default:
    return 0;
  }
}

} // namespace

// Tries the forms from the most specific to the general: decimal pairs, fixed-point suffixes, the
// empty suffix, C's d32 family, and last a letter count in any order. As with integers, 0 means
// invalid, which is why an empty suffix needs CPP_NUM_DEFAULT.
std::uint32_t cpp_interpret_float_suffix(cpp_preprocessor *reader, const unsigned char *s,
                                         std::size_t length) {
  const cpp_option_block &o = reader->opts;
  const std::string_view whole(reinterpret_cast<const char *>(s), length);
  if (std::uint32_t pair = decimal_float_pair(s, length))
    return pair == ~0u ? 0 : pair;
  if (o.extension_number_suffixes && length > 0) {
    const unsigned char last = s[length - 1];
    if (last == 'k' || last == 'K' || last == 'r' || last == 'R')
      return fixed_point_suffix(s, length);
  }
  if (length == 0)
    return CPP_NUM_DEFAULT;
  if (!o.cplusplus && (s[0] == 'd' || s[0] == 'D')) {
    const std::string_view rest = whole.substr(1);
    if (rest == "32")
      return CPP_NUM_DFLOAT | CPP_NUM_SMALL;
    if (rest == "64")
      return CPP_NUM_DFLOAT | CPP_NUM_MEDIUM;
    if (rest == "64x")
      return CPP_NUM_DFLOAT | CPP_NUM_FLOATNX;
    if (rest == "128")
      return CPP_NUM_DFLOAT | CPP_NUM_LARGE;
  }

  unsigned f = 0, d = 0, l = 0, w = 0, q = 0, i = 0, fn = 0, fnx = 0, bf16 = 0, n_bits = 0;
  for (std::size_t n = 0; n < length; n++) {
    switch (s[n]) {
    case 'f':
    case 'F':
      // A nonzero digit after the f makes it a width, as in "f128", rather than a plain f. In "f0"
      // the f counts as plain and the '0' is then rejected as an unknown character.
      if (n + 1 < length && s[n + 1] >= '1' && s[n + 1] <= '9') {
        unsigned digits = 0;
        n_bits = 0;
        while (n + 1 < length && is_digit_char(s[n + 1])) {
          // The limit of three digits keeps n_bits from overflowing before the range test below.
          if (++digits > 3)
            return 0;
          n_bits = n_bits * 10 + unsigned(s[++n] - '0');
        }
        if (n_bits > 240)
          return 0;
        if (n + 1 < length && s[n + 1] == 'x') {
          n++;
          fnx++;
        } else {
          fn++;
        }
      } else {
        f++;
      }
      break;
    case 'd':
    case 'D':
      d++;
      break;
    case 'l':
    case 'L':
      l++;
      break;
    case 'w':
    case 'W':
      w++;
      break;
    case 'q':
    case 'Q':
      q++;
      break;
    case 'i':
    case 'I':
    case 'j':
    case 'J':
      i++;
      break;
    case 'b':
    case 'B':
      // substr stops at the end of the suffix, so a short tail such as "bf1" compares unequal
      // instead of reading past it. The loop's own increment completes the step over the four
      // characters.
      if (whole.substr(n, 4) != "bf16" && whole.substr(n, 4) != "BF16")
        return 0;
      bf16++;
      n += 3;
      break;
    default:
      return 0;
    }
  }
  // These kinds exclude one another, so at most one may appear, and once; an imaginary letter may
  // join any of them. "fi" passes, "fl" and "ff" do not.
  if (f + d + l + w + q + fn + fnx + bf16 > 1 || i > 1)
    return 0;
  // Together with the limit of 240, this leaves the widths 16, 32, 64, 128, 160, 192 and 224.
  if (fn && n_bits != 16 && (n_bits % 32 != 0 || n_bits == 96))
    return 0;
  if (fnx && n_bits != 32 && n_bits != 64 && n_bits != 128)
    return 0;
  // Floating constants also lose "if" to the C++14 library, but only in that order: "fi" remains
  // an extension.
  if (i &&
      (!o.extension_number_suffixes || (cxx14_or_later(o) && is_library_imaginary(whole, true))))
    return 0;
  if ((w || q) && !o.extension_number_suffixes)
    return 0;

  std::uint32_t flags = i ? CPP_NUM_IMAGINARY : 0;
  if (f)
    return flags | CPP_NUM_SMALL;
  if (d)
    return flags | CPP_NUM_MEDIUM;
  if (l)
    return flags | CPP_NUM_LARGE;
  if (w)
    return flags | CPP_NUM_MD_W;
  if (q)
    return flags | CPP_NUM_MD_Q;
  // The width travels in the flags word itself, shifted above the kind.
  if (fn)
    return flags | CPP_NUM_FLOATN | (n_bits << CPP_NUM_FLOATN_SHIFT);
  if (fnx)
    return flags | CPP_NUM_FLOATNX | (n_bits << CPP_NUM_FLOATN_SHIFT);
  if (bf16)
    return flags | CPP_NUM_BFLOAT16;
  return flags | CPP_NUM_DEFAULT;
}
