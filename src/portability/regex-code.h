// The byte code that the regular-expression compiler writes and the matcher
// and fastmap builder read. Operands are little-endian; jump offsets are
// relative to the start of the instruction that holds them, so a block of
// code can be moved (to put a loop around it) without relocating anything
// inside it.
#pragma once

#include "portability/regex.h"

#include <cstdint>
#include <cstring>

namespace regex::code {

// The program starts with a header: the number of loops (u16) and whether
// any back-reference occurs (u8), then one unused byte.
inline constexpr uint64_t header_size = 4;
inline constexpr uint64_t max_program_size = 65536;
inline constexpr uint64_t initial_program_size = 32;
// The maximum of an unbounded loop.
inline constexpr uint16_t unbounded = 0xFFFF;

enum opcode : uint8_t {
  op_match = 1,  // the match ends here
  op_exact,      // u8 n, n bytes (already translated)
  op_set,        // 32-byte bitmap over translated bytes
  op_line_start, // "^"
  op_line_end,   // "$"
  op_open,       // u16 group
  op_close,      // u16 group
  op_backref,    // u16 group
  op_split,      // i32 offset: try the next instruction, later the offset
  op_jump,       // i32 offset
  op_loop_enter, // u16 loop, u16 min, u16 max; continues into op_loop_head
  op_loop_head,  // u16 loop, u16 min, u16 max, i32 offset of op_loop_leave
  op_loop_tail,  // u16 loop, i32 offset of op_loop_head; op_loop_leave follows
  op_loop_leave, // u16 loop
};

// Instruction sizes, operands included.
inline constexpr uint32_t exact_header_size = 2;
inline constexpr uint32_t set_size = 33;
inline constexpr uint32_t anchor_size = 1;
inline constexpr uint32_t group_op_size = 3;
inline constexpr uint32_t jump_size = 5;
inline constexpr uint32_t loop_enter_size = 7;
inline constexpr uint32_t loop_head_size = 11;
inline constexpr uint32_t loop_tail_size = 7;
inline constexpr uint32_t loop_leave_size = 3;

inline uint16_t read_u16(const unsigned char *p) {
  return uint16_t(p[0] | p[1] << 8);
}
inline int32_t read_i32(const unsigned char *p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                 uint32_t(p[3]) << 24);
}
inline void write_u16(unsigned char *p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void write_i32(unsigned char *p, int32_t v) {
  uint32_t u = uint32_t(v);
  for (int i = 0; i < 4; ++i)
    p[i] = uint8_t(u >> (8 * i));
}

inline bool set_has(const unsigned char *bitmap, unsigned char c) {
  return (bitmap[c >> 3] >> (c & 7)) & 1;
}

inline uint16_t loop_count_of(const regex_program *compiled) {
  return read_u16(compiled->program);
}
inline bool has_backrefs(const regex_program *compiled) {
  return compiled->program[2] != 0;
}

// The size of the instruction at `p`; 0 for an opcode outside the set.
inline uint32_t instruction_size(const unsigned char *p) {
  switch (p[0]) {
  case op_match:
  case op_line_start:
  case op_line_end:
    return 1;
  case op_exact:
    return exact_header_size + p[1];
  case op_set:
    return set_size;
  case op_open:
  case op_close:
  case op_backref:
    return group_op_size;
  case op_split:
  case op_jump:
    return jump_size;
  case op_loop_enter:
    return loop_enter_size;
  case op_loop_head:
    return loop_head_size;
  case op_loop_tail:
    return loop_tail_size;
  case op_loop_leave:
    return loop_leave_size;
  default:
    return 0;
  }
}

// The internal compiler: any syntax word, the full set of codes (16
// included). The program buffer, fastmap and translation of `compiled` are
// used as they are.
int compile(const char *pattern, size_t length, uint64_t syntax, regex_program *compiled);

// The process-wide default syntax of the lower-level interface.
uint64_t &default_syntax();

// For tests only: false makes searches try every start position and run
// loops over one byte through the general loop code, so that a test can
// hold the quick paths' answers against the general one's.
bool &fast_paths();

// For tests only: the steps the matcher took in the last search or match
// (instructions run, backtracks, bytes a back-reference compared), a
// measure of work that does not depend on the machine.
uint64_t &last_search_steps();

} // namespace regex::code
