/*
 * Turns the bytes of one UTF-8 sequence into its value: the general decoder checks the form, and
 * the strict one calls it and then bounds the value.
 */
#include "utf8.h"

int utf8_decode_char(const unsigned char *p, size_t n, uint32_t *out) {
  *out = 0xFFFFFFFF;
  if (n == 0)
    return 0;
  const unsigned char lead = p[0];
  if (lead < 0x80) {
    *out = lead;
    return 1;
  }

  // Counts the leading one bits: 0xE2 is 11100010, which gives 3. A count of 1 is a continuation
  // byte.
  int length = 0;
  while (length < 8 && (lead & (0x80 >> length)))
    length++;
  if (length == 1 || length > 6 || size_t(length) > n)
    return 0;

  uint32_t value = lead & (0x7F >> length);
  for (int i = 1; i < length; i++) {
    if (!utf8_continuation_byte_p(p[i]))
      return 0;
    value = (value << 6) | (p[i] & 0x3F);
  }

  // Overlong forms and surrogates.
  if (value < 0x80 || (value < 0x800 && length > 2) || (value < 0x10000 && length > 3) ||
      (value < 0x200000 && length > 4) || (value < 0x4000000 && length == 6) ||
      (value >= 0xD800 && value <= 0xDFFF))
    return 0;

  *out = value;
  return length;
}

int utf8_strict_char_length(const unsigned char *bytes, size_t available, uint32_t *out) {
  const int length = utf8_decode_char(bytes, available, out);
  if (length == 0 || *out > 0x10FFFF)
    return 0;
  return length;
}
