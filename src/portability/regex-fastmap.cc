// The first-byte map: every translated byte that can begin a match, found by
// walking the program's empty transitions from its start with a heap
// worklist. Loop counts are ignored, which can only add bytes, never lose
// one.
#include "portability/regex-code.h"

#include <cstdlib>
#include <cstring>

namespace regex {

int regex_compile_fastmap(regex_program *compiled) {
  using namespace code;
  if (!compiled->fastmap)
    return 0;
  char *fastmap = compiled->fastmap;
  std::memset(fastmap, 0, 256);
  compiled->can_match_empty = 0;
  compiled->fastmap_valid = 1;
  if (compiled->used == 0)
    return 0;
  const unsigned char *program = compiled->program;
  uint64_t size = compiled->used;
  auto *seen = static_cast<unsigned char *>(std::calloc(size, 1));
  auto *work = static_cast<uint32_t *>(std::malloc(size * sizeof(uint32_t)));
  if (!seen || !work) {
    std::free(seen);
    std::free(work);
    compiled->fastmap_valid = 0;
    return -2;
  }
  size_t pending = 0;
  auto visit = [&](int64_t pc) {
    if (!seen[pc]) {
      seen[pc] = 1;
      work[pending++] = uint32_t(pc);
    }
  };
  visit(header_size);
  bool can_match_empty = false;
  while (pending > 0) {
    uint32_t pc = work[--pending];
    const unsigned char *p = program + pc;
    uint32_t next = pc + instruction_size(p);
    switch (p[0]) {
    case op_match:
      can_match_empty = true;
      break;
    case op_exact:
      fastmap[p[2]] = 1;
      break;
    case op_set:
      for (unsigned c = 0; c < 256; ++c)
        if (set_has(p + 1, uint8_t(c)))
          fastmap[c] = 1;
      break;
    case op_backref:
      // What a back-reference matches is known only while matching.
      std::memset(fastmap, 1, 256);
      can_match_empty = true;
      break;
    case op_line_start:
    case op_line_end:
    case op_open:
    case op_close:
    case op_loop_enter:
    case op_loop_leave:
      visit(next);
      break;
    case op_split:
      visit(next);
      visit(pc + read_i32(p + 1));
      break;
    case op_jump:
      visit(pc + read_i32(p + 1));
      break;
    case op_loop_head:
      if (read_u16(p + 5) > 0)
        visit(next);
      if (read_u16(p + 3) == 0)
        visit(pc + read_i32(p + 7));
      break;
    case op_loop_tail:
      visit(pc + read_i32(p + 3));
      visit(next);
      break;
    default:
      std::abort();
    }
  }
  std::free(seen);
  std::free(work);
  compiled->can_match_empty = can_match_empty;
  return 0;
}

} // namespace regex
