// A hash_map that also remembers the order in which keys were first put and
// iterates in that order.
#pragma once

#include "hash-map.h"
#include "vec.h"

template <typename KeyTraits, typename Value> class ordered_hash_map {
public:
  using key_type = typename KeyTraits::key_type;

  explicit ordered_hash_map(uint64_t n = 13) : m_map(n) {}

  // Sets the value of KEY, appending KEY to the order when it is new;
  // returns whether KEY was already present.
  bool put(const key_type &key, const Value &value) {
    const bool existed = m_map.put(key, value);
    if (!existed)
      m_keys.safe_push(key);
    return existed;
  }
  Value *get(const key_type &key) { return m_map.get(key); }
  void remove(const key_type &key) {
    if (!m_map.get(key))
      return;
    m_map.remove(key);
    for (unsigned i = 0; i < m_keys.length(); i++)
      if (KeyTraits::equal(m_keys[i], key)) {
        m_keys.ordered_remove(i);
        break;
      }
  }
  uint64_t elements() const { return m_map.elements(); }
  // Removes every entry; values that are pointers are not deleted.
  void empty() {
    m_map.empty();
    m_keys.truncate(0);
  }

  struct entry_ref {
    key_type key;
    Value &value;
  };
  class iterator {
  public:
    iterator(ordered_hash_map &owner, unsigned index) : m_owner(owner), m_index(index) {}
    entry_ref operator*() const {
      const key_type &key = m_owner.m_keys[m_index];
      return {key, *m_owner.m_map.get(key)};
    }
    iterator &operator++() {
      ++m_index;
      return *this;
    }
    bool operator!=(const iterator &other) const { return m_index != other.m_index; }
    bool operator==(const iterator &other) const { return m_index == other.m_index; }

  private:
    ordered_hash_map &m_owner;
    unsigned m_index;
  };
  // Entries in the order their keys were first put.
  iterator begin() { return iterator(*this, 0); }
  iterator end() { return iterator(*this, m_keys.length()); }

private:
  hash_map<KeyTraits, Value> m_map;
  auto_vec<key_type> m_keys;
};
