// The one way the DWARF reader looks at section bytes: a cursor that knows
// how much is left, reads in the file's byte order, and reports problems
// with the section name and offset.
#pragma once

#include "backtrace/state.h"

#include <cstdint>

namespace framewalk {

struct dwarf_cursor {
  // Used in messages.
  const char *name;
  const unsigned char *start;
  const unsigned char *position;
  size_t left;
  bool big_endian;
  error_callback on_error;
  void *data;
  // Set on the first read past the end; callers test it to see that a
  // read failed.
  bool underflow_reported;
};

inline dwarf_cursor make_cursor(const char *name, const unsigned char *start, size_t offset,
                                size_t size, bool big_endian, error_callback on_error, void *data) {
  return {name, start, start + offset, size - offset, big_endian, on_error, data, false};
}

inline size_t cursor_offset(const dwarf_cursor &cursor) {
  return size_t(cursor.position - cursor.start);
}

// Reports MESSAGE as "MESSAGE in SECTION at OFFSET".
void dwarf_error(const dwarf_cursor *cursor, const char *message, int errnum);

// Reports MESSAGE alone.
inline void plain_error(error_callback on_error, void *data, const char *message, int errnum) {
  if (on_error)
    on_error(data, message, errnum);
}

// True when N more bytes are there; otherwise reports the underflow (once).
bool cursor_has(dwarf_cursor *cursor, size_t n);

// Moves past N bytes. Returns 1, or 0 after reporting an underflow.
int skip_bytes(dwarf_cursor *cursor, uint64_t n);

// Fixed-width reads yield 0 past the end.
uint8_t read_u8(dwarf_cursor *cursor);
int8_t read_s8(dwarf_cursor *cursor);
uint16_t read_u16(dwarf_cursor *cursor);
uint32_t read_u24(dwarf_cursor *cursor);
uint32_t read_u32(dwarf_cursor *cursor);
uint64_t read_u64(dwarf_cursor *cursor);
// A section offset: 8 bytes in the 64-bit format, else 4.
uint64_t read_offset(dwarf_cursor *cursor, bool dwarf64);
// An address of SIZE bytes (1, 2, 4 or 8).
uint64_t read_address(dwarf_cursor *cursor, int size);
// LEB128 numbers keep their low 64 bits.
uint64_t read_uleb128(dwarf_cursor *cursor);
int64_t read_sleb128(dwarf_cursor *cursor);
// A zero-terminated text inside the cursor's bytes, or null after an
// underflow.
const char *read_string(dwarf_cursor *cursor);

// Reads the unsigned number of WIDTH bytes (1 to 8) at P in the given order.
uint64_t read_fixed(const unsigned char *p, int width, bool big_endian);

} // namespace framewalk
