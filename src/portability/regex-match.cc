// The backtracking matcher and the search loop.
//
// The matcher runs the byte code depth first. Its failure stack, on the
// heap, holds the alternatives still to try and a trail of the register
// values to put back when backing up to them. It keeps going after a match
// to find the longest one from the start position; among matches of equal
// length the first found stays, so greedy loops and left alternatives win.
//
// A memo of the states already explored (instruction, position and the
// counters of the loops around it) cuts every second visit short: nothing
// new can come of it. That keeps nested and counted repetitions from
// exploding. Stack and memo together may take 64 MiB; beyond that the
// matcher reports running out of memory.
#include "portability/regex-code.h"

#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace regex::code {
namespace {

constexpr size_t memory_budget = size_t(64) << 20;

constexpr std::array<unsigned char, 256> identity_table = [] {
  std::array<unsigned char, 256> table{};
  for (unsigned c = 0; c < 256; ++c)
    table[c] = uint8_t(c);
  return table;
}();

// A heap array that grows by doubling and charges its bytes to a budget.
template <typename T> struct growable {
  T *data = nullptr;
  size_t size = 0, capacity = 0;

  ~growable() { std::free(data); }
  bool reserve(size_t need, size_t &charged) {
    if (need <= capacity)
      return true;
    size_t grown = capacity ? capacity : 64;
    while (grown < need)
      grown *= 2;
    size_t extra = (grown - capacity) * sizeof(T);
    if (charged + extra > memory_budget)
      return false;
    void *moved = std::realloc(data, grown * sizeof(T));
    if (!moved)
      return false;
    data = static_cast<T *>(moved);
    charged += extra;
    capacity = grown;
    return true;
  }
};

// The set of explored states. Keys live one after another in an arena,
// each behind its length; slots hold a key's hash and arena offset.
class state_memo {
public:
  // 1 when the key is new (and now recorded), 0 when seen, -2 when memory
  // ran out.
  int add(const int32_t *key, uint32_t length, size_t &charged) {
    uint32_t hash = 2166136261u;
    for (uint32_t i = 0; i < length; ++i)
      hash = (hash ^ uint32_t(key[i])) * 16777619u;
    if ((count_ + 1) * 2 > slots_.size && !grow(charged))
      return -2;
    size_t mask = slots_.size - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      uint64_t slot = slots_.data[i];
      if (slot == 0)
        break;
      if (uint32_t(slot >> 32) == hash) {
        const int32_t *stored = arena_.data + uint32_t(slot) - 1;
        if (uint32_t(stored[0]) == length &&
            std::memcmp(stored + 1, key, length * sizeof(int32_t)) == 0)
          return 0;
      }
    }
    if (!arena_.reserve(arena_.size + length + 1, charged))
      return -2;
    uint64_t offset = arena_.size + 1;
    arena_.data[arena_.size] = int32_t(length);
    std::memcpy(arena_.data + arena_.size + 1, key, length * sizeof(int32_t));
    arena_.size += length + 1;
    place(uint64_t(hash) << 32 | offset);
    ++count_;
    return 1;
  }

private:
  void place(uint64_t slot) {
    size_t mask = slots_.size - 1;
    size_t i = uint32_t(slot >> 32) & mask;
    while (slots_.data[i] != 0)
      i = (i + 1) & mask;
    slots_.data[i] = slot;
  }
  bool grow(size_t &charged) {
    size_t old_size = slots_.size;
    uint64_t *old = slots_.data;
    size_t size = old_size ? old_size * 2 : 256;
    if (charged + size * sizeof(uint64_t) > memory_budget)
      return false;
    auto *fresh = static_cast<uint64_t *>(std::calloc(size, sizeof(uint64_t)));
    if (!fresh)
      return false;
    charged += size * sizeof(uint64_t);
    slots_.data = fresh;
    slots_.size = slots_.capacity = size;
    for (size_t i = 0; i < old_size; ++i)
      if (old[i] != 0)
        place(old[i]);
    std::free(old);
    charged -= old_size * sizeof(uint64_t);
    return true;
  }

  growable<uint64_t> slots_;
  growable<int32_t> arena_;
  size_t count_ = 0;
};

// The marker at the bottom of the failure stack.
constexpr int32_t stack_bottom = INT32_MIN;

class matcher {
public:
  matcher(const regex_program *compiled, const unsigned char *text, int32_t end)
      : compiled_(compiled), program_(compiled->program), text_(text), end_(end),
        translate_(compiled->translate ? compiled->translate : identity_table.data()),
        groups_(uint32_t(compiled->subexpression_count)), loops_(loop_count_of(compiled)),
        back_references_(has_backrefs(compiled)) {}

  bool init();
  // The length of the longest match from `start`, -1 or -2.
  int32_t run(int32_t start);
  // Group g's start and end in the match run() reported.
  int32_t best_start(uint32_t g) const { return best_.data[2 * g]; }
  int32_t best_end(uint32_t g) const { return best_.data[2 * g + 1]; }

private:
  // Register layout: per group its pending start, start and end; per loop
  // its count, the start of its current iteration and the loop around it;
  // last the innermost loop being run.
  uint32_t pending_of(uint32_t g) const { return 3 * g; }
  uint32_t start_of(uint32_t g) const { return 3 * g + 1; }
  uint32_t end_of(uint32_t g) const { return 3 * g + 2; }
  uint32_t count_of(uint32_t loop) const { return 3 * (groups_ + 1) + 3 * loop; }
  uint32_t iteration_of(uint32_t loop) const { return count_of(loop) + 1; }
  uint32_t outer_of(uint32_t loop) const { return count_of(loop) + 2; }
  uint32_t innermost() const { return 3 * (groups_ + 1) + 3 * loops_; }

  bool push(int32_t a, int32_t b) {
    if (!stack_.reserve(stack_.size + 2, charged_))
      return false;
    stack_.data[stack_.size++] = a;
    stack_.data[stack_.size++] = b;
    return true;
  }
  bool set(uint32_t index, int32_t value) {
    if (registers_.data[index] == value)
      return true;
    if (!push(int32_t(index), registers_.data[index]))
      return false;
    registers_.data[index] = value;
    return true;
  }
  int32_t capped_count(int32_t loop) const {
    int32_t count = registers_.data[count_of(uint32_t(loop))];
    return count < caps_.data[loop] ? count : caps_.data[loop];
  }
  int visit(uint32_t pc, int32_t pos, int32_t head_loop);
  void unwind();

  const regex_program *compiled_;
  const unsigned char *program_;
  const unsigned char *text_;
  int32_t end_;
  const unsigned char *translate_;
  uint32_t groups_, loops_;
  bool back_references_;

  size_t charged_ = 0;
  growable<int32_t> registers_, caps_, best_, stack_, key_;
  state_memo memo_;
};

bool matcher::init() {
  size_t registers = innermost() + 1;
  if (!registers_.reserve(registers, charged_) || !caps_.reserve(loops_ + 1, charged_) ||
      !best_.reserve(2 * (groups_ + 1), charged_) ||
      !key_.reserve(3 + 2 * loops_ + 3 * groups_, charged_))
    return false;
  for (size_t i = 0; i < registers; ++i)
    registers_.data[i] = -1;
  return true;
}

// Records the state at a split or loop head: 1 when new, 0 when already
// explored, -2 when memory ran out. The key holds what decides the future
// from here: the loop counts (capped where more no longer matters) of every
// enclosing loop and whether its iteration has consumed anything yet (the
// position never moves back, so that is all its end will ask), and the group
// registers when a back-reference may read them. At a loop head its own
// iteration start is about to be replaced, so only its count counts.
int matcher::visit(uint32_t pc, int32_t pos, int32_t head_loop) {
  int32_t *key = key_.data;
  uint32_t length = 0;
  key[length++] = int32_t(pc);
  key[length++] = pos;
  int32_t loop = registers_.data[innermost()];
  if (head_loop >= 0) {
    key[length++] = capped_count(head_loop);
    loop = registers_.data[outer_of(uint32_t(head_loop))];
  }
  for (; loop >= 0; loop = registers_.data[outer_of(uint32_t(loop))]) {
    key[length++] = capped_count(loop);
    key[length++] = registers_.data[iteration_of(uint32_t(loop))] != pos;
  }
  if (back_references_)
    for (uint32_t g = 1; g <= groups_; ++g) {
      key[length++] = registers_.data[pending_of(g)];
      key[length++] = registers_.data[start_of(g)];
      key[length++] = registers_.data[end_of(g)];
    }
  return memo_.add(key, length, charged_);
}

// Backs out of everything, leaving the registers as init() set them.
void matcher::unwind() {
  while (stack_.size > 0) {
    int32_t b = stack_.data[--stack_.size];
    int32_t a = stack_.data[--stack_.size];
    if (a >= 0)
      registers_.data[a] = b;
  }
}

int32_t matcher::run(int32_t start) {
  int32_t best = -1;
  bool whole = false;
  bool at_line_start_ok = !compiled_->not_at_line_start;
  bool at_line_end_ok = !compiled_->not_at_line_end;
  bool newline_anchors = compiled_->newline_anchors;
  int32_t *regs = registers_.data;
  if (!push(stack_bottom, 0))
    return -2;
  uint32_t pc = header_size;
  int32_t pos = start;
  for (;;) {
    const unsigned char *p = program_ + pc;
    bool ok = true;
    switch (p[0]) {
    case op_match:
      if (pos > best) {
        best = pos;
        best_.data[0] = start;
        best_.data[1] = pos;
        for (uint32_t g = 1; g <= groups_; ++g) {
          best_.data[2 * g] = regs[start_of(g)];
          best_.data[2 * g + 1] = regs[end_of(g)];
        }
        // Nothing can be longer than a match that reaches the end.
        whole = pos == end_;
      }
      ok = false;
      break;
    case op_exact: {
      uint32_t n = p[1];
      ok = end_ - pos >= int32_t(n);
      for (uint32_t i = 0; ok && i < n; ++i)
        ok = translate_[text_[pos + i]] == p[2 + i];
      pos += int32_t(n);
      pc += exact_header_size + n;
      break;
    }
    case op_set:
      ok = pos < end_ && set_has(p + 1, translate_[text_[pos]]);
      ++pos;
      pc += set_size;
      break;
    case op_line_start:
      ok = (pos == 0 && at_line_start_ok) || (newline_anchors && pos > 0 && text_[pos - 1] == '\n');
      pc += anchor_size;
      break;
    case op_line_end:
      ok = (pos == end_ && at_line_end_ok) || (newline_anchors && pos < end_ && text_[pos] == '\n');
      pc += anchor_size;
      break;
    case op_open:
      ok = set(pending_of(read_u16(p + 1)), pos);
      pc += group_op_size;
      if (!ok)
        return -2;
      break;
    case op_close: {
      uint16_t g = read_u16(p + 1);
      if (!set(start_of(g), regs[pending_of(g)]) || !set(end_of(g), pos))
        return -2;
      pc += group_op_size;
      break;
    }
    case op_backref: {
      uint16_t g = read_u16(p + 1);
      int32_t from = regs[start_of(g)], length = regs[end_of(g)] - from;
      ok = from >= 0 && end_ - pos >= length;
      for (int32_t i = 0; ok && i < length; ++i)
        ok = translate_[text_[from + i]] == translate_[text_[pos + i]];
      pos += length;
      pc += group_op_size;
      break;
    }
    case op_split: {
      int seen = visit(pc, pos, -1);
      if (seen < 0 || (seen > 0 && !push(-1 - int32_t(pc + read_i32(p + 1)), pos)))
        return -2;
      ok = seen > 0;
      pc += jump_size;
      break;
    }
    case op_jump:
      pc += read_i32(p + 1);
      break;
    case op_loop_enter: {
      uint16_t loop = read_u16(p + 1), min = read_u16(p + 3), max = read_u16(p + 5);
      caps_.data[loop] = max == unbounded ? (min > 1 ? min : 1) : max;
      if (!set(count_of(loop), 0) || !set(outer_of(loop), regs[innermost()]) ||
          !set(innermost(), loop))
        return -2;
      pc += loop_enter_size;
      break;
    }
    case op_loop_head: {
      uint16_t loop = read_u16(p + 1), min = read_u16(p + 3), max = read_u16(p + 5);
      int seen = visit(pc, pos, loop);
      if (seen < 0)
        return -2;
      if (seen == 0) {
        ok = false;
        break;
      }
      int32_t count = regs[count_of(loop)];
      if (max == unbounded || count < max) {
        // Greedy: one more iteration first, leaving the loop later.
        if (count >= min && !push(-1 - int32_t(pc + read_i32(p + 7)), pos))
          return -2;
        if (!set(iteration_of(loop), pos))
          return -2;
        pc += loop_head_size;
      } else {
        pc += read_i32(p + 7);
      }
      break;
    }
    case op_loop_tail: {
      uint16_t loop = read_u16(p + 1);
      int32_t to_head = read_i32(p + 3);
      uint16_t min = read_u16(p + to_head + 3);
      int32_t count = regs[count_of(loop)];
      if (pos == regs[iteration_of(loop)]) {
        // An empty iteration is allowed only as the loop's one iteration
        // or while the minimum is not reached, and ends the loop then.
        ok = count < min || count == 0;
        if (ok && !set(count_of(loop), count + 1))
          return -2;
        pc += count + 1 >= min ? int32_t(loop_tail_size) : to_head;
      } else {
        if (!set(count_of(loop), count + 1))
          return -2;
        pc += to_head;
      }
      break;
    }
    case op_loop_leave: {
      uint16_t loop = read_u16(p + 1);
      if (!set(innermost(), regs[outer_of(loop)]))
        return -2;
      pc += loop_leave_size;
      break;
    }
    default:
      std::abort();
    }
    if (ok)
      continue;
    if (whole) {
      unwind();
      return best - start;
    }
    // Back up to the latest alternative, restoring registers on the way.
    for (;;) {
      int32_t b = stack_.data[--stack_.size];
      int32_t a = stack_.data[--stack_.size];
      if (a == stack_bottom)
        return best < 0 ? -1 : best - start;
      if (a >= 0) {
        regs[a] = b;
      } else {
        pc = uint32_t(-1 - a);
        pos = b;
        break;
      }
    }
  }
}

// The subject as one run of bytes: one part as it is, two joined on the
// heap (null when that fails).
struct joined_subject {
  const unsigned char *text = nullptr;
  unsigned char *owned = nullptr;
  ~joined_subject() { std::free(owned); }

  bool join(const char *string1, int size1, const char *string2, int size2) {
    if (size1 > 0 && size2 > 0) {
      owned = static_cast<unsigned char *>(std::malloc(size_t(size1) + size_t(size2)));
      if (!owned)
        return false;
      std::memcpy(owned, string1, size_t(size1));
      std::memcpy(owned + size1, string2, size_t(size2));
      text = owned;
    } else {
      text = reinterpret_cast<const unsigned char *>(size1 > 0 ? string1 : string2);
    }
    return true;
  }
};

// Copies the match into the caller's registers as their mode says.
int fill_registers(regex_program *compiled, regex_registers *registers, const matcher &m) {
  if (!registers || compiled->no_subexpression_report)
    return 0;
  uint32_t need = uint32_t(compiled->subexpression_count) + 1;
  if (compiled->register_mode == regex_registers_unallocated) {
    registers->starts = static_cast<regoff_t *>(std::malloc(need * sizeof(regoff_t)));
    registers->ends = static_cast<regoff_t *>(std::malloc(need * sizeof(regoff_t)));
    if (!registers->starts || !registers->ends) {
      std::free(registers->starts);
      std::free(registers->ends);
      registers->starts = registers->ends = nullptr;
      registers->count = 0;
      return -2;
    }
    registers->count = need;
    compiled->register_mode = regex_registers_reallocate;
  } else if (compiled->register_mode == regex_registers_reallocate && registers->count < need) {
    void *starts = std::realloc(registers->starts, need * sizeof(regoff_t));
    if (!starts)
      return -2;
    registers->starts = static_cast<regoff_t *>(starts);
    void *ends = std::realloc(registers->ends, need * sizeof(regoff_t));
    if (!ends)
      return -2;
    registers->ends = static_cast<regoff_t *>(ends);
    registers->count = need;
  }
  for (uint32_t g = 0; g < registers->count; ++g) {
    registers->starts[g] = g < need ? m.best_start(g) : -1;
    registers->ends[g] = g < need ? m.best_end(g) : -1;
  }
  return 0;
}

int64_t clamp(int64_t value, int64_t low, int64_t high) {
  return value < low ? low : value > high ? high : value;
}

} // namespace
} // namespace regex::code

namespace regex {

using namespace code;

int regex_search_two(regex_program *compiled, const char *string1, int size1, const char *string2,
                     int size2, int start, int range, regex_registers *registers, int stop) {
  int64_t total = int64_t(size1 < 0 ? 0 : size1) + (size2 < 0 ? 0 : size2);
  if (start < 0 || start > total || total > INT32_MAX)
    return -1;
  int64_t last = clamp(int64_t(start) + range, 0, total);
  if (compiled->used == 0)
    return -1;
  // A pattern that must start at the beginning is tried there only.
  unsigned char first = compiled->program[header_size];
  if (first == op_line_start && !compiled->newline_anchors && last > start) {
    if (start > 0)
      return -1;
    last = 0;
  }
  if (compiled->fastmap && !compiled->fastmap_valid && regex_compile_fastmap(compiled) == -2)
    return -2;
  joined_subject subject;
  if (!subject.join(string1, size1, string2, size2))
    return -2;
  int32_t end = int32_t(clamp(stop, 0, total));
  matcher m(compiled, subject.text, end);
  if (!m.init())
    return -2;
  const char *fastmap =
      compiled->fastmap && !compiled->can_match_empty ? compiled->fastmap : nullptr;
  const unsigned char *translate =
      compiled->translate ? compiled->translate : identity_table.data();
  int step = last >= start ? 1 : -1;
  for (int64_t pos = start;; pos += step) {
    // Without a possible empty match, a start needs a first byte the
    // pattern can begin with.
    bool skip = fastmap && (pos >= end || !fastmap[translate[subject.text[pos]]]);
    if (!skip) {
      int32_t length = m.run(int32_t(pos));
      if (length == -2)
        return -2;
      if (length >= 0)
        return fill_registers(compiled, registers, m) == -2 ? -2 : int(pos);
    }
    if (pos == last)
      return -1;
  }
}

int regex_search(regex_program *compiled, const char *string, int size, int start, int range,
                 regex_registers *registers) {
  return regex_search_two(compiled, nullptr, 0, string, size, start, range, registers, size);
}

int regex_match_two(regex_program *compiled, const char *string1, int size1, const char *string2,
                    int size2, int position, regex_registers *registers, int stop) {
  int64_t total = int64_t(size1 < 0 ? 0 : size1) + (size2 < 0 ? 0 : size2);
  if (position < 0 || position > total || total > INT32_MAX || compiled->used == 0)
    return -1;
  joined_subject subject;
  if (!subject.join(string1, size1, string2, size2))
    return -2;
  matcher m(compiled, subject.text, int32_t(clamp(stop, 0, total)));
  if (!m.init())
    return -2;
  int32_t length = m.run(position);
  if (length >= 0 && fill_registers(compiled, registers, m) == -2)
    return -2;
  return length;
}

int regex_match(regex_program *compiled, const char *string, int size, int position,
                regex_registers *registers) {
  return regex_match_two(compiled, nullptr, 0, string, size, position, registers, size);
}

} // namespace regex
