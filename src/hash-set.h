// Sets over hash_table whose slots hold the keys themselves. KeyTraits is a
// key description of hash-traits.h, e.g. hash_set<int_hash<int, 0, 1>>.
#pragma once

#include "hash-table.h"

template <typename KeyTraits> class hash_set {
public:
  using key_type = typename KeyTraits::key_type;
  using table_type = hash_table<KeyTraits>;

  explicit hash_set(uint64_t n = 13, bool zgc_entries = false, bool verify_on_lookup = false)
      : m_table(n, zgc_entries, verify_on_lookup) {}

  // Adds KEY; returns whether it was already present.
  bool add(const key_type &key) {
    wox_assert(!KeyTraits::is_empty(key) && !KeyTraits::is_deleted(key));
    key_type *slot = m_table.lookup_slot(key, KeyTraits::hash(key), true);
    if (!KeyTraits::is_empty(*slot))
      return true;
    *slot = key;
    return false;
  }

  bool contains(const key_type &key) {
    return m_table.lookup_slot(key, KeyTraits::hash(key), false) != nullptr;
  }
  void remove(const key_type &key) { m_table.remove(key, KeyTraits::hash(key)); }
  uint64_t elements() const { return m_table.elements(); }
  bool is_empty() const { return elements() == 0; }
  void empty() { m_table.empty(); }

  // Keys in slot order.
  typename table_type::iterator begin() { return m_table.begin(); }
  typename table_type::iterator end() { return m_table.end(); }

  table_type &table() { return m_table; }

private:
  table_type m_table;
};
