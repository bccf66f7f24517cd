// The values of character constants: one or more code units of the
// constant's execution character set, with the sign and width rules of
// each kind.

#include "libpreproc/include/cpp-literals.h"
#include "libpreproc/internal.h"

#include <cstdlib>

namespace {

bool is_empty_constant(const cpp_counted_string &spelling) {
  const unsigned char *p = spelling.text;
  const unsigned char *limit = p + spelling.len;
  // Skips an encoding prefix, so L'' and u8'' are recognized as well as ''.
  while (p < limit && *p != '\'')
    p++;
  // The length test comes first so that p[1] is inside the spelling. In '\'' the byte after the
  // quote is a backslash, so that constant is not empty.
  return limit - p >= 2 && p[1] == '\'';
}

std::uint32_t sign_extend(std::uint32_t value, std::size_t bits) {
  // Nothing is left to extend at 32 bits, and the shift below would be undefined.
  if (bits >= 32)
    return value;
  // With 8 bits, 0xE9 has its top bit 0x80 set and becomes 0xFFFFFFE9, which is -23 as a signed
  // number, while 0x41 stays as it is. Bits above the width are cleared first.
  const std::uint32_t mask = (1u << bits) - 1;
  value &= mask;
  if (value & (1u << (bits - 1)))
    value |= ~mask;
  return value;
}

// The source characters of the constant, escapes counted as one.
std::uint32_t source_characters(cpp_preprocessor *reader, const cpp_token &token) {
  const std::uint32_t length = cpp_count_literal_characters(reader, token.val.str, token.type);
  // Zero is kept as zero, because subtracting one from it would wrap round to a huge count.
  return length ? length - 1 : 0;
}

std::uint32_t narrow_value(cpp_preprocessor *reader, const cpp_token &token,
                           const cpp_byte_string &units, unsigned *characters_seen,
                           bool *is_unsigned) {
  const cpp_option_block &o = reader->opts;
  const std::size_t char_bits = o.char_bits;
  // The last unit is the terminator and is not part of the value.
  const std::uint32_t count = units.len - 1;
  const std::uint32_t unit_mask = char_bits >= 32 ? ~0u : (1u << char_bits) - 1;
  std::uint32_t value = 0;
  // Earlier units end up in higher bits: 'ab' in ASCII with 8-bit characters gives 0x6162, or
  // 24930. Units that do not fit are shifted out at the top, so 'abcde' keeps only the last four.
  for (std::uint32_t i = 0; i < count; i++)
    value = (char_bits >= 32 ? 0 : value << char_bits) | (units.text[i] & unit_mask);

  const bool utf8 = token.type == CPP_UTF8CHAR || token.type == CPP_UTF8CHAR_USERDEF;
  if (utf8) {
    // Several units come either from one character that needs more than one or from several
    // characters; counting source characters picks the message.
    if (count > 1)
      cpp_report_error(reader, CPP_DL_ERROR,
                       source_characters(reader, token) == 1
                           ? "character not encodable in a single code unit"
                           : "multi-character literal cannot have an encoding prefix");
    *is_unsigned = o.unsigned_char8;
    *characters_seen = 1;
    return count == 1 && !o.unsigned_char8 ? sign_extend(value, char_bits) : value;
  }
  if (count == 1) {
    *is_unsigned = o.unsigned_char;
    *characters_seen = 1;
    return o.unsigned_char ? value : sign_extend(value, char_bits);
  }

  // The number of units that fit an int, for example 32 / 8 = 4.
  const std::uint32_t max_chars = std::uint32_t(o.int_bits / char_bits);
  bool reported = false;
  if (o.cplusplus) {
    const std::uint32_t characters = source_characters(reader, token);
    // Fewer characters than units means that at least one took several units: a single "é" in
    // UTF-8 is 1 character but 2 units.
    if (characters < count)
      reported = cpp_report_pedwarning(
          reader, CPP_W_PEDANTIC,
          characters == 1 ? "character not encodable in a single execution character code unit"
                          : "at least one character in a multi-character literal not encodable "
                            "in a single execution character code unit");
  }
  // The general warnings are for constants not already reported above, so one constant does not
  // get both. The size warning does not depend on warn_multichar.
  if (!reported) {
    if (count > max_chars)
      cpp_report_warning(reader, CPP_W_NONE,
                         "multi-character literal with %ld characters exceeds %<int%> size of "
                         "%ld bytes",
                         long(count), long(max_chars));
    else if (o.warn_multichar)
      cpp_report_warning(reader, CPP_W_MULTICHAR, "multi-character character constant");
  }
  *characters_seen = count > max_chars ? max_chars : count;
  *is_unsigned = false;
  // This also cuts the value to the width of int: with a 16-bit int, 0x616263 becomes 0x6263.
  return sign_extend(value, o.int_bits);
}

std::uint32_t wide_value(cpp_preprocessor *reader, const cpp_token &token,
                         const cpp_byte_string &units, unsigned *characters_seen,
                         bool *is_unsigned) {
  const cpp_option_block &o = reader->opts;
  const int width = cpp_converter_for_kind(reader, token.type).width;
  const std::size_t char_bits = o.char_bits;
  const std::size_t bytes = std::size_t(width) / char_bits;
  // The length is in bytes: for a 32-bit L'a', 8 / 4 - 1 leaves one unit before the terminator.
  const std::uint32_t count = std::uint32_t(units.len / bytes) - 1;

  // The last full unit before the terminating one.
  std::uint32_t value = 0;
  // Unlike narrow constants, wide ones are not packed: L'ab' has the value of b. With no units the
  // index stays 0, which keeps the pointer inside the buffer.
  const unsigned char *unit = units.text + (count ? count - 1 : 0) * bytes;
  for (std::size_t i = 0; i < bytes; i++) {
    // Bytes are taken most significant first in the target's order: 61 00 00 00 on a little-endian
    // target is read from index 3 down to 0 and gives 0x61.
    const std::size_t index = o.target_big_endian ? i : bytes - 1 - i;
    value = (char_bits >= 32 ? 0 : value << char_bits) | unit[index];
  }

  if (count > 1) {
    const bool char16_or_32 = token.type == CPP_CHAR16 || token.type == CPP_CHAR32 ||
                              token.type == CPP_CHAR16_USERDEF || token.type == CPP_CHAR32_USERDEF;
    // In C this is only a warning. In C++ the char16_t and char32_t kinds are errors regardless of
    // size_t_constants, which matters only for the others.
    const bool error = o.cplusplus && (char16_or_32 || o.size_t_constants);
    const char *message = source_characters(reader, token) == 1
                              ? "character not encodable in a single code unit"
                              : "multi-character literal cannot have an encoding prefix";
    if (error)
      cpp_report_error(reader, CPP_DL_ERROR, message);
    else
      cpp_report_warning(reader, CPP_W_NONE, message);
  }

  const bool wide = token.type == CPP_WCHAR || token.type == CPP_WCHAR_USERDEF;
  *is_unsigned = wide ? o.unsigned_wide_char : true;
  *characters_seen = 1;
  // A 32-bit unit already fills the value, and shifting by 32 would be undefined. A signed 16-bit
  // unit 0xFFFF is extended to 0xFFFFFFFF.
  if (width < 32) {
    value &= (1u << width) - 1;
    if (!*is_unsigned)
      value = sign_extend(value, std::size_t(width));
  }
  return value;
}

} // namespace

std::uint32_t cpp_evaluate_char_constant(cpp_preprocessor *reader, const cpp_token &token,
                                         unsigned *characters_seen, bool *is_unsigned) {
  *characters_seen = 0;
  *is_unsigned = false;
  // Both outputs are set before this check, so they are defined on the early returns too, where
  // the result is 0 with no characters seen.
  if (is_empty_constant(token.val.str)) {
    cpp_report_error(reader, CPP_DL_ERROR, "empty character constant");
    return 0;
  }
  cpp_byte_string units;
  if (!cpp_interpret_string(reader, &token.val.str, 1, &units, token.type))
    return 0;
  std::uint32_t value;
  const bool narrow = token.type == CPP_CHAR || token.type == CPP_UTF8CHAR ||
                      token.type == CPP_CHAR_USERDEF || token.type == CPP_UTF8CHAR_USERDEF;
  if (narrow)
    value = narrow_value(reader, token, units, characters_seen, is_unsigned);
  else
    value = wide_value(reader, token, units, characters_seen, is_unsigned);
  // The interpreted units belong to this function once the conversion has succeeded, and the value
  // no longer refers to them.
  free(units.text);
  return value;
}
