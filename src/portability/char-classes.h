// Byte classification that does not depend on the C library's locale: every
// text scanner of wox classifies bytes through these tables, so a program
// behaves the same whatever LC_CTYPE says. Bytes 128 to 255 belong to no
// class and map to themselves.
#pragma once

#include <array>
#include <cstdint>

enum char_class_bits : uint16_t {
  char_class_blank = 0x1,
  char_class_control = 0x2,
  char_class_digit = 0x4,
  char_class_lower = 0x8,
  char_class_printable = 0x10,
  char_class_punctuation = 0x20,
  char_class_space = 0x40,
  char_class_upper = 0x80,
  char_class_hex_digit = 0x100,
  char_class_identifier_start = 0x200,
  char_class_vertical_space = 0x400,
  char_class_horizontal_space = 0x800,
};

// The value hex_digit_value_table gives a byte that is no digit.
inline constexpr unsigned char not_a_hex_digit = 99;

namespace char_class_detail {

constexpr bool in_range(unsigned c, char low, char high) {
  return c >= unsigned(low) && c <= unsigned(high);
}

// The membership rules; the tables below are computed from them at compile
// time.
constexpr uint16_t classes_of(unsigned c) {
  bool upper = in_range(c, 'A', 'Z');
  bool lower = in_range(c, 'a', 'z');
  bool digit = in_range(c, '0', '9');
  bool printable = c >= 32 && c <= 126;
  uint16_t mask = 0;
  if (c == '\t' || c == ' ')
    mask |= char_class_blank;
  if (c <= 31 || c == 127)
    mask |= char_class_control;
  if (digit)
    mask |= char_class_digit;
  if (lower)
    mask |= char_class_lower;
  if (printable)
    mask |= char_class_printable;
  if (printable && !upper && !lower && !digit && c != ' ')
    mask |= char_class_punctuation;
  if (c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ')
    mask |= char_class_space;
  if (upper)
    mask |= char_class_upper;
  if (digit || in_range(c, 'A', 'F') || in_range(c, 'a', 'f'))
    mask |= char_class_hex_digit;
  if (upper || lower || c == '_')
    mask |= char_class_identifier_start;
  if (c == '\n' || c == '\r')
    mask |= char_class_vertical_space;
  if (c == '\0' || c == '\t' || c == '\v' || c == '\f' || c == ' ')
    mask |= char_class_horizontal_space;
  return mask;
}

constexpr unsigned char hex_value_of(unsigned c) {
  if (in_range(c, '0', '9'))
    return c - '0';
  if (in_range(c, 'a', 'f'))
    return c - 'a' + 10;
  if (in_range(c, 'A', 'F'))
    return c - 'A' + 10;
  return not_a_hex_digit;
}

template <typename T, typename F> constexpr std::array<T, 256> table_of(F entry) {
  std::array<T, 256> table{};
  for (unsigned c = 0; c < 256; ++c)
    table[c] = T(entry(c));
  return table;
}

} // namespace char_class_detail

// The union of a byte's classes.
inline constexpr std::array<uint16_t, 256> char_class_table =
    char_class_detail::table_of<uint16_t>(char_class_detail::classes_of);

// "A" to "Z" mapped to "a" to "z"; every other byte to itself.
inline constexpr std::array<unsigned char, 256> char_lower_table =
    char_class_detail::table_of<unsigned char>(
        [](unsigned c) { return char_class_detail::in_range(c, 'A', 'Z') ? c - 'A' + 'a' : c; });

// "a" to "z" mapped to "A" to "Z"; every other byte to itself.
inline constexpr std::array<unsigned char, 256> char_upper_table =
    char_class_detail::table_of<unsigned char>(
        [](unsigned c) { return char_class_detail::in_range(c, 'a', 'z') ? c - 'a' + 'A' : c; });

// The value 0 to 15 of a decimal or hexadecimal digit of either case;
// not_a_hex_digit (99) for every other byte.
inline constexpr std::array<unsigned char, 256> hex_digit_value_table =
    char_class_detail::table_of<unsigned char>(char_class_detail::hex_value_of);

// True when the byte belongs to any of the classes in the mask.
constexpr bool char_has_class(unsigned char c, unsigned classes) {
  return (char_class_table[c] & classes) != 0;
}

constexpr bool is_blank_char(unsigned char c) {
  return char_has_class(c, char_class_blank);
}
constexpr bool is_control_char(unsigned char c) {
  return char_has_class(c, char_class_control);
}
constexpr bool is_digit_char(unsigned char c) {
  return char_has_class(c, char_class_digit);
}
constexpr bool is_lower_char(unsigned char c) {
  return char_has_class(c, char_class_lower);
}
constexpr bool is_upper_char(unsigned char c) {
  return char_has_class(c, char_class_upper);
}
constexpr bool is_alpha_char(unsigned char c) {
  return char_has_class(c, char_class_lower | char_class_upper);
}
constexpr bool is_alnum_char(unsigned char c) {
  return char_has_class(c, char_class_lower | char_class_upper | char_class_digit);
}
constexpr bool is_printable_char(unsigned char c) {
  return char_has_class(c, char_class_printable);
}
constexpr bool is_punctuation_char(unsigned char c) {
  return char_has_class(c, char_class_punctuation);
}
constexpr bool is_space_char(unsigned char c) {
  return char_has_class(c, char_class_space);
}
constexpr bool is_hex_digit_char(unsigned char c) {
  return char_has_class(c, char_class_hex_digit);
}
constexpr bool is_identifier_start_char(unsigned char c) {
  return char_has_class(c, char_class_identifier_start);
}
constexpr bool is_identifier_char(unsigned char c) {
  return char_has_class(c, char_class_identifier_start | char_class_digit);
}
constexpr bool is_vertical_space_char(unsigned char c) {
  return char_has_class(c, char_class_vertical_space);
}
constexpr bool is_horizontal_space_char(unsigned char c) {
  return char_has_class(c, char_class_horizontal_space);
}

constexpr unsigned char char_to_lower(unsigned char c) {
  return char_lower_table[c];
}
constexpr unsigned char char_to_upper(unsigned char c) {
  return char_upper_table[c];
}
constexpr unsigned hex_digit_value(unsigned char c) {
  return hex_digit_value_table[c];
}
