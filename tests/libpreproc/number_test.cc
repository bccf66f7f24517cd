// Number classification over the edge cases of every step, the suffix
// families on their own, and integer values at the word boundaries.

#include "literal-fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using option_setter = std::function<void(cpp_option_block &)>;

// Short names keep the table rows readable. A row's flags combine one category, one radix and the
// suffix's properties with OR.
constexpr std::uint32_t I = CPP_NUM_INTEGER, F = CPP_NUM_FLOATING;
constexpr std::uint32_t DEC = CPP_NUM_DECIMAL, HEX = CPP_NUM_HEX, OCT = CPP_NUM_OCTAL,
                        BIN = CPP_NUM_BINARY;
// The sizes follow the suffix: for an integer S is no suffix, M is "l" and L is "ll"; for a
// floating constant S is "f", M is "d" and L is "l". A floating constant without a suffix has
// CPP_NUM_DEFAULT instead.
constexpr std::uint32_t S = CPP_NUM_SMALL, M = CPP_NUM_MEDIUM, L = CPP_NUM_LARGE,
                        U = CPP_NUM_UNSIGNED;

// One spelling with the language and options to read it under, and what classifying it must give.
// The defaults at the end let a plain row stop after its diagnostics.
struct number_case {
  const char *spelling;
  // Zero means the number is rejected; in the table, those are exactly the rows whose diagnostic
  // starts with 3.
  std::uint32_t flags;
  // The complete text reported, one line for each message; an empty string asserts that nothing
  // was reported.
  const char *diagnostics;
  std::int32_t language = lang_zebc17;
  // Changes options beyond what the language sets; left empty when the language is enough.
  option_setter set = {};
  // Offset in the spelling at which a user-defined suffix starts, or -1 for none: "12_km" gives 2.
  int ud_suffix = -1;
};

class number_classification : public literal_fixture {};

// Runs each spelling through the classifier and compares flags, suffix position and diagnostics.
// Several spellings recur under other languages or options, because these decide whether a form is
// accepted quietly, accepted with a message or rejected.
TEST_F(number_classification, EdgeCases) {
  const auto separators = [](cpp_option_block &o) { o.digit_separators = true; };
  // Some messages appear only with this set: "1.5i" in lang_stdc17 is silent without it.
  const auto pedantic = [](cpp_option_block &o) { o.pedantic = true; };
  // In C++ an unknown suffix is otherwise taken as user-defined, so rows that expect a rejection
  // need this: "2i" in lang_cxx14 is a user-defined literal by default and an invalid suffix here.
  const auto no_udl = [](cpp_option_block &o) { o.user_defined_literals = false; };
  const auto long_long = [](cpp_option_block &o) { o.warn_long_long = true; };
  const auto traditional = [](cpp_option_block &o) { o.warn_traditional = true; };
  // Neighbouring rows mark where a rule turns. "0" counts as decimal but "00" as octal. "09" fails
  // for its digit, yet "09.5" is a decimal floating constant, and "05k" is decimal too because its
  // suffix makes it fixed-point. "1.0d64" is a decimal floating constant in C but a user-defined
  // literal in C++. In "ll" both letters must have the same case, so "123LLU" passes and "123lL"
  // doesn't.
  const number_case cases[] = {
      {"7", I | DEC | S, ""},
      {"0", I | DEC | S, ""},
      {"00", I | OCT | S, ""},
      {"0x1p-3", F | HEX | CPP_NUM_DEFAULT, ""},
      {"0x1.8", 0, "3 0 hexadecimal floating constants require an exponent\n"},
      {"0x.p1", 0, "3 0 no digits in hexadecimal floating constant\n"},
      {"0x1p1", F | HEX | CPP_NUM_DEFAULT, "2 22 use of C99 hexadecimal floating constant\n",
       lang_stdc89, pedantic},
      {"0x1p1", F | HEX | CPP_NUM_DEFAULT, "2 29 use of C++17 hexadecimal floating constant\n",
       lang_cxx14, pedantic},
      {"0b102", 0, "3 0 invalid digit '2' in binary constant\n"},
      {"09", 0, "3 0 invalid digit '9' in octal constant\n"},
      {"09.5", F | DEC | CPP_NUM_DEFAULT, ""},
      {"0b1.0", 0, "3 0 invalid prefix '0b' for floating constant\n"},
      {"0o7.5", 0, "3 0 invalid prefix '0o' for floating constant\n"},
      {"1.2.3", 0, "3 0 too many decimal points in number\n"},
      {"1'.5", 0, "3 0 digit separator adjacent to decimal point\n", lang_zebc17, separators},
      {"1.'5", 0, "3 0 digit separator adjacent to decimal point\n", lang_zebc17, separators},
      {"1'e5", 0, "3 0 digit separator adjacent to exponent\n", lang_zebc17, separators},
      {"1e'5", 0, "3 0 digit separator adjacent to exponent\n", lang_zebc17, separators},
      {"1e5'", 0, "3 0 digit separator outside digit sequence\n", lang_zebc17, separators},
      {"1'u", 0, "3 0 digit separator outside digit sequence\n", lang_zebc17, separators},
      {"0x'1", 0, "3 0 digit separator after base indicator\n", lang_zebc17, separators},
      {"1'000", I | DEC | S, "", lang_zebc17, separators},
      {"1e", 0, "3 0 exponent has no digits\n"},
      {"1e+", 0, "3 0 exponent has no digits\n"},
      {"1e-7", F | DEC | CPP_NUM_DEFAULT, ""},
      {"123ull", I | DEC | U | L, ""},
      {"123LLU", I | DEC | U | L, ""},
      {"123lul", 0, "3 0 invalid suffix 'lul' on integer constant\n"},
      {"123lL", 0, "3 0 invalid suffix 'lL' on integer constant\n"},
      {"123uu", 0, "3 0 invalid suffix 'uu' on integer constant\n"},
      {"123lll", 0, "3 0 invalid suffix 'lll' on integer constant\n"},
      {"123l", I | DEC | M, ""},
      {"1.0f32x", F | DEC | CPP_NUM_FLOATNX | (32u << 24), ""},
      {"1.0f16", F | DEC | CPP_NUM_FLOATN | (16u << 24), ""},
      {"1.0f224", F | DEC | CPP_NUM_FLOATN | (224u << 24), ""},
      {"1.0f96", 0, "3 0 invalid suffix 'f96' on floating constant\n"},
      {"1.0f256", 0, "3 0 invalid suffix 'f256' on floating constant\n"},
      {"1.0f16x", 0, "3 0 invalid suffix 'f16x' on floating constant\n"},
      {"1.0bf16", F | DEC | CPP_NUM_BFLOAT16, ""},
      {"1.0BF16", F | DEC | CPP_NUM_BFLOAT16, ""},
      {"1.0fl", 0, "3 0 invalid suffix 'fl' on floating constant\n"},
      {"1.0d", F | DEC | M, "2 22 suffix for double constant is a WOX extension\n"},
      {"1.0w", F | DEC | CPP_NUM_MD_W, ""},
      {"1.0Q", F | DEC | CPP_NUM_MD_Q, ""},
      {"1.0fi", F | DEC | S | CPP_NUM_IMAGINARY, ""},
      {"1.0dd", F | DEC | CPP_NUM_DFLOAT | M,
       "2 22 decimal floating constants are a C23 feature\n"},
      {"1.0DF", F | DEC | CPP_NUM_DFLOAT | S, "", lang_stdc23},
      {"1.0dL", 0, "3 0 invalid suffix 'dL' on floating constant\n"},
      {"1.0d64", F | DEC | CPP_NUM_DFLOAT | M, "", lang_stdc23},
      {"1.0d64", F | DEC | CPP_NUM_DFLOAT | M,
       "0 24 decimal floating constants are a C23 feature\n", lang_stdc23,
       [](cpp_option_block &o) { o.c11_c23_compat = 1; }},
      {"1.0d128", F | DEC | CPP_NUM_DFLOAT | L, "", lang_stdc23},
      {"1.0d64x", F | DEC | CPP_NUM_DFLOAT | CPP_NUM_FLOATNX, "", lang_stdc23},
      {"0x1p1dd", 0, "3 0 invalid suffix 'dd' with hexadecimal floating constant\n", lang_stdc23},
      {"1.0d64", F | DEC | L | CPP_NUM_USERDEF, "", lang_cxx17, {}, 3},
      {"1.0d64", 0, "3 0 invalid suffix 'd64' on floating constant\n", lang_cxx17, no_udl},
      {"0.5hk", F | DEC | S | CPP_NUM_ACCUM, "2 22 fixed-point constants are a WOX extension\n"},
      {"0.5ullr", F | DEC | U | L | CPP_NUM_FRACT,
       "2 22 fixed-point constants are a WOX extension\n"},
      {"5ulr", F | DEC | U | M | CPP_NUM_FRACT, "2 22 fixed-point constants are a WOX extension\n"},
      {"05k", F | DEC | CPP_NUM_ACCUM, "2 22 fixed-point constants are a WOX extension\n"},
      {"0.5lLk", 0, "3 0 invalid suffix 'lLk' on floating constant\n"},
      {"2i", I | DEC | S | CPP_NUM_IMAGINARY, "2 22 imaginary constants are a WOX extension\n"},
      {"2i", I | DEC | U | L | CPP_NUM_USERDEF, "", lang_cxx14, {}, 1},
      {"2i", 0, "3 0 invalid suffix 'i' on integer constant\n", lang_cxx14, no_udl},
      {"2j", I | DEC | S | CPP_NUM_IMAGINARY, "2 22 imaginary constants are a WOX extension\n",
       lang_cxx14},
      {"1.5i", F | DEC | CPP_NUM_DEFAULT | CPP_NUM_IMAGINARY,
       "2 22 imaginary constants are a WOX extension\n", lang_cxx11},
      {"1.5i", F | DEC | CPP_NUM_DEFAULT | CPP_NUM_IMAGINARY,
       "2 22 imaginary constants are a C2Y feature or WOX extension\n", lang_stdc17, pedantic},
      {"1.5i", F | DEC | CPP_NUM_DEFAULT | CPP_NUM_IMAGINARY, "", lang_stdc17},
      {"1.5i", F | DEC | CPP_NUM_DEFAULT | CPP_NUM_IMAGINARY,
       "0 25 imaginary constants are a C2Y feature\n", lang_stdc2y,
       [](cpp_option_block &o) { o.c23_c2y_compat = 1; }},
      {"3z", I | DEC | S | CPP_NUM_SIZE_T,
       "0 20 use of C++23 'make_signed_t<size_t>' integer constant\n", lang_cxx20},
      {"3uz", I | DEC | S | U | CPP_NUM_SIZE_T, "", lang_cxx23},
      {"3zu", I | DEC | S | U | CPP_NUM_SIZE_T, "0 20 use of C++23 'size_t' integer constant\n",
       lang_cxx20},
      {"3zl", 0, "3 0 invalid suffix 'zl' on integer constant\n", lang_cxx23, no_udl},
      {"3z", 0, "3 0 invalid suffix 'z' on integer constant\n"},
      {"3wb", I | DEC | S | CPP_NUM_BITINT, "", lang_stdc23},
      {"3uwb", I | DEC | S | U | CPP_NUM_BITINT,
       "2 22 ISO C does not support literal 'wb' suffixes before C23\n", lang_stdc17},
      {"3WB", I | DEC | S | CPP_NUM_BITINT,
       "0 24 ISO C does not support literal 'wb' suffixes before C23\n", lang_stdc23,
       [](cpp_option_block &o) { o.c11_c23_compat = 1; }},
      {"3Wb", 0, "3 0 invalid suffix 'Wb' on integer constant\n", lang_stdc23},
      {"3lwb", 0, "3 0 invalid suffix 'lwb' on integer constant\n", lang_stdc23},
      {"3ll", I | DEC | L, "2 7 use of C99 long long integer constant\n", lang_stdc89, long_long},
      {"3ll", I | DEC | L, "0 7 use of C99 long long integer constant\n", lang_stdc99, long_long},
      {"3ll", I | DEC | L, "2 7 use of C++11 long long integer constant\n", lang_cxx98, long_long},
      {"3u", I | DEC | S | U, "0 6 traditional C rejects the 'u' suffix\n", lang_stdc89,
       traditional},
      {"3.0f", F | DEC | S, "0 6 traditional C rejects the 'f' suffix\n", lang_stdc89, traditional},
      {"0b101", I | BIN | S, "", lang_stdc23},
      {"0b101", I | BIN | S, "2 22 binary constants are a C23 feature or WOX extension\n",
       lang_stdc17, pedantic},
      {"0b101", I | BIN | S, "2 28 binary constants are a C++14 feature or WOX extension\n",
       lang_cxx11, pedantic},
      {"0b101", I | BIN | S, "0 24 binary constants are a C23 feature\n", lang_stdc17,
       [](cpp_option_block &o) { o.c11_c23_compat = 1; }},
      {"0o17", I | OCT | S, "", lang_stdc2y},
      {"0o17", I | OCT | S, "2 22 '0o' prefixed constants are a C2Y feature or WOX extension\n",
       lang_stdc23, pedantic},
      {"0o17", 0, "3 0 invalid suffix 'o17' on integer constant\n", lang_cxx26, no_udl},
      {"0x", 0, "3 0 invalid suffix 'x' on integer constant\n"},
      {"12_km", I | DEC | U | L | CPP_NUM_USERDEF, "", lang_cxx11, {}, 2},
  };
  for (const number_case &c : cases) {
    SCOPED_TRACE(c.spelling);
    // Done for each row because language and options differ between them.
    prepare(c.language, c.set);
    const cpp_token token = literal_token(CPP_NUMBER, c.spelling);
    // Starting from the token's text rather than null exposes a classifier that leaves the pointer
    // alone: the offset below would then be 0 instead of -1.
    const unsigned char *ud_suffix = token.val.str.text; // must be reset
    EXPECT_EQ(cpp_classify_number(reader, token, &ud_suffix, 0), c.flags);
    EXPECT_EQ(ud_suffix ? int(ud_suffix - token.val.str.text) : -1, c.ud_suffix);
    EXPECT_EQ(take_diagnostics(), c.diagnostics);
  }
}

// N is stored from bit 24 up, so 128 becomes 128 << 24, which is bit 31 alone; shifting right by
// 28 leaves 8, or 128 / 16. The null argument shows that a caller may decline the suffix position.
TEST_F(number_classification, FloatNPacksItsSizeInTheTopBits) {
  const cpp_token token = literal_token(CPP_NUMBER, "1.0f128");
  const std::uint32_t flags = cpp_classify_number(reader, token, nullptr, 0);
  EXPECT_EQ(flags >> 28, 128u / 16);
  EXPECT_EQ(cpp_floatn_n(flags), 128u);
}

class integer_value : public literal_fixture {
protected:
  // Classifies and then interprets, as the second step needs the flags of the first. Messages from
  // both steps collect until a test takes them. The check is an EXPECT because gtest's ASSERT
  // macros can't be used in a function that returns a value.
  cpp_wide_number value_of(const char *spelling) {
    const cpp_token token = literal_token(CPP_NUMBER, spelling);
    const std::uint32_t flags = cpp_classify_number(reader, token, nullptr, 0);
    EXPECT_EQ(flags & CPP_NUM_CATEGORY, CPP_NUM_INTEGER) << spelling;
    return cpp_interpret_integer(reader, token, flags);
  }
};

using u128 = unsigned __int128;

// Joins the two 64-bit halves. The high one is widened before the shift, since shifting a 64-bit
// value by 64 is undefined.
u128 combined(const cpp_wide_number &n) {
  return (u128(n.high) << 64) | n.low;
}

// The decimal spelling of VALUE.
std::string decimal(u128 value) {
  // Digits come out lowest first, so each goes in front. The loop tests at its end so that zero
  // still gives "0".
  std::string digits;
  do {
    digits.insert(digits.begin(), char('0' + int(value % 10)));
    value /= 10;
  } while (value);
  return digits;
}

// Tests both sides of the signed and unsigned limits at the fixture's initial precision.
// Diagnostics are taken after each group, so that a message can't show up in the next comparison.
TEST_F(integer_value, BoundariesOfSixtyFourBits) {
  // 2^64 - 1 fits 64 bits but no signed type of that width, so as a decimal constant it becomes
  // unsigned with a message.
  const u128 max64 = ~std::uint64_t(0);
  cpp_wide_number n = value_of(decimal(max64).c_str());
  EXPECT_EQ(combined(n), max64);
  EXPECT_TRUE(n.is_unsigned);
  EXPECT_FALSE(n.overflowed);
  EXPECT_EQ(take_diagnostics(), "2 0 integer constant is so large that it is unsigned\n");

  // 2^64 needs a 65th bit. The value is cut to the precision, which leaves 0, and the overflow is
  // flagged.
  n = value_of(decimal(max64 + 1).c_str());
  EXPECT_TRUE(n.overflowed);
  EXPECT_EQ(combined(n), 0u);
  EXPECT_EQ(take_diagnostics(), "2 0 integer constant is too large for its type\n");

  // 2^63 also becomes unsigned here, but silently: C lets a hexadecimal constant take an unsigned
  // type, unlike a decimal one without a suffix.
  n = value_of("0x8000000000000000");
  EXPECT_EQ(combined(n), u128(1) << 63);
  EXPECT_TRUE(n.is_unsigned);
  EXPECT_EQ(take_diagnostics(), "");

  // 2^63 - 1 is the largest value that stays signed.
  n = value_of(decimal((u128(1) << 63) - 1).c_str());
  EXPECT_FALSE(n.is_unsigned);
  EXPECT_EQ(take_diagnostics(), "");

  // Before C99 the warning is a plain one.
  prepare(lang_stdc89);
  // This is 2^63, one past the signed limit.
  value_of("9223372036854775808");
  EXPECT_EQ(take_diagnostics(), "0 0 integer constant is so large that it is unsigned\n");
}

// With the precision raised to 128 the result spans both halves, so these values exercise the
// carry from the low half into the high one.
TEST_F(integer_value, BoundariesOfOneHundredTwentyEightBits) {
  prepare(lang_zebc17, [](cpp_option_block &o) {
    o.precision = 128;
    o.digit_separators = true;
  });
  // In order: the first value that needs the high half, one with bits in both halves, the largest
  // signed value 2^127 - 1, and a 97-bit product with mixed digits.
  const u128 values[] = {u128(1) << 64, (u128(1) << 64) + 12345, ~u128(0) >> 1,
                         u128(0xFEDCBA9876543210ull) * 0x123456789ull};
  for (u128 v : values) {
    const std::string text = decimal(v);
    SCOPED_TRACE(text);
    const cpp_wide_number n = value_of(text.c_str());
    EXPECT_EQ(combined(n), v);
    EXPECT_FALSE(n.overflowed);
  }
  // 2^128 - 1 is the largest value that fits; it becomes unsigned without overflowing.
  cpp_wide_number n = value_of(decimal(~u128(0)).c_str());
  EXPECT_EQ(combined(n), ~u128(0));
  EXPECT_TRUE(n.is_unsigned);
  // The leading 1 lies beyond the precision and is lost, while the 128 one bits below it remain.
  n = value_of("0x1ffffffffffffffffffffffffffffffff");
  EXPECT_TRUE(n.overflowed);
  EXPECT_EQ(combined(n), ~u128(0));
  // The separator adds no digit, and the value passes the low half without reaching the limit.
  n = value_of("0b1'0000000000000000000000000000000000000000000000000000000000000000");
  EXPECT_FALSE(n.overflowed);
}

// Uses lang_stdc2y because both the "0b" and "0o" prefixes are accepted there. In "0x7fU" the f is
// a digit and only the U is a suffix.
TEST_F(integer_value, RadixesPrefixesAndNarrowPrecision) {
  prepare(lang_stdc2y, [](cpp_option_block &o) { o.digit_separators = true; });
  EXPECT_EQ(combined(value_of("0x7fU")), 0x7Fu);
  EXPECT_EQ(combined(value_of("0777")), 0777u);
  EXPECT_EQ(combined(value_of("0o777")), 0777u);
  EXPECT_EQ(combined(value_of("0b1010")), 10u);
  EXPECT_EQ(combined(value_of("1'000'000")), 1000000u);
  EXPECT_TRUE(value_of("5u").is_unsigned);
  // The limits move with the precision: at 32 bits, 4294967295 (2^32 - 1) is past the signed limit
  // and turns unsigned, and 4294967296 overflows and is cut to 0.
  prepare(lang_zebc17, [](cpp_option_block &o) { o.precision = 32; });
  cpp_wide_number n = value_of("4294967295");
  EXPECT_EQ(combined(n), 0xFFFFFFFFu);
  EXPECT_TRUE(n.is_unsigned);
  n = value_of("4294967296");
  EXPECT_TRUE(n.overflowed);
  EXPECT_EQ(combined(n), 0u);
}

// Calls the suffix parsers directly, with text and an explicit length. Zero means an invalid
// suffix, so an empty one must give something else: S for integers, CPP_NUM_DEFAULT for floating
// constants.
TEST_F(number_classification, SuffixesOnTheirOwn) {
  const auto suffix = [](const char *s) { return reinterpret_cast<const unsigned char *>(s); };
  EXPECT_EQ(cpp_interpret_int_suffix(reader, suffix(""), 0), S);
  EXPECT_EQ(cpp_interpret_int_suffix(reader, suffix("Ul"), 2), U | M);
  EXPECT_EQ(cpp_interpret_int_suffix(reader, suffix("llu"), 3), U | L);
  EXPECT_EQ(cpp_interpret_int_suffix(reader, suffix("uj"), 2), U | S | CPP_NUM_IMAGINARY);
  // Either letter alone marks an imaginary constant; both together are refused.
  EXPECT_EQ(cpp_interpret_int_suffix(reader, suffix("ij"), 2), 0u);
  EXPECT_EQ(cpp_interpret_float_suffix(reader, suffix(""), 0), CPP_NUM_DEFAULT);
  EXPECT_EQ(cpp_interpret_float_suffix(reader, suffix("F"), 1), S);
  EXPECT_EQ(cpp_interpret_float_suffix(reader, suffix("L"), 1), L);
  // Without a size letter, a fixed-point suffix sets no size flag; in "uhr" below, the h adds S.
  EXPECT_EQ(cpp_interpret_float_suffix(reader, suffix("k"), 1), CPP_NUM_ACCUM);
  EXPECT_EQ(cpp_interpret_float_suffix(reader, suffix("uhr"), 3), U | S | CPP_NUM_FRACT);
  // With extension suffixes off, the same letters are refused, and "fi" fails as a whole rather
  // than being read as "f".
  prepare(lang_zebc17, [](cpp_option_block &o) { o.extension_number_suffixes = false; });
  EXPECT_EQ(cpp_interpret_int_suffix(reader, suffix("i"), 1), 0u);
  EXPECT_EQ(cpp_interpret_float_suffix(reader, suffix("w"), 1), 0u);
  EXPECT_EQ(cpp_interpret_float_suffix(reader, suffix("k"), 1), 0u);
  EXPECT_EQ(cpp_interpret_float_suffix(reader, suffix("fi"), 2), 0u);
}

} // namespace
