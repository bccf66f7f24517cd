// Sets over hash_table whose slots hold the keys themselves. KeyTraits is a
// key description of hash-traits.h, e.g. hash_set<int_hash<int, 0, 1>>.
#pragma once

#include "hash-table.h"

template <typename KeyTraits> class hash_set : public keyed_hash_table<KeyTraits, KeyTraits> {
  using base = keyed_hash_table<KeyTraits, KeyTraits>;

public:
  using key_type = typename KeyTraits::key_type;

  explicit hash_set(uint64_t n = 13, bool zgc_entries = false, bool verify_on_lookup = false)
      : base(n, zgc_entries, verify_on_lookup) {}

  // Adds KEY; returns whether it was already present.
  bool add(const key_type &key) {
    base::check_key(key);
    key_type *slot = this->m_table.lookup_slot(key, KeyTraits::hash(key), true);
    if (!KeyTraits::is_empty(*slot))
      return true;
    *slot = key;
    return false;
  }

  bool contains(const key_type &key) {
    return this->m_table.lookup_slot(key, KeyTraits::hash(key), false) != nullptr;
  }
};
