// The one UTF-8 decoder of the system, shared by the printer's escaping, the
// display-width code and the XML writer.
#pragma once

#include <cstddef>
#include <cstdint>

// Decodes the sequence at BYTES, of which AVAILABLE bytes may be read, and
// returns its length (1 to 6) with the value in *OUT; or returns 0 with
// 0xFFFFFFFF in *OUT when nothing is available, the lead byte starts no
// sequence, the sequence is cut short, a trailing byte is not a
// continuation byte, or the value is an overlong form or a surrogate. The
// longer forms of values above U+10FFFF are accepted: callers that want
// strict UTF-8 reject those values.
int utf8_decode_char(const unsigned char *bytes, size_t available, uint32_t *out);

// The length (1 to 4) of the well-formed UTF-8 sequence at BYTES in the
// strict sense of RFC 3629 (no value above U+10FFFF), with the value in
// *OUT; 0 when the bytes begin no such sequence. The JSON and XML writers
// replace each byte that begins none with U+FFFD.
int utf8_strict_char_length(const unsigned char *bytes, size_t available, uint32_t *out);

// Whether C continues a sequence rather than starting one.
constexpr bool utf8_continuation_byte_p(unsigned char c) {
  return (c & 0xC0) == 0x80;
}
