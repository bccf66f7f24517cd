// The backtracking matcher and the search loop.
//
// The matcher runs the byte code depth first. Its failure stack, on the
// heap, holds the alternatives still to try and a trail of the register
// values to put back when backing up to them. It keeps going after a match
// to find the longest one from the start position; among matches of equal
// length the first found stays, so greedy loops and left alternatives win.
//
// A loop over one byte, a bracket or "." is one step: it takes every byte
// it may, goes on with the most, and gives them back one at a time from a
// single failure-stack entry. Its iterations leave no trail and no memo,
// and when what follows it cannot begin with a byte it matched, nothing is
// left to give back.
//
// An alternative whose first byte or anchor already fails is never pushed,
// and a register keeps a trail entry only for its first change after the
// latest choice point, so a loop whose iterations leave no real choice
// runs in constant stack. A loop whose way out ends the match, and whose
// body reads a byte on every way through it, keeps that match at once at
// each iteration instead of leaving its way out on the stack, so it too
// runs in constant stack. Any other loop with a choice per iteration costs
// 12 bytes for its way out and the iteration start that goes with it, and
// 8 for each group boundary it moves: 28 for a loop over one group.
//
// The other choice points (splits and loop heads) remember the states they
// explored: instruction, position and the counters of the loops around
// them. A second visit is cut short, as nothing new can come of it; that
// keeps nested and counted repetitions from exploding. A state less its
// position gets a number once, and the position is one bit under it. What
// a search learns stays across its start positions, since every state of a
// start that failed is a dead end. Only with back-references do the group
// registers join the state, counted back from the position so that a group
// that moves along with it adds nothing; a group left ever further behind
// is where memory_budget still stops a search, and groups that vary apart
// (N³ states) are where step_budget does.
#include "portability/regex-code.h"
#include "portability/regex-memo.h"

#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace regex::code {

bool &fast_paths() {
  static bool enabled = true;
  return enabled;
}

uint64_t &last_search_steps() {
  static uint64_t steps = 0;
  return steps;
}

namespace {

constexpr std::array<unsigned char, 256> identity_table = [] {
  std::array<unsigned char, 256> table{};
  for (unsigned c = 0; c < 256; ++c)
    table[c] = uint8_t(c);
  return table;
}();

// Failure-stack entries end in a pair (tag, value):
// - a register index (>= 0) and the value to put back;
// - -1 - pc of an alternative and the position to resume it at;
// - give_back_tag - pc after a byte loop and the position it went on with
//   last, above three more words: the lowest position it may give back to
//   and the range [low, high] that an earlier visit has tried already;
// - leave_tag - pc of a loop head and the position to leave the loop at,
//   above the start of the loop's iteration to put back: the way out and
//   the trail entry of the iteration start that follows it, in one;
// - stack_bottom below everything.
constexpr int32_t stack_bottom = INT32_MIN;
constexpr int32_t give_back_tag = -(1 << 20);
constexpr int32_t leave_tag = -(2 << 20);
static_assert(-1 - int32_t(max_program_size) > give_back_tag);
static_assert(give_back_tag - int32_t(max_program_size) > leave_tag);

// A position no iteration starts at: keys made for it say every enclosing
// iteration has consumed something, as they have at any position after a
// byte loop's first.
constexpr int32_t past_iteration_starts = -1;

// The position a byte loop goes on with after `q`: the next lower one,
// jumping over the range [skip_low, skip_high].
int32_t give_back(int32_t q, int32_t skip_low, int32_t skip_high) {
  --q;
  return q >= skip_low && q <= skip_high ? skip_low - 1 : q;
}

class matcher {
public:
  matcher(const regex_program *compiled, const unsigned char *text, int32_t end, bool track_groups)
      : compiled_(compiled), program_(compiled->program), text_(text), end_(end),
        translate_(compiled->translate ? compiled->translate : identity_table.data()),
        groups_(uint32_t(compiled->subexpression_count)), loops_(loop_count_of(compiled)),
        back_references_(has_backrefs(compiled)), track_groups_(track_groups || back_references_),
        fast_(fast_paths()), bits_(size_t(end) + 1) {
    account_.limit = memory_budget(size_t(end));
    step_limit_ = back_references_ ? step_budget(size_t(end)) : UINT64_MAX;
  }
  ~matcher() { last_search_steps() = steps_; }

  bool init();
  // The length of the longest match from `start`, -1 or -2.
  int32_t run(int32_t start);
  // Group g's start and end in the match run() reported.
  int32_t best_start(uint32_t g) const { return best_.data[2 * g]; }
  int32_t best_end(uint32_t g) const { return best_.data[2 * g + 1]; }

private:
  // Register layout: per group its start and end; per loop its count, the
  // start of its current iteration and the loop around it; last the
  // innermost loop being run.
  //
  // A group's start is written when the group opens, not kept aside until
  // it closes: nothing reads a group while it is open (a back-reference
  // names only a group closed before it in the pattern, and no match ends
  // inside a group), and a start kept aside would cost every iteration of
  // a loop around the group one more trail entry.
  uint32_t start_of(uint32_t g) const { return 2 * g; }
  uint32_t end_of(uint32_t g) const { return 2 * g + 1; }
  uint32_t count_of(uint32_t loop) const { return 2 * (groups_ + 1) + 3 * loop; }
  uint32_t iteration_of(uint32_t loop) const { return count_of(loop) + 1; }
  uint32_t outer_of(uint32_t loop) const { return count_of(loop) + 2; }
  uint32_t innermost() const { return 2 * (groups_ + 1) + 3 * loops_; }

  bool push(int32_t a, int32_t b) {
    if (!stack_.reserve(stack_.size + 2, account_))
      return false;
    stack_.data[stack_.size++] = a;
    stack_.data[stack_.size++] = b;
    return true;
  }
  // A choice point to come back to: a fresh epoch, so that the registers
  // changed after it keep their values for it.
  bool push_choice(int32_t a, int32_t b) {
    ++epoch_;
    return push(a, b);
  }
  bool set(uint32_t index, int32_t value) {
    if (registers_.data[index] == value)
      return true;
    if (!fast_ || stamps_.data[index] != epoch_) {
      if (!push(int32_t(index), registers_.data[index]))
        return false;
      stamps_.data[index] = epoch_;
    }
    registers_.data[index] = value;
    return true;
  }
  // The way out of the loop at the head at `pc` as a choice point, and the
  // start of the iteration that begins at `pos`.
  bool push_leave(uint32_t pc, uint16_t loop, int32_t pos) {
    ++epoch_;
    if (!stack_.reserve(stack_.size + 3, account_))
      return false;
    uint32_t iteration = iteration_of(loop);
    int32_t *entry = stack_.data + stack_.size;
    entry[0] = registers_.data[iteration];
    entry[1] = leave_tag - int32_t(pc);
    entry[2] = pos;
    stack_.size += 3;
    registers_.data[iteration] = pos;
    stamps_.data[iteration] = epoch_;
    return true;
  }
  // Puts back the iteration start a leave entry holds, below its pair.
  void pop_leave(int32_t tag) {
    uint16_t loop = read_u16(program_ + (leave_tag - tag) + 1);
    registers_.data[iteration_of(loop)] = stack_.data[--stack_.size];
  }
  int32_t capped_count(int32_t loop) const {
    int32_t count = registers_.data[count_of(uint32_t(loop))];
    return count < caps_.data[loop] ? count : caps_.data[loop];
  }
  void keep_match(int32_t start, int32_t pos);
  const unsigned char *walk_to_match(uint32_t leave, int32_t pos, bool keep);
  bool find_groups();
  bool group_open_at(uint32_t g, uint32_t pc) const {
    return group_pcs_.data[2 * g] < pc && pc < group_pcs_.data[2 * g + 1];
  }
  int body_consumes(uint32_t head);
  int leaves_to_match(uint16_t loop, uint32_t head);
  uint32_t make_key(uint32_t pc, int32_t pos, int32_t head_loop);
  int visit(uint32_t pc, int32_t pos, int32_t head_loop);
  bool is_byte_loop(const unsigned char *p) const;
  const unsigned char *first_test(uint32_t pc) const;
  bool may_start(uint32_t pc, int32_t pos) const;
  bool excludes(const unsigned char *body, uint32_t pc) const;
  int32_t run_end(uint16_t loop, const unsigned char *body, int32_t from);
  int enter_byte_loop(uint32_t &pc, int32_t &pos);
  int64_t tried_range(uint32_t pc);
  bool same_bytes(int32_t from, int32_t pos, int32_t length);
  void unwind();

  const regex_program *compiled_;
  const unsigned char *program_;
  const unsigned char *text_;
  int32_t end_;
  const unsigned char *translate_;
  uint32_t groups_, loops_;
  bool back_references_;
  bool track_groups_;
  bool fast_;

  memory_account account_;
  uint64_t steps_ = 0, step_limit_;
  growable<int32_t> registers_, caps_, best_, stack_, key_;
  // Per register: the epoch of its last trail entry. The epoch changes at
  // every choice point pushed or resumed.
  growable<uint64_t> stamps_;
  uint64_t epoch_ = 1;
  // Per loop: the last run of bytes its body matched, [run_from_, run_to_).
  growable<int32_t> run_from_, run_to_;
  // Per key number of a byte loop: the range of positions it went on with.
  growable<int32_t> tried_;
  // Per distance d between a group and a back-reference to it: a run
  // [low, high) of positions i where the bytes at i and i + d agree, and
  // whether the run cannot grow (1) or was only compared that far (0).
  growable<int32_t> agree_;
  bool agree_ready_ = false;
  // The end of the longest match run() has found, and whether it reaches
  // the end of the subject.
  int32_t best_end_ = -1;
  bool whole_ = false;
  // Per loop: whether leaving it ends the match at once (1), not (2) or
  // not known yet (0); and the scratch space of body_consumes.
  growable<uint8_t> leaves_to_match_, seen_;
  growable<uint32_t> work_;
  // Per group: where it opens and closes in the program, and whether a
  // back-reference reads it (only with back-references).
  growable<uint32_t> group_pcs_;
  growable<uint8_t> referenced_;
  key_table keys_;
  position_bits bits_;
  sparse_bits sparse_bits_;
};

bool matcher::init() {
  size_t registers = innermost() + 1;
  if (!registers_.reserve(registers, account_) || !stamps_.reserve(registers, account_) ||
      !caps_.reserve(loops_ + 1, account_) || !best_.reserve(2 * (groups_ + 1), account_) ||
      !key_.reserve(4 + 2 * loops_ + 2 * groups_, account_) ||
      !run_from_.reserve(loops_ + 1, account_) || !run_to_.reserve(loops_ + 1, account_) ||
      !leaves_to_match_.reserve(loops_ + 1, account_))
    return false;
  std::memset(leaves_to_match_.data, 0, loops_ + 1);
  for (size_t i = 0; i < registers; ++i) {
    registers_.data[i] = -1;
    stamps_.data[i] = 0;
  }
  for (size_t i = 0; i < 2 * (groups_ + 1); ++i)
    best_.data[i] = -1;
  for (size_t i = 0; i <= loops_; ++i) {
    run_from_.data[i] = 0;
    run_to_.data[i] = -1;
  }
  return !back_references_ || find_groups();
}

// Where each group opens and closes, and which groups back-references
// read: the parts of the registers a state depends on. The compiler writes
// each group once, as one block from its op_open to its op_close.
bool matcher::find_groups() {
  if (!group_pcs_.reserve(2 * (groups_ + 1), account_) ||
      !referenced_.reserve(groups_ + 1, account_))
    return false;
  for (uint32_t g = 0; g <= groups_; ++g) {
    group_pcs_.data[2 * g] = group_pcs_.data[2 * g + 1] = 0;
    referenced_.data[g] = 0;
  }
  for (uint32_t pc = header_size; pc < compiled_->used;) {
    const unsigned char *p = program_ + pc;
    uint32_t size = instruction_size(p);
    if (size == 0)
      break;
    if (p[0] == op_open || p[0] == op_close || p[0] == op_backref) {
      uint16_t g = read_u16(p + 1);
      if (g > groups_)
        break;
      if (p[0] == op_backref)
        referenced_.data[g] = 1;
      else
        group_pcs_.data[2 * g + (p[0] == op_close)] = pc;
    }
    pc += size;
  }
  return true;
}

// Keeps the match from `start` to `pos` when it is longer than every match
// found before; among matches of one length the first found stays.
void matcher::keep_match(int32_t start, int32_t pos) {
  if (pos <= best_end_)
    return;
  best_end_ = pos;
  best_.data[0] = start;
  best_.data[1] = pos;
  for (uint32_t g = 1; g <= groups_; ++g) {
    best_.data[2 * g] = registers_.data[start_of(g)];
    best_.data[2 * g + 1] = registers_.data[end_of(g)];
  }
  // Nothing can be longer than a match that reaches the end.
  whole_ = pos == end_;
}

// The instruction that leaving a loop through its op_loop_leave at `leave`
// comes to past group ends, jumps and empty byte runs, none of which reads
// a byte or makes a choice. With `keep`, the match just kept (at `pos`)
// gets the groups those ends close.
const unsigned char *matcher::walk_to_match(uint32_t leave, int32_t pos, bool keep) {
  uint32_t pc = leave + loop_leave_size;
  for (int steps = 0; steps < 64; ++steps) {
    const unsigned char *p = program_ + pc;
    if (p[0] == op_close) {
      uint16_t g = read_u16(p + 1);
      if (keep && track_groups_) {
        best_.data[2 * g] = registers_.data[start_of(g)];
        best_.data[2 * g + 1] = pos;
      }
      pc += group_op_size;
    } else if (p[0] == op_jump) {
      pc += uint32_t(read_i32(p + 1));
    } else if (p[0] == op_exact && p[1] == 0) {
      pc += exact_header_size;
    } else {
      return p;
    }
  }
  return program_ + pc;
}

// Whether every way through the body of the loop whose op_loop_head is at
// `head` reads at least one byte before it comes to the loop's tail (1),
// or not (0; back-references count as reading nothing); -2 when memory ran
// out. Each instruction of the body is looked at once.
int matcher::body_consumes(uint32_t head) {
  uint32_t body = head + loop_head_size;
  uint32_t tail = head + uint32_t(read_i32(program_ + head + 7)) - loop_tail_size;
  if (!seen_.reserve(tail - body, account_) || !work_.reserve(1, account_))
    return -2;
  std::memset(seen_.data, 0, tail - body);
  work_.size = 0;
  work_.data[work_.size++] = body;
  while (work_.size > 0) {
    uint32_t pc = work_.data[--work_.size];
    for (;;) {
      if (pc == tail)
        return 0;
      if (pc < body || pc > tail)
        return 0; // not a body as the compiler writes them
      if (seen_.data[pc - body])
        break;
      seen_.data[pc - body] = 1;
      const unsigned char *p = program_ + pc;
      uint32_t other = 0;
      switch (p[0]) {
      case op_set:
        break;
      case op_exact:
        if (p[1] > 0)
          break;
        pc += exact_header_size;
        continue;
      case op_open:
      case op_close:
      case op_line_start:
      case op_line_end:
      case op_loop_enter:
      case op_loop_leave:
        pc += instruction_size(p);
        continue;
      case op_jump:
        pc += uint32_t(read_i32(p + 1));
        continue;
      case op_split:
        other = pc + uint32_t(read_i32(p + 1));
        pc += jump_size;
        break;
      case op_loop_head:
        // An inner loop: through its body, and past it when it may be
        // skipped.
        if (read_u16(p + 3) == 0)
          other = pc + uint32_t(read_i32(p + 7));
        pc += loop_head_size;
        break;
      case op_loop_tail:
        // An inner loop's tail: its body has gone through once, so it may
        // be left.
        pc += loop_tail_size;
        continue;
      default:
        return 0;
      }
      if (p[0] == op_set || p[0] == op_exact)
        break;
      if (other != 0) {
        if (!work_.reserve(work_.size + 1, account_))
          return -2;
        work_.data[work_.size++] = other;
      }
    }
  }
  return 1;
}

// Whether leaving the loop at `head` ends the match there and then, with
// nothing left that reads a byte, tests an anchor or makes a choice, while
// no way through the loop's body matches the empty string: then the way
// out need not wait on the failure stack, since its match is kept at once
// and nothing found in the meantime can have its length (every further
// iteration reads a byte). 1 or 0, -2 when memory ran out.
int matcher::leaves_to_match(uint16_t loop, uint32_t head) {
  uint8_t &known = leaves_to_match_.data[loop];
  if (known == 0) {
    uint32_t leave = head + uint32_t(read_i32(program_ + head + 7));
    int consumes = 0;
    if (walk_to_match(leave, 0, false)[0] == op_match) {
      consumes = body_consumes(head);
      if (consumes < 0)
        return -2;
    }
    known = consumes ? 1 : 2;
  }
  return known == 1;
}

// The state at a split or loop head less its position: the instruction,
// the loop counts (capped where more no longer matters) of every enclosing
// loop and whether its iteration has consumed anything at `pos` (the
// position never moves back, so that is all its end will ask), and, when a
// back-reference may read them, the position and the group registers. At a
// loop head its own iteration start is about to be replaced, so only its
// count counts.
uint32_t matcher::make_key(uint32_t pc, int32_t pos, int32_t head_loop) {
  int32_t *key = key_.data;
  uint32_t length = 0;
  key[length++] = int32_t(pc);
  int32_t loop = registers_.data[innermost()];
  if (head_loop >= 0) {
    key[length++] = capped_count(head_loop);
    loop = registers_.data[outer_of(uint32_t(head_loop))];
  }
  for (; loop >= 0; loop = registers_.data[outer_of(uint32_t(loop))]) {
    key[length++] = capped_count(loop);
    key[length++] = registers_.data[iteration_of(uint32_t(loop))] != pos;
  }
  if (back_references_) {
    // Only what a back-reference may still read: a group none reads never
    // changes what follows, and inside a group its end is written again at
    // its close before anything can read it. States that differ only there
    // share a number, so what one of them learned serves all. A group
    // counts by how far behind `pos` it lies, so a group just matched
    // gives the same few numbers wherever it is, and the position goes
    // under the number as a bit.
    auto behind = [pos](int32_t at) { return at < 0 ? -1 : pos - at; };
    for (uint32_t g = 1; g <= groups_; ++g) {
      if (!referenced_.data[g])
        continue;
      key[length++] = behind(registers_.data[start_of(g)]);
      if (!group_open_at(g, pc))
        key[length++] = behind(registers_.data[end_of(g)]);
    }
  }
  return length;
}

// Records the state at a split or loop head: 1 when new, 0 when already
// explored, -2 when memory ran out.
int matcher::visit(uint32_t pc, int32_t pos, int32_t head_loop) {
  bool added;
  int64_t key = keys_.intern(key_.data, make_key(pc, pos, head_loop), account_, added);
  if (key < 0)
    return -2;
  if (back_references_)
    return sparse_bits_.test_and_set(uint32_t(key), pos, account_);
  return bits_.test_and_set(uint32_t(key), pos, account_);
}

// Whether the loop entered at `p` repeats one instruction that matches one
// byte: a byte, a bracket or ".".
bool matcher::is_byte_loop(const unsigned char *p) const {
  const unsigned char *head = p + loop_enter_size;
  const unsigned char *body = head + loop_head_size;
  bool one_byte = (body[0] == op_exact && body[1] == 1) || body[0] == op_set;
  return one_byte && body + instruction_size(body) + loop_tail_size == head + read_i32(head + 7);
}

// The first instruction from `pc` that reads a byte or tests an anchor,
// past the group and loop bookkeeping, empty byte runs and jumps; the
// instruction reached after a few steps when there is none.
const unsigned char *matcher::first_test(uint32_t pc) const {
  for (int steps = 0; steps < 16; ++steps) {
    const unsigned char *p = program_ + pc;
    if (p[0] == op_jump)
      pc += uint32_t(read_i32(p + 1));
    else if (p[0] == op_open || p[0] == op_close || p[0] == op_loop_leave ||
             (p[0] == op_exact && p[1] == 0))
      pc += instruction_size(p);
    else
      return p;
  }
  return program_ + pc;
}

// Whether the code at `pc` may match at `pos`: false when its first byte or
// one of the anchors before it fails.
bool matcher::may_start(uint32_t pc, int32_t pos) const {
  for (int anchors = 0; anchors < 4; ++anchors) {
    const unsigned char *p = first_test(pc);
    switch (p[0]) {
    case op_exact:
      return end_ - pos >= int32_t(p[1]) && translate_[text_[pos]] == p[2];
    case op_set:
      return pos < end_ && set_has(p + 1, translate_[text_[pos]]);
    case op_line_start:
      if (!((pos == 0 && !compiled_->not_at_line_start) ||
            (compiled_->newline_anchors && pos > 0 && text_[pos - 1] == '\n')))
        return false;
      break;
    case op_line_end:
      if (!((pos == end_ && !compiled_->not_at_line_end) ||
            (compiled_->newline_anchors && pos < end_ && text_[pos] == '\n')))
        return false;
      break;
    default:
      return true;
    }
    pc = uint32_t(p - program_) + anchor_size;
  }
  return true;
}

// Whether the code at `pc` fails at every position before the end whose
// byte the one-byte instruction `body` matches: its first byte is never
// one of them, or it starts with an end anchor that no such byte satisfies.
bool matcher::excludes(const unsigned char *body, uint32_t pc) const {
  auto body_has = [body](unsigned char c) {
    return body[0] == op_exact ? body[2] == c : set_has(body + 1, c);
  };
  const unsigned char *p = first_test(pc);
  switch (p[0]) {
  case op_exact:
    return !body_has(p[2]);
  case op_set:
    if (body[0] == op_exact)
      return !set_has(p + 1, body[2]);
    for (unsigned i = 1; i <= 32; ++i)
      if (p[i] & body[i])
        return false;
    return true;
  case op_line_end:
    return !compiled_->newline_anchors || !body_has(translate_[uint8_t('\n')]);
  default:
    return false;
  }
}

// Where the run of bytes that the loop's body matches from `from` ends.
// The last run is kept per loop, so starting again inside it, or just
// before it, costs nothing more than the new bytes.
int32_t matcher::run_end(uint16_t loop, const unsigned char *body, int32_t from) {
  int32_t &known_from = run_from_.data[loop], &known_to = run_to_.data[loop];
  if (from >= known_from && from <= known_to)
    return known_to;
  int32_t q = from;
  for (;;) {
    if (q == known_from && known_from <= known_to) {
      q = known_to;
      break;
    }
    if (q >= end_)
      break;
    unsigned char c = translate_[text_[q]];
    if (body[0] == op_exact ? c != body[2] : !set_has(body + 1, c))
      break;
    ++q;
  }
  known_from = from;
  known_to = q;
  return q;
}

// The range of positions the byte loop at `pc`, with the loops around it
// as they are, has gone on with from positions after its first: its number
// in tried_ (two words, empty when the first exceeds the second), or -1
// when memory ran out.
int64_t matcher::tried_range(uint32_t pc) {
  bool added;
  int64_t key = keys_.intern(key_.data, make_key(pc, past_iteration_starts, -1), account_, added);
  if (key < 0 || !tried_.reserve(2 * size_t(key) + 2, account_))
    return -1;
  while (tried_.size < 2 * size_t(key) + 2) {
    tried_.data[tried_.size++] = 1;
    tried_.data[tried_.size++] = 0;
  }
  return key;
}

// Runs the byte loop entered at `pc` from `pos` as one step: on 1 it goes
// on after the loop with as many bytes as it may take, leaving an entry to
// give them back; 0 when not even its minimum matches; -2 when memory ran
// out.
//
// Going on after the loop at a position q past `pos`, every enclosing
// iteration has consumed something, so the state there is the loop's key
// and q; positions another visit has tried with that key are skipped. At
// `pos` itself that holds only when no enclosing iteration starts there.
int matcher::enter_byte_loop(uint32_t &pc, int32_t &pos) {
  // With back-references the loop's runs are not remembered by range
  // below; the state it starts from is, so that a run taken once from a
  // state is not taken, and given back byte by byte, again.
  if (back_references_) {
    int seen = visit(pc, pos, -1);
    if (seen <= 0)
      return seen;
  }
  const unsigned char *p = program_ + pc;
  uint16_t loop = read_u16(p + 1), min = read_u16(p + 3), max = read_u16(p + 5);
  const unsigned char *head = p + loop_enter_size;
  uint32_t after = pc + loop_enter_size + uint32_t(read_i32(head + 7)) + loop_leave_size;
  int64_t high = run_end(loop, head + loop_head_size, pos);
  if (max != unbounded && high > int64_t(pos) + max)
    high = int64_t(pos) + max;
  int64_t low = int64_t(pos) + min;
  if (high < low)
    return 0;
  int32_t skip_low = 1, skip_high = 0;
  if (!back_references_) {
    bool consumed_here = true;
    for (int32_t l = registers_.data[innermost()]; l >= 0 && consumed_here;
         l = registers_.data[outer_of(uint32_t(l))])
      consumed_here = registers_.data[iteration_of(uint32_t(l))] != pos;
    int32_t remembered_low = int32_t(low > pos || consumed_here ? low : low + 1);
    if (remembered_low <= high) {
      int64_t key = tried_range(pc);
      if (key < 0)
        return -2;
      int32_t &tried_low = tried_.data[2 * key], &tried_high = tried_.data[2 * key + 1];
      if (tried_low <= tried_high) {
        skip_low = tried_low > remembered_low ? tried_low : remembered_low;
        skip_high = tried_high < high ? tried_high : int32_t(high);
      }
      // One range per key: runs met one after another replace it.
      if (tried_low > tried_high || remembered_low > tried_high + 1 || high < tried_low - 1) {
        tried_low = remembered_low;
        tried_high = int32_t(high);
      } else {
        tried_low = tried_low < remembered_low ? tried_low : remembered_low;
        tried_high = tried_high > high ? tried_high : int32_t(high);
      }
    }
  }
  int32_t q = give_back(int32_t(high) + 1, skip_low, skip_high);
  if (q < low)
    return 0;
  // Every position given back is followed by a byte the body matched.
  if (give_back(q, skip_low, skip_high) >= low &&
      !(fast_ && excludes(head + loop_head_size, after))) {
    ++epoch_;
    if (!stack_.reserve(stack_.size + 5, account_))
      return -2;
    int32_t *entry = stack_.data + stack_.size;
    entry[0] = int32_t(low);
    entry[1] = skip_low;
    entry[2] = skip_high;
    entry[3] = give_back_tag - int32_t(after);
    entry[4] = q;
    stack_.size += 5;
  }
  pc = after;
  pos = q;
  return 1;
}

// Whether the `length` bytes at `from` equal those at `pos` (after
// translation), where from + length <= pos and pos + length <= end_. A
// search with back-references compares the same two stretches again and
// again, shifted by a byte or grown by one (a group tried at every length
// from every start), so what is known to agree at each distance is kept,
// and a comparison costs only the bytes no earlier one looked at. Every
// byte compared is a step.
bool matcher::same_bytes(int32_t from, int32_t pos, int32_t length) {
  ++steps_;
  const int32_t distance = pos - from, limit = from + length;
  auto agree = [&](int32_t i) {
    ++steps_;
    return translate_[text_[i]] == translate_[text_[i + distance]];
  };
  constexpr int32_t short_length = 8;
  if (!agree_ready_ && length > short_length) {
    size_t words = 3 * (size_t(end_) + 1);
    if (agree_.reserve(words, account_)) {
      std::memset(agree_.data, 0, words * sizeof(int32_t));
      agree_ready_ = true;
    }
  }
  if (!agree_ready_ || length <= short_length) {
    int32_t i = from;
    while (i < limit && agree(i))
      ++i;
    return i == limit;
  }
  int32_t *run = agree_.data + 3 * size_t(distance);
  int32_t low = run[0], high = run[1], q = from;
  if (from < low || from > high) {
    // Up to the known run when it lies ahead, else as far as asked.
    int32_t until = low > from && low < limit ? low : limit;
    while (q < until && agree(q))
      ++q;
    if (q < until || until == limit) {
      run[0] = from;
      run[1] = q;
      run[2] = q < limit || q + distance == end_;
      return q == limit;
    }
    // Joined to the known run from below.
    run[0] = from;
  }
  if (limit <= high)
    return true;
  if (run[2])
    return false;
  q = high;
  while (q < limit && agree(q))
    ++q;
  run[1] = q;
  run[2] = q < limit || q + distance == end_;
  return q == limit;
}

// Backs out of everything, leaving the registers as init() set them.
void matcher::unwind() {
  while (stack_.size > 0) {
    int32_t b = stack_.data[--stack_.size];
    int32_t a = stack_.data[--stack_.size];
    if (a >= 0)
      registers_.data[a] = b;
    else if (a != stack_bottom && a <= leave_tag)
      pop_leave(a);
    else if (a != stack_bottom && a <= give_back_tag)
      stack_.size -= 3;
  }
}

int32_t matcher::run(int32_t start) {
  best_end_ = -1;
  whole_ = false;
  bool at_line_start_ok = !compiled_->not_at_line_start;
  bool at_line_end_ok = !compiled_->not_at_line_end;
  bool newline_anchors = compiled_->newline_anchors;
  int32_t *regs = registers_.data;
  if (!push_choice(stack_bottom, 0))
    return -2;
  uint32_t pc = header_size;
  int32_t pos = start;
  for (;;) {
    if (++steps_ > step_limit_)
      return -2;
    const unsigned char *p = program_ + pc;
    bool ok = true;
    switch (p[0]) {
    case op_match:
      keep_match(start, pos);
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
      if (track_groups_ && !set(start_of(read_u16(p + 1)), pos))
        return -2;
      pc += group_op_size;
      break;
    case op_close: {
      uint16_t g = read_u16(p + 1);
      if (track_groups_ && !set(end_of(g), pos))
        return -2;
      pc += group_op_size;
      break;
    }
    case op_backref: {
      uint16_t g = read_u16(p + 1);
      int32_t from = regs[start_of(g)], length = regs[end_of(g)] - from;
      ok = from >= 0 && end_ - pos >= length && (length == 0 || same_bytes(from, pos, length));
      pos += length;
      pc += group_op_size;
      break;
    }
    case op_split: {
      int seen = visit(pc, pos, -1);
      if (seen < 0)
        return -2;
      ok = seen > 0;
      uint32_t other = pc + uint32_t(read_i32(p + 1));
      pc += jump_size;
      if (!ok || (fast_ && !may_start(other, pos)))
        break;
      if (fast_ && !may_start(pc, pos))
        pc = other;
      else if (!push_choice(-1 - int32_t(other), pos))
        return -2;
      break;
    }
    case op_jump:
      pc += read_i32(p + 1);
      break;
    case op_loop_enter: {
      if (fast_ && is_byte_loop(p)) {
        int entered = enter_byte_loop(pc, pos);
        if (entered < 0)
          return -2;
        ok = entered > 0;
        break;
      }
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
        uint32_t leave = pc + uint32_t(read_i32(p + 7));
        if (count >= min && (!fast_ || may_start(leave, pos))) {
          int at_once = fast_ ? leaves_to_match(loop, pc) : 0;
          if (at_once < 0)
            return -2;
          if (at_once) {
            // The match of leaving here is kept now rather than from an
            // entry per iteration, so a loop at the end of the pattern
            // runs in constant stack.
            int32_t before = best_end_;
            keep_match(start, pos);
            if (best_end_ != before)
              walk_to_match(leave, pos, true);
          } else {
            if (!push_leave(pc, loop, pos))
              return -2;
            pc += loop_head_size;
            break;
          }
        }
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
      // Counts stop at the cap, beyond which more makes no difference, so
      // long runs of iterations leave no trail of them.
      int32_t next = count < caps_.data[loop] ? count + 1 : count;
      if (pos == regs[iteration_of(loop)]) {
        // An empty iteration is allowed only as the loop's one iteration
        // or while the minimum is not reached, and ends the loop then.
        ok = count < min || count == 0;
        if (ok && !set(count_of(loop), next))
          return -2;
        pc += count + 1 >= min ? int32_t(loop_tail_size) : to_head;
      } else {
        if (!set(count_of(loop), next))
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
    if (whole_) {
      unwind();
      return best_end_ - start;
    }
    // Back up to the latest alternative, restoring registers on the way.
    for (;;) {
      ++steps_;
      int32_t b = stack_.data[--stack_.size];
      int32_t a = stack_.data[--stack_.size];
      if (a == stack_bottom)
        return best_end_ < 0 ? -1 : best_end_ - start;
      if (a >= 0) {
        regs[a] = b;
        continue;
      }
      ++epoch_;
      if (a > give_back_tag) {
        pc = uint32_t(-1 - a);
        pos = b;
        break;
      }
      if (a <= leave_tag) {
        pop_leave(a);
        pc = uint32_t(leave_tag - a);
        pc += uint32_t(read_i32(program_ + pc + 7));
        pos = b;
        break;
      }
      // A byte loop gives back one more byte; its entry stays while more
      // remain.
      const int32_t *entry = stack_.data + stack_.size - 3;
      pc = uint32_t(give_back_tag - a);
      pos = give_back(b, entry[1], entry[2]);
      if (give_back(pos, entry[1], entry[2]) >= entry[0]) {
        stack_.size += 2;
        stack_.data[stack_.size - 1] = pos;
      } else {
        stack_.size -= 3;
      }
      break;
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

// Whether the caller reads the groups of a match; back-references make the
// matcher keep them anyway.
bool wants_groups(const regex_program *compiled, const regex_registers *registers) {
  return registers && !compiled->no_subexpression_report;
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
  matcher m(compiled, subject.text, end, wants_groups(compiled, registers));
  if (!m.init())
    return -2;
  const char *fastmap =
      compiled->fastmap && !compiled->can_match_empty && fast_paths() ? compiled->fastmap : nullptr;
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
  matcher m(compiled, subject.text, int32_t(clamp(stop, 0, total)),
            wants_groups(compiled, registers));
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
