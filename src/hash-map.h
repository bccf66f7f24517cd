// Maps over hash_table: each slot holds a key and its value, and the key
// carries the empty and deleted markers. KeyTraits is a key description of
// hash-traits.h, e.g. hash_map<int_hash<int, -1, -2>, summary *>.
#pragma once

#include "hash-table.h"

template <typename Key, typename Value> struct hash_map_entry {
  Key key;
  Value value;
};

template <typename KeyTraits, typename Value> struct hash_map_descriptor {
  using key_type = typename KeyTraits::key_type;
  using value_type = hash_map_entry<key_type, Value>;
  using compare_type = key_type;
  static constexpr bool empty_zero_p = KeyTraits::empty_zero_p;

  static hashval_t hash(const value_type &e) { return KeyTraits::hash(e.key); }
  static hashval_t hash(const key_type &key) { return KeyTraits::hash(key); }
  static bool equal(const value_type &e, const key_type &key) {
    return KeyTraits::equal(e.key, key);
  }
  static void mark_empty(value_type &e) { KeyTraits::mark_empty(e.key); }
  static void mark_deleted(value_type &e) { KeyTraits::mark_deleted(e.key); }
  static bool is_empty(const value_type &e) { return KeyTraits::is_empty(e.key); }
  static bool is_deleted(const value_type &e) { return KeyTraits::is_deleted(e.key); }
};

template <typename KeyTraits, typename Value>
class hash_map : public keyed_hash_table<KeyTraits, hash_map_descriptor<KeyTraits, Value>> {
  using base = keyed_hash_table<KeyTraits, hash_map_descriptor<KeyTraits, Value>>;

public:
  using key_type = typename KeyTraits::key_type;
  using entry = hash_map_entry<key_type, Value>;

  explicit hash_map(uint64_t n = 13, bool zgc_entries = false, bool verify_on_lookup = false)
      : base(n, zgc_entries, verify_on_lookup) {}

  // Sets the value of KEY; returns whether KEY was already present.
  bool put(const key_type &key, const Value &value) {
    bool existed;
    get_or_insert(key, &existed) = value;
    return existed;
  }

  // The value of KEY, or null.
  Value *get(const key_type &key) {
    entry *slot = this->m_table.lookup_slot(key, KeyTraits::hash(key), false);
    return slot ? &slot->value : nullptr;
  }

  // The value of KEY, inserted value-initialised when absent.
  Value &get_or_insert(const key_type &key, bool *existed = nullptr) {
    base::check_key(key);
    entry *slot = this->m_table.lookup_slot(key, KeyTraits::hash(key), true);
    const bool found = !KeyTraits::is_empty(slot->key);
    if (!found) {
      slot->key = key;
      slot->value = Value();
    }
    if (existed)
      *existed = found;
    return slot->value;
  }
};
