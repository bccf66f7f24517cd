// The pattern compiler: one pass over the pattern that writes byte code as
// it goes. Open groups live on a heap stack, and a repetition puts a
// counted loop around the code of the piece before it, so neither deep
// nesting nor large interval bounds grow anything but the heap and the
// program (whose size is capped).
#include "portability/regex-code.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace regex::code {
namespace {

// Ties a class name, as it stands between "[:" and ":]", to the ctype test that decides
// membership; bracket_element searches the table in order.
struct class_name {
  std::string_view name;
  int (*member)(int);
};

// Membership follows the current locale, as the character classes of
// bracket lists always have.
const class_name class_names[] = {
    {"alnum", isalnum}, {"alpha", isalpha}, {"blank", isblank}, {"cntrl", iscntrl},
    {"digit", isdigit}, {"graph", isgraph}, {"lower", islower}, {"print", isprint},
    {"punct", ispunct}, {"space", isspace}, {"upper", isupper}, {"xdigit", isxdigit},
};

// A set of byte values laid out exactly like the operand of op_set, so emit_set can copy it as it
// is. Byte 65 lives in bits[8], bit 1 (65 >> 3 is 8, 65 & 7 is 1).
struct byte_set {
  unsigned char bits[32] = {};
  void add(unsigned c) { bits[c >> 3] |= uint8_t(1u << (c & 7)); }
  bool has(unsigned c) const { return set_has(bits, uint8_t(c)); }
};

// One open group, or the whole pattern at the bottom of the stack.
struct frame {
  // 0 in the bottom frame, which stands for the whole pattern.
  uint32_t group;
  uint64_t sequence_start; // where the current alternative's code begins
  // Program offset of the newest exit jump, or -1 for none. Each jump's operand holds the offset
  // of the one before it until patch_jumps overwrites it.
  int64_t pending_jumps;   // the alternatives' exit jumps, linked through their operands
  uint64_t group_start;    // the group's op_open
};

// Holds the state of one compilation and is meant to run once, since the position and the counters
// are not reset. It owns the frame stack and the closed-group table; the program buffer belongs to
// the regex_program. Its bool methods return false once an error is recorded, except the pure
// tests and merge_repetition, where false is merely an answer.
class compiler {
public:
  compiler(const char *pattern, size_t length, uint64_t syntax, regex_program *out)
      : pattern_(reinterpret_cast<const unsigned char *>(pattern)), length_(length),
        syntax_(syntax), out_(out) {}
  ~compiler() {
    std::free(frames_);
    std::free(closed_);
  }

  int run();

private:
  bool has(uint64_t bit) const { return (syntax_ & bit) != 0; }
  unsigned char translated(unsigned char c) const {
    return out_->translate ? out_->translate[c] : c;
  }

  // Keeps the first error recorded, and returns false so that a caller can report and leave in one
  // statement.
  bool fail(int code) {
    if (error_ == REG_NOERROR)
      error_ = code;
    return false;
  }
  bool reserve(uint64_t extra);
  unsigned char *emit(uint32_t size);
  unsigned char *insert(uint64_t at, uint32_t size);
  unsigned char *emit_piece(uint32_t size);
  bool push_frame(const frame &f);

  bool literal(unsigned char c);
  bool emit_set(const byte_set &set);
  bool dot();
  bool bracket();
  bool bracket_element(byte_set &set, bool range_end, int &single);
  bool open_group();
  bool close_group();
  bool alternation();
  bool repetition(int min, int max, unsigned char as_literal);
  bool merge_repetition(uint64_t start, int min, int max);
  bool interval(unsigned char as_literal);
  bool anchor(opcode op);
  bool back_reference(unsigned n);
  bool dollar_is_anchor() const;
  bool finish();

  const unsigned char *pattern_;
  size_t length_;
  size_t pos_ = 0;
  uint64_t syntax_;
  regex_program *out_;
  int error_ = REG_NOERROR;

  frame *frames_ = nullptr;
  size_t frame_count_ = 0, frame_capacity_ = 0;
  unsigned char *closed_ = nullptr; // closed_[n]: group n has been closed
  size_t closed_capacity_ = 0;
  uint32_t groups_ = 0;
  // Numbers the loops as they are created; finish stores the total in the header.
  uint32_t loops_ = 0;
  bool back_references_ = false;
  // An offset rather than a pointer, because the program may move when it grows.
  int64_t piece_start_ = -1; // the code of the last piece, -1 when none
  // True until the current alternative gets its first piece or anchor; it decides whether a
  // context-dependent "^" is an anchor.
  bool at_sequence_start_ = true;
};

// Makes room for `extra` more bytes without changing `used`. The buffer may move, so pointers into
// the program must be taken again afterwards. With 30 bytes used and 32 allocated, a request for
// 10 doubles the buffer to 64.
bool compiler::reserve(uint64_t extra) {
  uint64_t need = out_->used + extra;
  if (need > max_program_size)
    return fail(REG_ESIZE);
  if (need <= out_->allocated)
    return true;
  uint64_t size = out_->allocated ? out_->allocated : initial_program_size;
  while (size < need)
    size *= 2;
  // The cap cannot fall below `need`, which was checked against the same limit above.
  if (size > max_program_size)
    size = max_program_size;
  // When realloc fails the old buffer stays valid and still belongs to `out_`.
  void *grown = std::realloc(out_->program, size);
  if (!grown)
    return fail(REG_ESPACE);
  out_->program = static_cast<unsigned char *>(grown);
  out_->allocated = size;
  return true;
}

// Appends `size` bytes and returns where they start. Their contents are not set, so the caller
// must fill them in, and the pointer holds only until the program next grows.
unsigned char *compiler::emit(uint32_t size) {
  if (!reserve(size))
    return nullptr;
  unsigned char *at = out_->program + out_->used;
  out_->used += size;
  return at;
}

// Opens a gap at `at` by shifting the rest of the program up. Relative offsets inside the shifted
// block stay right, but offsets saved elsewhere are not adjusted. Callers therefore insert at the
// start of the current piece or alternative, which leaves the frames' saved offsets and pending
// jumps in front of the gap.
unsigned char *compiler::insert(uint64_t at, uint32_t size) {
  if (!reserve(size))
    return nullptr;
  std::memmove(out_->program + at + size, out_->program + at, out_->used - at);
  out_->used += size;
  return out_->program + at;
}

// A new piece: what a following repetition operator repeats.
unsigned char *compiler::emit_piece(uint32_t size) {
  at_sequence_start_ = false;
  piece_start_ = int64_t(out_->used);
  return emit(size);
}

// Growing may move the stack, so a reference to a frame does not survive a push.
bool compiler::push_frame(const frame &f) {
  if (frame_count_ == frame_capacity_) {
    size_t capacity = frame_capacity_ ? frame_capacity_ * 2 : 16;
    void *grown = std::realloc(frames_, capacity * sizeof(frame));
    if (!grown)
      return fail(REG_ESPACE);
    frames_ = static_cast<frame *>(grown);
    frame_capacity_ = capacity;
  }
  frames_[frame_count_++] = f;
  return true;
}

// Appends one translated byte, either to the op_exact that ends the program or as a new piece.
// "ab" thus becomes one instruction with a count of 2, which repetition has to split again when an
// operator follows.
bool compiler::literal(unsigned char c) {
  c = translated(c);
  at_sequence_start_ = false;
  // Runs of literals share one instruction while nothing comes between.
  if (piece_start_ >= 0) {
    unsigned char *last = out_->program + piece_start_;
    // The count is a single byte, so the 256th literal of a run starts a new instruction. The run
    // must also end exactly where the program ends, or the new byte would not be part of it.
    if (last[0] == op_exact && last[1] < 255 &&
        uint64_t(piece_start_) + exact_header_size + last[1] == out_->used) {
      if (!reserve(1))
        return false;
      // reserve may have moved the program.
      last = out_->program + piece_start_;
      ++last[1];
      out_->program[out_->used++] = c;
      return true;
    }
  }
  unsigned char *at = emit_piece(exact_header_size + 1);
  if (!at)
    return false;
  at[0] = op_exact;
  at[1] = 1;
  at[2] = c;
  return true;
}

bool compiler::emit_set(const byte_set &set) {
  unsigned char *at = emit_piece(set_size);
  if (!at)
    return false;
  at[0] = op_set;
  std::memcpy(at + 1, set.bits, 32);
  return true;
}

bool compiler::dot() {
  byte_set set;
  for (unsigned c = 0; c < 256; ++c)
    if ((c != '\n' || has(syntax_dot_newline)) && (c != 0 || !has(syntax_dot_not_null)))
      set.add(c);
  return emit_set(set);
}

// One element of a bracket list at pos_ (a byte, an escaped byte, a
// collating element or, unless it ends a range, a character class). A
// single byte comes back in `single`, -1 for a class.
bool compiler::bracket_element(byte_set &set, bool range_end, int &single) {
  if (pos_ >= length_)
    return fail(REG_EBRACK);
  unsigned char c = pattern_[pos_++];
  single = c;
  // A "[" that does not open a class or collating element is listed as an ordinary byte.
  if (c == '[' && pos_ < length_) {
    unsigned char kind = pattern_[pos_];
    if ((kind == ':' && has(syntax_char_classes)) || kind == '.' || kind == '=') {
      size_t name_start = pos_ + 1, end = name_start;
      while (end + 1 < length_ && !(pattern_[end] == kind && pattern_[end + 1] == ']'))
        ++end;
      // The scan ran out of pattern before finding the closing pair, as in "[[:alpha".
      if (end + 1 >= length_)
        return fail(REG_EBRACK);
      std::string_view name(reinterpret_cast<const char *>(pattern_) + name_start,
                            end - name_start);
      pos_ = end + 2;
      if (kind != ':') {
        // Only single bytes collate in this engine.
        if (name.size() != 1)
          return fail(REG_ECOLLATE);
        single = static_cast<unsigned char>(name[0]);
        return true;
      }
      // A class has no single value that could end a range, so "[a-[:digit:]]" is an error.
      if (range_end)
        return fail(REG_ERANGE);
      for (const class_name &cls : class_names)
        if (cls.name == name) {
          // The members go in untranslated; bracket translates the finished list.
          for (unsigned b = 0; b < 256; ++b)
            if (cls.member(int(b)))
              set.add(b);
          single = -1;
          return true;
        }
      return fail(REG_ECTYPE);
    }
  }
  if (c == '\\' && has(syntax_backslash_escape_in_lists)) {
    if (pos_ >= length_)
      return fail(REG_EBRACK);
    // The escaped byte is consumed here, so an escaped "]" is listed and does not close the list.
    single = pattern_[pos_++];
  }
  return true;
}

// Compiles a bracket list, with pos_ just after its "[". The bytes are gathered as written, then
// translated, then complemented if the list is negated.
bool compiler::bracket() {
  bool negated = pos_ < length_ && pattern_[pos_] == '^';
  if (negated)
    ++pos_;
  byte_set listed;
  // A "]" in first place is a member, so "[]a]" lists "]" and "a".
  for (bool first = true;; first = false) {
    if (pos_ >= length_)
      return fail(REG_EBRACK);
    if (pattern_[pos_] == ']' && !first) {
      ++pos_;
      break;
    }
    int start;
    if (!bracket_element(listed, false, start))
      return false;
    // A class cannot start a range, so a "-" after it is read as the next element.
    if (start < 0)
      continue;
    // A "-" before the closing "]" is itself listed.
    if (pos_ + 1 < length_ && pattern_[pos_] == '-' && pattern_[pos_ + 1] != ']') {
      ++pos_;
      int end;
      if (!bracket_element(listed, true, end))
        return false;
      // Without this syntax bit a reversed range such as "[z-a]" adds nothing, because the loop
      // below does not run.
      if (end < start && has(syntax_invalid_range_end_error))
        return fail(REG_ERANGE);
      // The counter is an int because `end` can be 255, where a byte-sized counter would wrap and
      // never stop.
      for (int c = start; c <= end; ++c)
        listed.add(unsigned(c));
    } else {
      listed.add(unsigned(start));
    }
  }
  // The subject's bytes are translated before they are looked up.
  byte_set set;
  for (unsigned c = 0; c < 256; ++c)
    if (listed.has(c))
      set.add(translated(uint8_t(c)));
  // The complement has to come after translation. With a table that maps "A" to "a", "[^A]" must
  // exclude "a"; complementing first would leave "a" in the set by way of its own entry.
  if (negated) {
    byte_set complement;
    for (unsigned c = 0; c < 256; ++c)
      if (!set.has(c) && (c != '\n' || !has(syntax_hat_lists_not_newline)))
        complement.add(c);
    set = complement;
  }
  return emit_set(set);
}

// Groups are numbered from 1 in the order they open. The number fits its u16 operand because each
// group takes at least 3 bytes of a program of at most 65536.
bool compiler::open_group() {
  uint32_t group = ++groups_;
  uint64_t start = out_->used;
  unsigned char *at = emit(group_op_size);
  if (!at)
    return false;
  at[0] = op_open;
  write_u16(at + 1, uint16_t(group));
  piece_start_ = -1;
  at_sequence_start_ = true;
  // The first alternative starts after op_open, while the saved start includes op_open so that a
  // repetition can wrap the whole group.
  return push_frame({group, out_->used, -1, start});
}

// Points every pending exit jump of the frame at `target`.
void patch_jumps(unsigned char *program, int64_t jump, uint64_t target) {
  while (jump >= 0) {
    // The link must be read before the next write replaces it with the real offset.
    int32_t next = read_i32(program + jump + 1);
    write_i32(program + jump + 1, int32_t(int64_t(target) - jump));
    jump = next;
  }
}

bool compiler::close_group() {
  // Just the bottom frame is left, so this parenthesis closes nothing.
  if (frame_count_ == 1) {
    if (has(syntax_unmatched_close_paren_ordinary))
      return literal(')');
    return fail(REG_ERPAREN);
  }
  frame f = frames_[--frame_count_];
  // The exits lead to op_close, not past it, so whichever alternative matched, the end of the
  // group is recorded.
  patch_jumps(out_->program, f.pending_jumps, out_->used);
  unsigned char *at = emit(group_op_size);
  if (!at)
    return false;
  at[0] = op_close;
  write_u16(at + 1, uint16_t(f.group));
  if (f.group >= closed_capacity_) {
    size_t capacity = closed_capacity_ ? closed_capacity_ : 16;
    while (capacity <= f.group)
      capacity *= 2;
    void *grown = std::realloc(closed_, capacity);
    if (!grown)
      return fail(REG_ESPACE);
    closed_ = static_cast<unsigned char *>(grown);
    // realloc leaves the added bytes unset, and back_reference reads them as flags.
    std::memset(closed_ + closed_capacity_, 0, capacity - closed_capacity_);
    closed_capacity_ = capacity;
  }
  closed_[f.group] = 1;
  // The whole group, from its op_open on, is now what a following operator repeats.
  piece_start_ = int64_t(f.group_start);
  at_sequence_start_ = false;
  return true;
}

// The alternative so far gets a split in front of it and a jump to the
// group's end after it.
bool compiler::alternation() {
  frame &f = frames_[frame_count_ - 1];
  uint64_t split = f.sequence_start;
  // An earlier alternative's split already points at this offset, so after the insertion it lands
  // on the new split and the alternatives are tried in order.
  if (!insert(split, jump_size))
    return false;
  uint64_t jump = out_->used;
  unsigned char *at = emit(jump_size);
  if (!at)
    return false;
  at[0] = op_jump;
  write_i32(at + 1, int32_t(f.pending_jumps));
  f.pending_jumps = int64_t(jump);
  out_->program[split] = op_split;
  // For "a|b" the split goes in at 4, "a" moves to 9 and the jump sits at 12, so the next
  // alternative starts at 17 and the split's offset is 13. finish later points the jump at
  // op_match, at 20.
  write_i32(out_->program + split + 1, int32_t(out_->used - split));
  f.sequence_start = out_->used;
  piece_start_ = -1;
  at_sequence_start_ = true;
  return true;
}

// "*", "+" or "?" (or an interval from 0 or 1 up to at least 1) applied
// to a loop that is itself "*" or "+" over code without groups matches what
// one loop matches: the inner loop takes minimum 0 unless both are "+".
// Without that, a run of stars nests loops whose states the matcher tells
// apart by every count, in numbers that grow with the nesting.
bool compiler::merge_repetition(uint64_t start, int min, int max) {
  // Returns true if the piece at `start` was changed in place, and false if the caller must build
  // a new loop; false records no error.
  unsigned char *enter = out_->program + start;
  if (enter[0] != op_loop_enter || min > 1 || max == 0)
    return false;
  unsigned char *head = enter + loop_enter_size;
  uint16_t inner_min = read_u16(enter + 3);
  int32_t to_leave = read_i32(head + 7);
  // The inner loop's op_loop_leave must be the last instruction of the program, which shows that
  // the piece is this one loop and nothing more.
  if (inner_min > 1 || read_u16(enter + 5) != unbounded ||
      start + loop_enter_size + uint64_t(to_leave) + loop_leave_size != out_->used)
    return false;
  const unsigned char *tail = head + to_leave - loop_tail_size;
  // A group inside rules out merging. The walk goes by instruction size, since operand bytes can
  // look like opcodes.
  for (const unsigned char *p = head + loop_head_size; p < tail; p += instruction_size(p))
    if (p[0] == op_open)
      return false;
  // "a++" keeps minimum 1, while "a+*" and "a+?" get 0. The minimum is stored in both
  // op_loop_enter and op_loop_head, so the two must change together.
  uint16_t merged = uint16_t(inner_min == 1 && min == 1);
  write_u16(enter + 3, merged);
  write_u16(head + 3, merged);
  at_sequence_start_ = false;
  return true;
}

// Wraps the last piece in a counted loop; a negative `max` means no upper limit. `as_literal` is
// the byte to emit when the syntax treats an operator with nothing before it as ordinary text.
bool compiler::repetition(int min, int max, unsigned char as_literal) {
  if (piece_start_ < 0) {
    if (has(syntax_context_invalid_ops))
      return fail(REG_BADRPT);
    if (!has(syntax_context_independent_ops))
      return literal(as_literal);
    return true; // repeating nothing matches nothing more
  }
  uint64_t start = uint64_t(piece_start_);
  if (merge_repetition(start, min, max))
    return true;
  // Only the last byte of a run of literals is repeated.
  if (out_->program[start] == op_exact && out_->program[start + 1] > 1) {
    // In "ab*" the run at 4 holds two bytes. Two header bytes go in at 7, the run's count drops to
    // 1, and "b" becomes an instruction of its own at 7, which is then the loop's body.
    uint64_t last = out_->used - 1;
    if (!insert(last, exact_header_size))
      return false;
    --out_->program[start + 1];
    out_->program[last] = op_exact;
    out_->program[last + 1] = 1;
    start = last;
  }
  uint16_t loop = uint16_t(loops_++);
  uint16_t upper = max < 0 ? unbounded : uint16_t(max);
  // op_loop_enter and op_loop_head go in as one block, so the body moves once.
  unsigned char *at = insert(start, loop_enter_size + loop_head_size);
  if (!at)
    return false;
  uint64_t head = start + loop_enter_size;
  at[0] = op_loop_enter;
  write_u16(at + 1, loop);
  write_u16(at + 3, uint16_t(min));
  write_u16(at + 5, upper);
  at += loop_enter_size;
  at[0] = op_loop_head;
  write_u16(at + 1, loop);
  write_u16(at + 3, uint16_t(min));
  write_u16(at + 5, upper);
  uint64_t tail = out_->used;
  // This can move the program, so `at` is taken afresh and the head is reached through
  // out_->program below.
  if (!(at = emit(loop_tail_size + loop_leave_size)))
    return false;
  at[0] = op_loop_tail;
  write_u16(at + 1, loop);
  write_i32(at + 3, int32_t(int64_t(head) - int64_t(tail)));
  at += loop_tail_size;
  at[0] = op_loop_leave;
  write_u16(at + 1, loop);
  // Continuing "ab*": the head is at 14, the tail at 28 and op_loop_leave at 35, so the head's
  // offset is 21 and the tail's is -14.
  write_i32(out_->program + head + 7, int32_t(tail + loop_tail_size - head));
  // The piece is now the whole loop, so another operator merges with it or wraps it.
  piece_start_ = int64_t(start);
  at_sequence_start_ = false;
  return true;
}

// An interval; pos_ is just after its opening brace.
bool compiler::interval(unsigned char as_literal) {
  // Only the brace is emitted; pos_ stays put, so the digits after it are read as ordinary pattern
  // text.
  if (piece_start_ < 0 && !has(syntax_context_invalid_ops) && !has(syntax_context_independent_ops))
    return literal(as_literal);
  // Leaves -1 when there are no digits. Once the value passes the limit it stops growing, so a
  // long run of digits cannot overflow and is still refused below.
  auto number = [&](int &value) {
    value = -1;
    while (pos_ < length_ && pattern_[pos_] >= '0' && pattern_[pos_] <= '9') {
      int digit = pattern_[pos_++] - '0';
      value = value < 0 ? digit : value > regex_max_repetitions ? value : value * 10 + digit;
    }
  };
  int min, max;
  number(min);
  bool comma = pos_ < length_ && pattern_[pos_] == ',';
  if (comma) {
    ++pos_;
    number(max);
  } else {
    // "{3}" means 3 to 3, whereas "{3,}" leaves `max` at -1, which is unbounded.
    max = min;
  }
  bool plain = has(syntax_plain_braces);
  // A pattern that ends inside the interval gets a different error from a wrong byte. A lone final
  // backslash counts as ending, which also keeps the read of pos_ + 1 below within the pattern.
  if (pos_ >= length_ || (!plain && pos_ + 1 >= length_ && pattern_[pos_] == '\\'))
    return fail(REG_EBRACE);
  if (plain ? pattern_[pos_] != '}' : pattern_[pos_] != '\\' || pattern_[pos_ + 1] != '}')
    return fail(REG_BADBR);
  pos_ += plain ? 1 : 2;
  // A missing minimum needs a comma: "{,5}" means 0 to 5, but "{}" is an error.
  if (min < 0) {
    if (!comma)
      return fail(REG_BADBR);
    min = 0;
  }
  // The order check is skipped for an unbounded `max`, whose -1 would otherwise look smaller than
  // `min`.
  if (min > regex_max_repetitions || max > regex_max_repetitions || (max >= 0 && max < min))
    return fail(REG_BADBR);
  return repetition(min, max, as_literal);
}

bool compiler::anchor(opcode op) {
  unsigned char *at = emit(anchor_size);
  if (!at)
    return false;
  at[0] = op;
  // "^" and "$" are not pieces: nothing may repeat them.
  piece_start_ = -1;
  // With context-dependent anchors, the second "^" of "^^" is therefore a literal.
  at_sequence_start_ = false;
  return true;
}

bool compiler::back_reference(unsigned n) {
  // The group must already be closed, so "(a\1)" is refused. The capacity test comes before the
  // lookup because the table grows only as groups close, and is null until the first one does.
  if (n > groups_ || n >= closed_capacity_ || !closed_[n])
    return fail(REG_ESUBREG);
  unsigned char *at = emit_piece(group_op_size);
  if (!at)
    return false;
  at[0] = op_backref;
  write_u16(at + 1, uint16_t(n));
  back_references_ = true;
  return true;
}

// Whether a "$" just read ends an alternative: the pattern's end, a closing
// group or an alternation follows.
bool compiler::dollar_is_anchor() const {
  if (pos_ >= length_)
    return true;
  unsigned char next = pattern_[pos_];
  // A bar ends an alternative only where the syntax has alternation at all.
  bool bar = !has(syntax_limited_ops);
  if (has(syntax_plain_parens) && next == ')')
    return true;
  if (has(syntax_plain_bar) && bar && next == '|')
    return true;
  if (has(syntax_newline_alternates) && next == '\n')
    return true;
  // What remains are the two-byte operators, which need a backslash and a byte after it.
  if (next != '\\' || pos_ + 1 >= length_)
    return false;
  unsigned char escaped = pattern_[pos_ + 1];
  return (!has(syntax_plain_parens) && escaped == ')') ||
         (!has(syntax_plain_bar) && bar && escaped == '|');
}

bool compiler::finish() {
  // Frames above the bottom one are groups that were never closed.
  if (frame_count_ > 1)
    return fail(REG_EPAREN);
  patch_jumps(out_->program, frames_[0].pending_jumps, out_->used);
  unsigned char *at = emit(1);
  if (!at)
    return false;
  at[0] = op_match;
  // emit left the header unset at the start of run, because these totals are known only now.
  write_u16(out_->program, uint16_t(loops_));
  out_->program[2] = back_references_;
  out_->program[3] = 0;
  out_->subexpression_count = groups_;
  return true;
}

// Reads the pattern once, handing each operator to its method; the syntax word decides whether a
// byte or its escaped form is the operator. Returns REG_NOERROR or the first error.
int compiler::run() {
  // Resets the length but not the allocation, so a buffer from an earlier compilation is used
  // again.
  out_->used = 0;
  out_->syntax = syntax_;
  out_->fastmap_valid = 0;
  out_->can_match_empty = 0;
  // The bottom frame's first alternative starts just after the header, at offset 4.
  if (!emit(header_size) || !push_frame({0, header_size, -1, 0}))
    return error_;
  bool limited = has(syntax_limited_ops);
  bool ok = true;
  while (ok && pos_ < length_) {
    unsigned char c = pattern_[pos_++];
    switch (c) {
    case '^':
      ok = has(syntax_context_independent_anchors) || at_sequence_start_ ? anchor(op_line_start)
                                                                         : literal(c);
      break;
    case '$':
      ok = has(syntax_context_independent_anchors) || dollar_is_anchor() ? anchor(op_line_end)
                                                                         : literal(c);
      break;
    case '*':
      ok = repetition(0, -1, c);
      break;
    case '+':
    case '?':
      ok = limited || has(syntax_backslash_plus_question)
               ? literal(c)
               : repetition(c == '+', c == '+' ? -1 : 1, c);
      break;
    case '.':
      ok = dot();
      break;
    case '[':
      ok = bracket();
      break;
    case '(':
      ok = has(syntax_plain_parens) ? open_group() : literal(c);
      break;
    case ')':
      ok = has(syntax_plain_parens) ? close_group() : literal(c);
      break;
    case '|':
      ok = has(syntax_plain_bar) && !limited ? alternation() : literal(c);
      break;
    case '\n':
      ok = has(syntax_newline_alternates) ? alternation() : literal(c);
      break;
    case '{':
      ok = has(syntax_intervals) && has(syntax_plain_braces) ? interval(c) : literal(c);
      break;
    case '\\': {
      if (pos_ >= length_) {
        ok = fail(REG_EESCAPE);
        break;
      }
      unsigned char e = pattern_[pos_++];
      // An escape is an operator only where the plain byte is not. With plain parentheses, "\("
      // falls through to the literal at the end of the chain.
      if (e == '(' && !has(syntax_plain_parens))
        ok = open_group();
      else if (e == ')' && !has(syntax_plain_parens))
        ok = close_group();
      else if (e == '|' && !has(syntax_plain_bar) && !limited)
        ok = alternation();
      else if (e == '{' && has(syntax_intervals) && !has(syntax_plain_braces))
        ok = interval(e);
      else if ((e == '+' || e == '?') && has(syntax_backslash_plus_question) && !limited)
        ok = repetition(e == '+', e == '+' ? -1 : 1, e);
      else if (e >= '1' && e <= '9' && !has(syntax_no_back_references))
        ok = back_reference(e - '0');
      else
        ok = literal(e);
      break;
    }
    default:
      ok = literal(c);
      break;
    }
  }
  // The result can be ignored because a failure in finish is already in error_.
  if (ok)
    finish();
  // A failed program is left empty, which searches treat as matching
  // nothing.
  if (error_ != REG_NOERROR)
    out_->used = 0;
  return error_;
}

} // namespace

// The temporary compiler frees its working tables when the statement ends; the program stays with
// `compiled`.
int compile(const char *pattern, size_t length, uint64_t syntax, regex_program *compiled) {
  return compiler(pattern, length, syntax, compiled).run();
}

// Returns a reference, so callers can assign through it. compile does not consult it and uses the
// syntax it is passed.
uint64_t &default_syntax() {
  static uint64_t syntax = 0;
  return syntax;
}

} // namespace regex::code
