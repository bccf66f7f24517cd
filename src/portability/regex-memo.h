// What the matcher keeps while it searches: heap arrays charged to one
// budget, a table that numbers the distinct keys it sees, and one bit per
// (key number, subject position). A state that is explored once is never
// explored again, and remembering that costs a bit, not a record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace regex::code {

// What one search may hold: a fixed allowance for real blow-ups
// (back-references) that grows with the subject, so that ordinary searches
// over long subjects never reach it.
inline size_t memory_budget(size_t subject_size) {
  return (size_t(64) << 20) + 32 * subject_size;
}

// What one search may do when it has back-references: there the group
// registers join the state, so the memo no longer bounds the work by the
// pattern times the subject, and a search that finds no match could go on
// for hours within its memory. Like the memory, an allowance that grows
// with the subject; running out gives the answer running out of memory
// gives.
inline uint64_t step_budget(size_t subject_size) {
  return (uint64_t(1) << 27) + 64 * uint64_t(subject_size);
}

struct memory_account {
  size_t charged = 0;
  size_t limit = 0;
  bool charge(size_t bytes) {
    if (bytes > limit - charged)
      return false;
    charged += bytes;
    return true;
  }
};

// A heap array that charges its account for the elements it holds, not
// for its capacity: a stack that has just doubled would otherwise pay for
// twice what it uses and give up at half the budget. It doubles while
// small and then grows by a quarter, and its capacity never exceeds what
// the account could still pay for, so the memory held stays near what is
// charged.
template <typename T> struct growable {
  T *data = nullptr;
  size_t size = 0, capacity = 0;
  // The elements charged so far: the most ever reserved.
  size_t paid = 0;

  growable() = default;
  growable(const growable &) = delete;
  growable &operator=(const growable &) = delete;
  ~growable() { std::free(data); }
  bool reserve(size_t need, memory_account &account) {
    if (need <= paid)
      return true;
    size_t bytes = (need - paid) * sizeof(T);
    if (!account.charge(bytes))
      return false;
    if (need > capacity && !grow(need, account)) {
      account.charged -= bytes;
      return false;
    }
    paid = need;
    return true;
  }

private:
  bool grow(size_t need, memory_account &account) {
    size_t grown = capacity ? capacity : 64;
    while (grown < need)
      grown += grown < (size_t(1) << 16) ? grown : grown / 4;
    size_t affordable = need + (account.limit - account.charged) / sizeof(T);
    if (grown > affordable)
      grown = affordable;
    void *moved = std::realloc(data, grown * sizeof(T));
    if (!moved)
      return false;
    data = static_cast<T *>(moved);
    capacity = grown;
    return true;
  }
};

// Numbers keys (runs of 32-bit words) densely from 0 in the order first
// seen. Keys live one after another in an arena behind their length and
// number; slots hold a key's hash and arena offset.
class key_table {
public:
  // The key's number, or -1 when memory ran out; `added` tells whether the
  // key was new.
  int64_t intern(const int32_t *key, uint32_t length, memory_account &account, bool &added);

private:
  void place(uint64_t slot);
  bool grow(memory_account &account);

  growable<uint64_t> slots_;
  growable<int32_t> arena_;
  size_t count_ = 0;
};

// One bit per key number and position in [0, positions), in pages
// allocated when first touched, so a state seen at a few places costs a
// page, not a bitmap over the whole subject.
class position_bits {
public:
  explicit position_bits(size_t positions) : pages_per_key_(positions / page_bits + 1) {}
  position_bits(const position_bits &) = delete;
  position_bits &operator=(const position_bits &) = delete;
  ~position_bits();

  // 1 when the bit was clear (it is set now), 0 when it was set, -2 when
  // memory ran out.
  int test_and_set(uint32_t key, int32_t position, memory_account &account);

private:
  static constexpr size_t page_bits = 4096;
  static constexpr size_t page_words = page_bits / 64;

  size_t pages_per_key_;
  growable<uint64_t *> pages_; // pages_per_key_ entries per key
};

// One bit per (key number, position) for keys met at a few positions each
// as well as for keys met along the whole subject: 64 positions share a
// word, and only words with a bit set take room, in one open-addressed
// table.
class sparse_bits {
public:
  sparse_bits() = default;
  sparse_bits(const sparse_bits &) = delete;
  sparse_bits &operator=(const sparse_bits &) = delete;

  // 1 when the bit was clear (it is set now), 0 when it was set, -2 when
  // memory ran out.
  int test_and_set(uint32_t key, int32_t position, memory_account &account);

private:
  struct word {
    uint64_t tag; // 0 for a free slot
    uint64_t bits;
  };
  bool grow(memory_account &account);
  word *find(uint64_t tag);

  growable<word> slots_;
  size_t count_ = 0;
};

} // namespace regex::code
