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
    bool existed;
    slot &s = m_map.get_or_insert(key, &existed);
    s.value = value;
    if (!existed) {
      s.position = m_keys.length();
      m_keys.safe_push({key, true});
    }
    return existed;
  }
  Value *get(const key_type &key) {
    slot *s = m_map.get(key);
    return s ? &s->value : nullptr;
  }
  // The key's place in the order is only marked free, so removal costs no
  // scan; the order is compacted once most of it is free.
  void remove(const key_type &key) {
    slot *s = m_map.get(key);
    if (!s)
      return;
    m_keys[s->position].live = false;
    m_map.remove(key);
    if (++m_removed > m_keys.length() / 2)
      compact();
  }
  uint64_t elements() const { return m_map.elements(); }
  // Removes every entry; values that are pointers are not deleted.
  void empty() {
    m_map.empty();
    m_keys.truncate(0);
    m_removed = 0;
  }

  struct entry_ref {
    key_type key;
    Value &value;
  };
  class iterator {
  public:
    iterator(ordered_hash_map &owner, unsigned index) : m_owner(owner), m_index(index) {
      skip_removed();
    }
    entry_ref operator*() const {
      const key_type &key = m_owner.m_keys[m_index].key;
      return {key, m_owner.m_map.get(key)->value};
    }
    iterator &operator++() {
      ++m_index;
      skip_removed();
      return *this;
    }
    bool operator!=(const iterator &other) const { return m_index != other.m_index; }
    bool operator==(const iterator &other) const { return m_index == other.m_index; }

  private:
    void skip_removed() {
      while (m_index < m_owner.m_keys.length() && !m_owner.m_keys[m_index].live)
        ++m_index;
    }
    ordered_hash_map &m_owner;
    unsigned m_index;
  };
  // Entries in the order their keys were first put.
  iterator begin() { return iterator(*this, 0); }
  iterator end() { return iterator(*this, m_keys.length()); }

private:
  struct slot {
    Value value;
    // The key's index in the order.
    unsigned position;
  };
  struct ordered_key {
    key_type key;
    bool live;
  };

  void compact() {
    unsigned kept = 0;
    for (unsigned i = 0; i < m_keys.length(); i++)
      if (m_keys[i].live) {
        m_map.get(m_keys[i].key)->position = kept;
        m_keys[kept++] = m_keys[i];
      }
    m_keys.truncate(kept);
    m_removed = 0;
  }

  hash_map<KeyTraits, slot> m_map;
  auto_vec<ordered_key> m_keys;
  unsigned m_removed = 0;
};
