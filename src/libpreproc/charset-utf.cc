// The built-in conversions between UTF-8 and UTF-16 or UTF-32 in either
// byte order, and the UTF-8 decoder every conversion from UTF-8 shares.

#include "libpreproc/charset-internal.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

// The first byte is read before available is looked at, so callers must pass at least one byte. A
// length of 0 in the result means failure: EINVAL for a sequence cut short, EILSEQ for a malformed
// one.
cpp_utf8_decoded cpp_decode_utf8(const unsigned char *input, std::size_t available) {
  const unsigned char lead = input[0];
  if (lead < 0x80)
    return {1, 0, lead};
  unsigned length;
  if ((lead & 0xe0) == 0xc0)
    length = 2;
  else if ((lead & 0xf0) == 0xe0)
    length = 3;
  else if ((lead & 0xf8) == 0xf0)
    length = 4;
  else if ((lead & 0xfc) == 0xf8)
    length = 5;
  else if ((lead & 0xfe) == 0xfc)
    length = 6;
  else
    return {0, EILSEQ, 0};
  // Tested before the continuation bytes are read, to stay within the input.
  if (available < length)
    return {0, EINVAL, 0};

  // Masks off the length marker of the lead byte. For E2 82 AC the length is 3 and the mask 0x0f,
  // so the value goes from 2 to 0x82 to 0x20AC.
  std::uint32_t value = lead & (0x7f >> length);
  for (unsigned i = 1; i < length; i++) {
    if ((input[i] & 0xc0) != 0x80)
      return {0, EILSEQ, 0};
    value = (value << 6) | (input[i] & 0x3f);
  }
  // The smallest value each length may carry; anything less is an
  // overlong form.
  static constexpr std::uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
  // C0 80 decodes to 0, below the 0x80 two bytes must carry, and is refused. Five and six byte
  // forms are accepted, so limits such as 0x10ffff are left to the callers.
  if (value < shortest[length] || (value >= 0xd800 && value <= 0xdfff))
    return {0, EILSEQ, 0};
  return {length, 0, value};
}

// The caller provides room for up to six bytes and a value of at most 31 bits. Surrogates are not
// rejected here.
unsigned cpp_encode_utf8(std::uint32_t value, unsigned char *out) {
  if (value < 0x80) {
    out[0] = static_cast<unsigned char>(value);
    return 1;
  }
  const unsigned length = value < 0x800       ? 2
                          : value < 0x10000   ? 3
                          : value < 0x200000  ? 4
                          : value < 0x4000000 ? 5
                                              : 6;
  // Fills from the last byte backwards, taking six bits at a time, so that what remains in value
  // are the bits of the lead byte.
  for (unsigned i = length - 1; i > 0; i--) {
    out[i] = static_cast<unsigned char>(0x80 | (value & 0x3f));
    value >>= 6;
  }
  // The shift leaves as many one bits at the top of the low byte as the sequence has bytes: for 3
  // it gives 0x1fe0, cut to 0xe0.
  out[0] = static_cast<unsigned char>((0xff00u >> length) | value);
  return length;
}

namespace {

// The handle is no pointer here but the byte order flag of the table row, cast by
// cpp_make_converter.
bool big_endian(void *handle) {
  return reinterpret_cast<std::uintptr_t>(handle) != 0;
}

void put_unit(cpp_conversion_buffer *out, std::uint32_t unit, unsigned bytes, bool big) {
  // Reserving does not change the length, so it is added after the bytes are written.
  unsigned char *p = _cpp_reserve_output(out, bytes);
  for (unsigned i = 0; i < bytes; i++) {
    unsigned shift = 8 * (big ? bytes - 1 - i : i);
    p[i] = static_cast<unsigned char>(unit >> shift);
  }
  out->length += bytes;
}

std::uint32_t get_unit(const unsigned char *p, unsigned bytes, bool big) {
  std::uint32_t unit = 0;
  for (unsigned i = 0; i < bytes; i++) {
    unsigned shift = 8 * (big ? bytes - 1 - i : i);
    unit |= std::uint32_t(p[i]) << shift;
  }
  return unit;
}

void put_utf8(cpp_conversion_buffer *out, std::uint32_t value) {
  unsigned char bytes[6];
  const unsigned length = cpp_encode_utf8(value, bytes);
  std::memcpy(_cpp_reserve_output(out, length), bytes, length);
  out->length += length;
}

bool fail(int error) {
  errno = error;
  return false;
}

// Decodes INPUT and hands each value to EMIT, which may refuse it.
template <typename Emit>
bool for_each_utf8_value(const unsigned char *input, std::size_t length, Emit emit) {
  // Stops at the first bad sequence or refusal, with errno set and the values already emitted left
  // in the output.
  for (std::size_t i = 0; i < length;) {
    cpp_utf8_decoded d = cpp_decode_utf8(input + i, length - i);
    if (!d.length)
      return fail(d.error);
    if (!emit(d.value))
      return false;
    i += d.length;
  }
  return true;
}

bool utf8_to_utf32(void *handle, const unsigned char *input, std::size_t length,
                   cpp_conversion_buffer *out) {
  const bool big = big_endian(handle);
  // Values above 0x10ffff pass through, unlike in the UTF-16 conversion.
  return for_each_utf8_value(input, length, [&](std::uint32_t value) {
    put_unit(out, value, 4, big);
    return true;
  });
}

bool utf8_to_utf16(void *handle, const unsigned char *input, std::size_t length,
                   cpp_conversion_buffer *out) {
  const bool big = big_endian(handle);
  return for_each_utf8_value(input, length, [&](std::uint32_t value) {
    if (value > 0x10ffff)
      return fail(EILSEQ);
    // The decoder has already refused surrogates, so a value in this range is a single unit.
    if (value <= 0xffff) {
      put_unit(out, value, 2, big);
    } else {
      // U+1F600 becomes D83D DE00: 0xF600 shifted right by ten is 0x3D, and the low ten bits are
      // 0x200. The second half needs no subtraction because 0x10000 has no low bits set.
      put_unit(out, 0xd800 + ((value - 0x10000) >> 10), 2, big);
      put_unit(out, 0xdc00 + (value & 0x3ff), 2, big);
    }
    return true;
  });
}

bool utf32_to_utf8(void *handle, const unsigned char *input, std::size_t length,
                   cpp_conversion_buffer *out) {
  const bool big = big_endian(handle);
  for (std::size_t i = 0; i < length; i += 4) {
    // Leftover bytes that do not fill a unit are an incomplete character.
    if (length - i < 4)
      return fail(EINVAL);
    std::uint32_t value = get_unit(input + i, 4, big);
    if ((value >= 0xd800 && value <= 0xdfff) || value > 0x7ffffffe)
      return fail(EILSEQ);
    put_utf8(out, value);
  }
  return true;
}

bool utf16_to_utf8(void *handle, const unsigned char *input, std::size_t length,
                   cpp_conversion_buffer *out) {
  const bool big = big_endian(handle);
  for (std::size_t i = 0; i < length;) {
    if (length - i < 2)
      return fail(EINVAL);
    std::uint32_t value = get_unit(input + i, 2, big);
    // A low surrogate may come only after a high one, which the branch below consumes together
    // with it.
    if (value >= 0xdc00 && value <= 0xdfff)
      return fail(EILSEQ);
    if (value >= 0xd800 && value <= 0xdbff) {
      if (length - i < 4)
        return fail(EINVAL);
      std::uint32_t low = get_unit(input + i + 2, 2, big);
      if (low < 0xdc00 || low > 0xdfff)
        return fail(EILSEQ);
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600.
      value = 0x10000 + ((value - 0xd800) << 10) + (low - 0xdc00);
      i += 2;
    }
    put_utf8(out, value);
    i += 2;
  }
  return true;
}

} // namespace

// find_builtin splits each name at the slash into source and target. The last column is the byte
// order flag the function receives as its handle.
const cpp_builtin_conversion cpp_builtin_conversions[cpp_builtin_conversion_count] = {
    {"UTF-8/UTF-32LE", utf8_to_utf32, 0}, {"UTF-8/UTF-32BE", utf8_to_utf32, 1},
    {"UTF-8/UTF-16LE", utf8_to_utf16, 0}, {"UTF-8/UTF-16BE", utf8_to_utf16, 1},
    {"UTF-32LE/UTF-8", utf32_to_utf8, 0}, {"UTF-32BE/UTF-8", utf32_to_utf8, 1},
    {"UTF-16LE/UTF-8", utf16_to_utf8, 0}, {"UTF-16BE/UTF-8", utf16_to_utf8, 1},
};
