// Maps over hash_table: each slot holds a key and its value, and the key
// carries the empty and deleted markers. KeyTraits is a key description of
// hash-traits.h, e.g. hash_map<int_hash<int, -1, -2>, summary *>.
#pragma once

#include "hash-table.h"

template <typename KeyTraits, typename Value> class hash_map {
public:
  using key_type = typename KeyTraits::key_type;
  struct entry {
    key_type key;
    Value value;
  };

private:
  struct descriptor {
    using value_type = entry;
    using compare_type = key_type;
    static constexpr bool empty_zero_p = KeyTraits::empty_zero_p;
    static hashval_t hash(const entry &e) { return KeyTraits::hash(e.key); }
    static hashval_t hash(const key_type &key) { return KeyTraits::hash(key); }
    static bool equal(const entry &e, const key_type &key) { return KeyTraits::equal(e.key, key); }
    static void mark_empty(entry &e) { KeyTraits::mark_empty(e.key); }
    static void mark_deleted(entry &e) { KeyTraits::mark_deleted(e.key); }
    static bool is_empty(const entry &e) { return KeyTraits::is_empty(e.key); }
    static bool is_deleted(const entry &e) { return KeyTraits::is_deleted(e.key); }
  };

public:
  using table_type = hash_table<descriptor>;

  explicit hash_map(uint64_t n = 13, bool zgc_entries = false, bool verify_on_lookup = false)
      : m_table(n, zgc_entries, verify_on_lookup) {}

  // Sets the value of KEY; returns whether KEY was already present.
  bool put(const key_type &key, const Value &value) {
    check_key(key);
    entry *slot = m_table.lookup_slot(key, KeyTraits::hash(key), true);
    const bool existed = !descriptor::is_empty(*slot);
    if (!existed)
      slot->key = key;
    slot->value = value;
    return existed;
  }

  // The value of KEY, or null.
  Value *get(const key_type &key) {
    entry *slot = m_table.lookup_slot(key, KeyTraits::hash(key), false);
    return slot ? &slot->value : nullptr;
  }

  // The value of KEY, inserted value-initialised when absent.
  Value &get_or_insert(const key_type &key, bool *existed = nullptr) {
    check_key(key);
    entry *slot = m_table.lookup_slot(key, KeyTraits::hash(key), true);
    const bool found = !descriptor::is_empty(*slot);
    if (!found) {
      slot->key = key;
      slot->value = Value();
    }
    if (existed)
      *existed = found;
    return slot->value;
  }

  void remove(const key_type &key) { m_table.remove(key, KeyTraits::hash(key)); }
  uint64_t elements() const { return m_table.elements(); }
  bool is_empty() const { return elements() == 0; }
  void empty() { m_table.empty(); }

  // Live entries in slot order.
  typename table_type::iterator begin() { return m_table.begin(); }
  typename table_type::iterator end() { return m_table.end(); }

  table_type &table() { return m_table; }

private:
  static void check_key(const key_type &key) {
    wox_assert(!KeyTraits::is_empty(key) && !KeyTraits::is_deleted(key));
  }

  table_type m_table;
};
