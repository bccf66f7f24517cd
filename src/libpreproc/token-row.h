// Rows of token pointers that nested invocations hand outward without
// copying them level by level, and the part of a row that reading it again
// would not change.
#pragma once

#include "libpreproc/include/cpp-token.h"

#include <algorithm>
#include <cstddef>
#include <vector>

// Whether reading TOKEN again while an argument is expanded ahead gives
// TOKEN itself and does nothing else (macro-expand.cc).
bool settled_token(const cpp_token *token);

// The longest run of settled tokens among those appended to a row, with
// no four paddings in a row inside it (reading them would fold them): a
// reader that meets the run may take it whole. Indexes count from the
// row's first entry.
class settled_window {
public:
  static constexpr std::size_t none = ~std::size_t(0);

  std::size_t begin() const { return m_begin; }
  std::size_t end() const { return m_end; }

  // TOKEN was appended at AT.
  void add(std::size_t at, const cpp_token *token) {
    if (!settled_token(token)) {
      breaks();
      return;
    }
    if (m_open == none)
      m_open = at;
    if (token->type != CPP_PADDING)
      m_paddings = 0;
    else if (++m_paddings > 3)
      m_open = std::max(m_open, at - 2);
    note(at + 1);
  }

  // The COUNT tokens at TOKENS, a run another window found, were appended
  // at AT: only where the paddings at its ends meet those around it is
  // anything looked at.
  void add_run(std::size_t at, const cpp_token *const *tokens, std::size_t count) {
    std::size_t lead = 0;
    while (lead < count && tokens[lead]->type == CPP_PADDING)
      lead++;
    if (lead == count) {
      // Paddings only: at most three.
      for (std::size_t i = 0; i < count; i++)
        add(at + i, tokens[i]);
      return;
    }
    if (m_open == none)
      m_open = at;
    if (m_paddings + lead > 3)
      m_open = std::max(m_open, at + lead - 3);
    std::size_t trail = 0;
    while (tokens[count - 1 - trail]->type == CPP_PADDING)
      trail++;
    m_paddings = unsigned(trail);
    note(at + count);
  }

  // What follows is not known to be settled.
  void breaks() {
    m_open = none;
    m_paddings = 0;
  }

  // The row lost its entries from SIZE on; the entry before them is no
  // padding (rows never hold four paddings in a row, and only a fourth
  // makes a row fold its last three).
  void cut(std::size_t size) {
    m_end = std::min(m_end, size);
    if (m_begin >= m_end)
      m_begin = m_end = 0;
    if (m_open != none && m_open >= size)
      m_open = none;
    m_paddings = 0;
  }

  // Every entry moved BY places on.
  void shift(std::size_t by) {
    m_begin += by;
    m_end += by;
    if (m_open != none)
      m_open += by;
  }

  void clear() { *this = settled_window{}; }

private:
  void note(std::size_t open_end) {
    if (open_end - m_open > m_end - m_begin) {
      m_begin = m_open;
      m_end = open_end;
    }
  }

  std::size_t m_begin = 0;
  std::size_t m_end = 0;
  std::size_t m_open = none;
  unsigned m_paddings = 0;
};

// Makes the COUNT tokens at PREFIX the entries before ITEMS[FIRST] and
// returns the index of the first of them. The room before FIRST is made
// anew, as large as the row, when it is too small, so that a row handed
// outward by nested invocations, a few tokens put before it at each level,
// moves only now and then. New room holds FILLER, which nothing reads but
// which is a token all the same.
inline std::size_t put_before(std::vector<const cpp_token *> &items, std::size_t first,
                              const cpp_token *const *prefix, std::size_t count,
                              const cpp_token *filler) {
  if (first < count) {
    const std::size_t size = items.size() - first;
    const std::size_t room = count + size + 16;
    std::vector<const cpp_token *> moved;
    moved.reserve(room + size + size / 2);
    moved.assign(room, filler);
    moved.insert(moved.end(), items.begin() + std::ptrdiff_t(first), items.end());
    items.swap(moved);
    first = room;
  }
  std::copy(prefix, prefix + count, items.begin() + std::ptrdiff_t(first - count));
  return first - count;
}

// A row that can take over another row's array with room before its first
// entry: an argument's expansion, which the invocation around takes over
// whole when it is its row's last and largest use.
class token_row {
public:
  std::size_t size() const { return m_items.size() - m_first; }
  bool empty() const { return size() == 0; }
  const cpp_token *const *data() const { return m_items.data() + m_first; }
  const cpp_token *const *begin() const { return data(); }
  const cpp_token *const *end() const { return m_items.data() + m_items.size(); }
  const cpp_token *operator[](std::size_t i) const { return m_items[m_first + i]; }
  const settled_window &settled() const { return m_settled; }

  void push_back(const cpp_token *token) {
    m_settled.add(size(), token);
    m_items.push_back(token);
  }
  // Appends COUNT tokens of a settled run (see settled_window::add_run).
  void append_run(const cpp_token *const *tokens, std::size_t count) {
    m_settled.add_run(size(), tokens, count);
    m_items.insert(m_items.end(), tokens, tokens + count);
  }
  // Drops the entries from SIZE on (see settled_window::cut).
  void cut(std::size_t size) {
    m_items.resize(m_first + size);
    m_settled.cut(size);
  }
  void clear() {
    m_items.clear();
    m_first = 0;
    m_settled.clear();
  }
  // Empties the row; a large array is freed rather than kept.
  void clear_for_reuse(std::size_t kept_entries) {
    if (m_items.capacity() > kept_entries)
      std::vector<const cpp_token *>().swap(m_items);
    clear();
  }

  // Becomes this row followed by the settled run ITEMS[FIRST, end), taking
  // ITEMS' array over.
  void adopt_run(std::vector<const cpp_token *> &&items, std::size_t first,
                 const cpp_token *filler) {
    const std::size_t size_before = size();
    const std::size_t count = items.size() - first;
    first = put_before(items, first, data(), size_before, filler);
    m_items.swap(items);
    m_first = first;
    m_settled.add_run(size_before, data() + size_before, count);
  }

  // Hands the array over (entries before *FIRST are not the row's) and
  // empties the row.
  std::vector<const cpp_token *> surrender(std::size_t *first) {
    std::vector<const cpp_token *> items;
    items.swap(m_items);
    *first = m_first;
    clear();
    return items;
  }

private:
  std::vector<const cpp_token *> m_items;
  std::size_t m_first = 0;
  settled_window m_settled;
};
