// Growable arrays: a handle that is one pointer to a block made of a header
// and the elements. Copies of a handle share the block; growing reallocates
// it by the rule of calculate_allocation_1. Misuse (an index out of range,
// popping an empty vector) is a contract failure.
#pragma once

#include "portability/alloc-or-die.h"
#include "sort.h"
#include "string-slice.h"
#include "wox-assert.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

struct vec_header {
  uint32_t allocated : 31;
  // Set when the block lives inside its owner (auto_vec) and must not be
  // freed or reallocated.
  uint32_t in_place : 1;
  uint32_t length;
};
static_assert(sizeof(vec_header) == 8);

// The allocated count after growth from ALLOCATED when DESIRED elements are
// needed: 4 at first, doubling up to 16, then half as much again.
uint32_t calculate_allocation_1(uint32_t allocated, uint32_t desired);

template <typename T> class vec {
  // Blocks are moved with realloc and memcpy.
  static_assert(std::is_trivially_copyable_v<T>, "vec elements are moved as bytes");
  static_assert(alignof(T) <= 8, "vec elements start 8 bytes into the block");

public:
  vec() = default;

  unsigned length() const { return m_block ? m_block->length : 0; }
  unsigned allocated() const { return m_block ? m_block->allocated : 0; }
  bool is_empty() const { return length() == 0; }
  bool space(unsigned n) const { return allocated() - length() >= n; }

  T *address() { return m_block ? elements() : nullptr; }
  const T *address() const { return m_block ? elements() : nullptr; }
  T *begin() { return address(); }
  T *end() { return address() + length(); }
  const T *begin() const { return address(); }
  const T *end() const { return address() + length(); }

  T &operator[](unsigned i) {
    wox_assert(i < length());
    return elements()[i];
  }
  const T &operator[](unsigned i) const {
    wox_assert(i < length());
    return elements()[i];
  }
  T &last() {
    wox_assert(length() > 0);
    return elements()[length() - 1];
  }

  // Whether I is an index, storing element I (or a zero element) in OUT.
  bool try_get(unsigned i, T &out) const {
    if (i < length()) {
      out = elements()[i];
      return true;
    }
    out = T();
    return false;
  }

  bool contains(const T &x) const {
    for (const T &e : *this)
      if (e == x)
        return true;
    return false;
  }

  T *quick_push(const T &x) {
    wox_assert(m_block && m_block->length < m_block->allocated);
    T *slot = elements() + m_block->length++;
    *slot = x;
    return slot;
  }
  T *safe_push(const T &x) {
    const T copy = x; // X may be an element that reserve moves.
    reserve(1);
    return quick_push(copy);
  }
  T pop() {
    wox_assert(length() > 0);
    return elements()[--m_block->length];
  }

  void truncate(unsigned n) {
    wox_assert(n <= length());
    if (m_block)
      m_block->length = n;
  }
  // Sets the length to N; the new elements are left uninitialised.
  void quick_grow(unsigned n) {
    wox_assert(n >= length() && n <= allocated());
    if (m_block)
      m_block->length = n;
  }
  void safe_grow(unsigned n, bool exact = false) {
    wox_assert(n >= length());
    reserve(n - length(), exact);
    quick_grow(n);
  }
  void safe_grow_cleared(unsigned n, bool exact = false) {
    const unsigned old_length = length();
    safe_grow(n, exact);
    if (n > old_length)
      std::memset(static_cast<void *>(elements() + old_length), 0, (n - old_length) * sizeof(T));
  }

  void quick_insert(unsigned i, const T &x) {
    wox_assert(length() < allocated());
    wox_assert(i <= length());
    const T copy = x; // X may be one of the elements that move.
    T *e = elements();
    std::memmove(static_cast<void *>(e + i + 1), e + i, (length() - i) * sizeof(T));
    e[i] = copy;
    m_block->length++;
  }
  void safe_insert(unsigned i, const T &x) {
    const T copy = x;
    reserve(1);
    quick_insert(i, copy);
  }

  void ordered_remove(unsigned i) {
    wox_assert(i < length());
    T *e = elements();
    std::memmove(static_cast<void *>(e + i), e + i + 1, (length() - i - 1) * sizeof(T));
    m_block->length--;
  }
  void unordered_remove(unsigned i) {
    wox_assert(i < length());
    T *e = elements();
    e[i] = e[--m_block->length];
  }
  void block_remove(unsigned i, unsigned n) {
    wox_assert(uint64_t(i) + n <= length());
    if (n == 0)
      return;
    T *e = elements();
    std::memmove(static_cast<void *>(e + i), e + i + n, (length() - i - n) * sizeof(T));
    m_block->length -= n;
  }
  // Removes, keeping the order, the elements of [START, END) for which
  // CONDITION holds; the elements from END on close the gap.
  template <typename Condition>
  void ordered_remove_if(unsigned start, unsigned end, Condition condition) {
    wox_assert(start <= end && end <= length());
    T *e = elements();
    unsigned kept = start;
    for (unsigned i = start; i < end; i++)
      if (!condition(e[i]))
        e[kept++] = e[i];
    if (kept == end)
      return;
    std::memmove(static_cast<void *>(e + kept), e + end, (length() - end) * sizeof(T));
    m_block->length -= end - kept;
  }

  void reverse() {
    const unsigned n = length();
    T *e = address();
    for (unsigned i = 0; i < n / 2; i++) {
      const T t = e[i];
      e[i] = e[n - 1 - i];
      e[n - 1 - i] = t;
    }
  }

  void qsort(sort_comparator cmp) {
    if (length() > 1)
      sort_array(elements(), length(), sizeof(T), cmp);
  }
  void sort(sort_data_comparator cmp, void *data) {
    if (length() > 1)
      sort_array_with_data(elements(), length(), sizeof(T), cmp, data);
  }
  void stablesort(sort_comparator cmp) {
    if (length() > 1)
      stable_sort_array(elements(), length(), sizeof(T), cmp);
  }

  // Makes room for N more elements; EXACT allocates no more than needed.
  // Returns whether the elements moved.
  bool reserve(unsigned n, bool exact = false);

  // Appends the elements of SOURCE.
  void safe_splice(const vec &source) {
    const unsigned n = source.length();
    if (n == 0)
      return;
    reserve(n);
    std::memcpy(static_cast<void *>(elements() + length()), source.elements(), n * sizeof(T));
    m_block->length += n;
  }
  // A new heap vector holding the same elements, with room for no more.
  vec copy() const {
    vec result;
    result.reserve(length(), true);
    result.safe_splice(*this);
    return result;
  }

  // Frees a heap block and nulls the handle; in-place storage is only
  // emptied.
  void free_storage() {
    if (!m_block)
      return;
    if (m_block->in_place) {
      m_block->length = 0;
      return;
    }
    std::free(m_block);
    m_block = nullptr;
  }

protected:
  T *elements() const {
    return reinterpret_cast<T *>(reinterpret_cast<char *>(m_block) + sizeof(vec_header));
  }

  vec_header *m_block = nullptr;
};

template <typename T> bool vec<T>::reserve(unsigned n, bool exact) {
  if (space(n))
    return false;
  const unsigned len = length();
  wox_assert(n <= UINT32_MAX - len);
  const uint32_t desired = len + n;
  uint32_t count;
  if (m_block && m_block->in_place)
    count = exact || desired > 4 ? desired : 4;
  else if (!m_block)
    count = exact || n > 4 ? n : 4;
  else
    count = exact ? desired : calculate_allocation_1(m_block->allocated, desired);
  wox_assert(count != 0 && count <= 0x7fffffffu);
  const uint64_t bytes = sizeof(vec_header) + uint64_t(count) * sizeof(T);
  if (m_block && m_block->in_place) {
    auto *block = static_cast<vec_header *>(realloc_or_die(nullptr, bytes));
    std::memcpy(static_cast<void *>(block + 1), elements(), len * sizeof(T));
    m_block = block;
  } else {
    m_block = static_cast<vec_header *>(realloc_or_die(m_block, bytes));
  }
  m_block->allocated = count;
  m_block->in_place = 0;
  m_block->length = len;
  return true;
}

// A vector that owns its storage: N elements live inside the object until it
// grows beyond them; the heap block, if any, is freed on destruction.
template <typename T, unsigned N = 0> class auto_vec : public vec<T> {
public:
  auto_vec() {
    m_auto.header.allocated = N;
    m_auto.header.in_place = 1;
    m_auto.header.length = 0;
    this->m_block = &m_auto.header;
  }
  ~auto_vec() { this->free_storage(); }
  // The handle points into the object itself, so it cannot be moved.
  auto_vec(const auto_vec &) = delete;
  auto_vec &operator=(const auto_vec &) = delete;

private:
  struct in_place_block {
    vec_header header;
    alignas(8) unsigned char storage[N * sizeof(T)];
  };
  static_assert(offsetof(in_place_block, storage) == sizeof(vec_header));
  in_place_block m_auto;
};

// With no in-place elements the vector is a plain owning heap vector.
template <typename T> class auto_vec<T, 0> : public vec<T> {
public:
  auto_vec() = default;
  explicit auto_vec(unsigned initial) { this->reserve(initial, true); }
  ~auto_vec() { this->free_storage(); }
  auto_vec(const auto_vec &) = delete;
  auto_vec &operator=(const auto_vec &) = delete;
  auto_vec(auto_vec &&other) {
    this->m_block = other.m_block;
    other.m_block = nullptr;
  }
  auto_vec &operator=(auto_vec &&other) {
    if (this != &other) {
      this->free_storage();
      this->m_block = other.m_block;
      other.m_block = nullptr;
    }
    return *this;
  }
};

// A vector of owned objects: destroying it deletes every non-null element.
template <typename T> class auto_delete_vec : public auto_vec<T *> {
public:
  auto_delete_vec() = default;
  explicit auto_delete_vec(unsigned initial) : auto_vec<T *>(initial) {}
  ~auto_delete_vec() {
    for (T *item : *this)
      delete item;
  }
};
