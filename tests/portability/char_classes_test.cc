/*
 * Compares the class, case and hex digit tables with values computed independently for all 256
 * bytes. The class masks come from the C library and a few added rules, the other values from
 * plain arithmetic and a digit string. Sample masks then pin the numeric bit layout, which the
 * symbolic comparison alone would not notice changing.
 */
#include "portability/char-classes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

namespace {

// The C library's classification in the "C" locale (a test program never
// changes the locale) is an independent account of the ASCII bytes.
uint16_t expected_classes(int c) {
  // Bytes from 128 up belong to no class here, whatever the library says of them.
  if (c >= 128)
    return 0;
  uint16_t mask = 0;
  if (isblank(c))
    mask |= char_class_blank;
  if (iscntrl(c))
    mask |= char_class_control;
  if (isdigit(c))
    mask |= char_class_digit;
  if (islower(c))
    mask |= char_class_lower;
  if (isprint(c))
    mask |= char_class_printable;
  if (ispunct(c))
    mask |= char_class_punctuation;
  if (isspace(c))
    mask |= char_class_space;
  if (isupper(c))
    mask |= char_class_upper;
  if (isxdigit(c))
    mask |= char_class_hex_digit;
  if (isalpha(c) || c == '_')
    mask |= char_class_identifier_start;
  if (c == '\n' || c == '\r')
    mask |= char_class_vertical_space;
  // NUL counts as horizontal space although isspace rejects it; newline and carriage return are
  // vertical only.
  if (c == '\0' || c == '\t' || c == '\v' || c == '\f' || c == ' ')
    mask |= char_class_horizontal_space;
  return mask;
}

TEST(CharClasses, EveryByteOfTheClassTable) {
  for (int c = 0; c < 256; ++c)
    EXPECT_EQ(char_class_table[c], expected_classes(c)) << "byte " << c;
}

TEST(CharClasses, MasksOfSampleBytes) {
  // A blank is blank, printable, space and horizontal space: four classes, four set bits in 0x851.
  EXPECT_EQ(char_class_table[' '], 0x851);
  EXPECT_EQ(char_class_table['\t'], 0x843);
  EXPECT_EQ(char_class_table['\n'], 0x442);
  EXPECT_EQ(char_class_table['\0'], 0x802);
  EXPECT_EQ(char_class_table['A'], 0x390);
  EXPECT_EQ(char_class_table['g'], 0x218);
  EXPECT_EQ(char_class_table['0'], 0x114);
  EXPECT_EQ(char_class_table['_'], 0x230);
  EXPECT_EQ(char_class_table[0xff], 0);
}

TEST(CharClasses, EveryByteOfTheCaseTables) {
  for (int c = 0; c < 256; ++c) {
    // ASCII cases lie 32 apart: 'A' is 65 and 'a' is 97.
    int lower = c >= 'A' && c <= 'Z' ? c + 32 : c;
    int upper = c >= 'a' && c <= 'z' ? c - 32 : c;
    EXPECT_EQ(char_lower_table[c], lower) << "byte " << c;
    EXPECT_EQ(char_upper_table[c], upper) << "byte " << c;
    EXPECT_EQ(char_to_lower(c), lower);
    EXPECT_EQ(char_to_upper(c), upper);
  }
}

TEST(CharClasses, EveryByteOfTheHexDigitValues) {
  const char *digits = "0123456789abcdef";
  for (int c = 0; c < 256; ++c) {
    // strchr would find the terminator for byte 0 and give the value 16, so that byte is kept out.
    // 'F' becomes 'f' at offset 15.
    const char *at = c ? strchr(digits, tolower(c)) : nullptr;
    int expected = c < 128 && at ? int(at - digits) : 99;
    EXPECT_EQ(hex_digit_value_table[c], expected) << "byte " << c;
  }
  EXPECT_EQ(hex_digit_value('F'), 15u);
  EXPECT_EQ(hex_digit_value('g'), unsigned(not_a_hex_digit));
}

TEST(CharClasses, PredicatesTakePlainChars) {
  // A plain char above 127 is negative on this host; it must index as the
  // unsigned byte.
  char high = char(0xe9);
  EXPECT_FALSE(is_alpha_char(high));
  EXPECT_FALSE(is_space_char(high));
  EXPECT_TRUE(is_identifier_char('_'));
  EXPECT_TRUE(is_identifier_char('7'));
  EXPECT_FALSE(is_identifier_start_char('7'));
  EXPECT_TRUE(is_alnum_char('Q'));
  EXPECT_TRUE(is_horizontal_space_char('\0'));
  EXPECT_FALSE(is_horizontal_space_char('\n'));
  EXPECT_TRUE(is_vertical_space_char('\r'));
  // Evaluated while compiling, so the predicate must stay constexpr.
  static_assert(is_hex_digit_char('e') && !is_hex_digit_char('x'));
}

} // namespace
