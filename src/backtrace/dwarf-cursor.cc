/*
 * Decodes the numbers and strings of DWARF data from a bounded run of bytes. Reads check the bytes
 * left through cursor_has, then move the position up and the count left down by the same amount;
 * the two must change together. A read that runs out yields zero or null and sets a flag on the
 * cursor. Since zero is also a valid value, callers test that flag after reading.
 */
#include "backtrace/dwarf-cursor.h"

#include <cstdio>
#include <cstring>

namespace framewalk {

void dwarf_error(const dwarf_cursor *cursor, const char *message, int errnum) {
  if (!cursor->on_error)
    return;
  char text[200];
  std::snprintf(text, sizeof text, "%s in %s at %d", message, cursor->name,
                int(cursor_offset(*cursor)));
  cursor->on_error(cursor->data, text, errnum);
}

bool cursor_has(dwarf_cursor *cursor, size_t n) {
  if (cursor->left >= n)
    return true;
  // Later underflows of this cursor still fail, but silently.
  if (!cursor->underflow_reported) {
    cursor->underflow_reported = true;
    dwarf_error(cursor, "DWARF underflow", 0);
  }
  return false;
}

int skip_bytes(dwarf_cursor *cursor, uint64_t n) {
  // The first test keeps the cast from cutting N: with a 32-bit size_t, 0x100000001 would become 1
  // and pass.
  if (n > SIZE_MAX || !cursor_has(cursor, size_t(n)))
    return 0;
  cursor->position += n;
  cursor->left -= size_t(n);
  return 1;
}

uint64_t read_fixed(const unsigned char *p, int width, bool big_endian) {
  uint64_t value = 0;
  for (int i = 0; i < width; ++i) {
    // Takes the most significant byte first in either order: the little-endian bytes 34 12 give
    // 0x12, then 0x1234.
    const unsigned byte = p[big_endian ? i : width - 1 - i];
    value = (value << 8) | byte;
  }
  return value;
}

namespace {

uint64_t read_width(dwarf_cursor *cursor, int width) {
  if (!cursor_has(cursor, size_t(width)))
    return 0;
  const uint64_t value = read_fixed(cursor->position, width, cursor->big_endian);
  cursor->position += width;
  cursor->left -= size_t(width);
  return value;
}

} // namespace

uint8_t read_u8(dwarf_cursor *cursor) {
  return uint8_t(read_width(cursor, 1));
}
int8_t read_s8(dwarf_cursor *cursor) {
  return int8_t(read_width(cursor, 1));
}
uint16_t read_u16(dwarf_cursor *cursor) {
  return uint16_t(read_width(cursor, 2));
}
uint32_t read_u24(dwarf_cursor *cursor) {
  return uint32_t(read_width(cursor, 3));
}
uint32_t read_u32(dwarf_cursor *cursor) {
  return uint32_t(read_width(cursor, 4));
}
uint64_t read_u64(dwarf_cursor *cursor) {
  return read_width(cursor, 8);
}

uint64_t read_offset(dwarf_cursor *cursor, bool dwarf64) {
  return read_width(cursor, dwarf64 ? 8 : 4);
}

uint64_t read_address(dwarf_cursor *cursor, int size) {
  if (size == 1 || size == 2 || size == 4 || size == 8)
    return read_width(cursor, size);
  dwarf_error(cursor, "unrecognized address size", 0);
  return 0;
}

namespace {

// Reads the bytes of one LEB128 number into its low 64 bits. *SHIFT ends
// as the number of bits read and *LAST as the final byte. Bits beyond the
// 64th must all equal FILL (0, or 0x7f for a negative signed number read
// so far) or the number overflows, reported once.
uint64_t read_leb128(dwarf_cursor *cursor, bool is_signed, unsigned *shift_out,
                     unsigned *last_out) {
  uint64_t value = 0;
  unsigned shift = 0;
  bool overflow = false;
  unsigned byte = 0;
  do {
    // Running out leaves both outputs at the caller's zeros, so read_sleb128 does not sign-extend
    // the 0 returned here.
    if (!cursor_has(cursor, 1))
      return 0;
    byte = *cursor->position++;
    --cursor->left;
    const unsigned payload = byte & 0x7f;
    if (shift < 64) {
      value |= uint64_t(payload) << shift;
      // The bits of this byte that land beyond bit 63.
      if (shift > 57 && !overflow) {
        // At shift 63 one payload bit still fits: beyond is payload >> 1 and mask is 0x3f. An
        // unsigned number may then have payload 0 or 1, and a negative one needs 0x7f.
        const unsigned beyond = payload >> (64 - shift);
        const unsigned mask = 0x7fu >> (64 - shift);
        const bool negative = is_signed && (value >> 63) != 0;
        overflow = beyond != (negative ? mask : 0u);
      }
    } else if (!overflow) {
      const bool negative = is_signed && (value >> 63) != 0;
      overflow = payload != (negative ? 0x7fu : 0u);
    }
    shift += 7;
  } while (byte & 0x80);
  if (overflow)
    dwarf_error(cursor,
                is_signed ? "signed LEB128 overflows uint64_t" : "LEB128 overflows uint64_t", 0);
  *shift_out = shift;
  *last_out = byte;
  return value;
}

} // namespace

uint64_t read_uleb128(dwarf_cursor *cursor) {
  unsigned shift = 0;
  unsigned last = 0;
  return read_leb128(cursor, false, &shift, &last);
}

int64_t read_sleb128(dwarf_cursor *cursor) {
  unsigned shift = 0;
  unsigned last = 0;
  uint64_t value = read_leb128(cursor, true, &shift, &last);
  // Bit 0x40 of the final byte is the sign. The single byte 0x7e gives 126 with shift 7; setting
  // bits 7 and up makes it -2. Shifting by 64 or more would be undefined, hence the first test.
  if (shift < 64 && (last & 0x40))
    value |= ~uint64_t(0) << shift;
  return int64_t(value);
}

const char *read_string(dwarf_cursor *cursor) {
  const void *end = cursor->left ? std::memchr(cursor->position, 0, cursor->left) : nullptr;
  if (!end) {
    // Asking for one byte more than is left reports the underflow without moving the cursor.
    skip_bytes(cursor, uint64_t(cursor->left) + 1);
    return nullptr;
  }
  const char *text = reinterpret_cast<const char *>(cursor->position);
  const size_t length = size_t(static_cast<const unsigned char *>(end) - cursor->position) + 1;
  cursor->position += length;
  cursor->left -= length;
  return text;
}

} // namespace framewalk
