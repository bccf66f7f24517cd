// Open-addressing hash tables sized by primes, with double hashing, deleted
// markers, expansion before three quarters of the slots are used, and
// shrinking of tables that became far too large.
//
// A descriptor D gives the entry type D::value_type, the lookup key type
// D::compare_type and static functions hash (of an entry and of a key),
// equal (entry, key), mark_empty, mark_deleted, is_empty and is_deleted,
// plus D::empty_zero_p, true when a zero-filled entry is empty.
#pragma once

#include "hash-traits.h"
#include "portability/alloc-or-die.h"
#include "portability/hashtab.h"
#include "wox-assert.h"
#include "zgc-none.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <type_traits>

// The row of the prime table whose prime is the first at least N. N above
// the largest prime, 4294967291, is a contract failure.
uint32_t hash_table_higher_prime_index(uint64_t n);

// HASH modulo the prime of row INDEX, and 1 + HASH modulo that prime minus 2
// (the probe step), without a division.
inline hashval_t hash_table_mod1(hashval_t hash, uint32_t index) {
  return hashtab_mod(hash, index);
}
inline hashval_t hash_table_mod2(hashval_t hash, uint32_t index) {
  return 1 + hashtab_mod_m2(hash, index);
}

// How many slots hash_table::verify inspects for entries that compare equal
// to the key but hash differently. 0: verification inspects nothing.
extern uint32_t hash_table_verification_limit;

// Reports an equality operator that disagrees with the hash; does not return.
[[noreturn]] void hashtab_chk_error();

template <typename Descriptor> class hash_table {
public:
  using value_type = typename Descriptor::value_type;
  using compare_type = typename Descriptor::compare_type;
  static_assert(std::is_trivially_copyable_v<value_type>,
                "hash table entries live in zero-filled arrays and move as bytes");

  // A table with room for N entries before its first expansion check;
  // ZGC_ENTRIES takes the entry array from the zgc allocator, and
  // VERIFY_ON_LOOKUP runs verify before every lookup.
  explicit hash_table(uint64_t n = 13, bool zgc_entries = false, bool verify_on_lookup = false)
      : m_zgc_entries(zgc_entries), m_verify_on_lookup(verify_on_lookup) {
    m_prime_index = hash_table_higher_prime_index(n);
    m_size = hashtab_primes[m_prime_index].prime;
    m_entries = alloc_entries(m_size);
  }
  ~hash_table() { free_entries(m_entries); }
  hash_table(const hash_table &) = delete;
  hash_table &operator=(const hash_table &) = delete;

  // Slots, live entries, and slots in use including deleted ones.
  uint64_t size() const { return m_size; }
  uint64_t elements() const { return m_n_elements - m_n_deleted; }
  uint64_t elements_with_deleted() const { return m_n_elements; }
  uint64_t deleted() const { return m_n_deleted; }
  uint32_t searches() const { return m_searches; }
  uint32_t collisions() const { return m_collisions; }
  uint32_t prime_index() const { return m_prime_index; }

  // The entry equal to KEY, or an empty entry.
  value_type lookup(const compare_type &key, hashval_t hash) {
    value_type *slot = lookup_slot(key, hash, false);
    if (slot)
      return *slot;
    value_type empty{};
    Descriptor::mark_empty(empty);
    return empty;
  }
  value_type lookup(const compare_type &key) { return lookup(key, Descriptor::hash(key)); }

  // The slot of the entry equal to KEY. When there is none: null, or with
  // INSERT an empty slot that the caller must fill before the next
  // operation on the table.
  value_type *lookup_slot(const compare_type &key, hashval_t hash, bool insert);
  value_type *lookup_slot(const compare_type &key, bool insert) {
    return lookup_slot(key, Descriptor::hash(key), insert);
  }

  // Replaces the entry equal to KEY, if any, with a deleted marker.
  void remove(const compare_type &key, hashval_t hash) {
    if (value_type *slot = lookup_slot(key, hash, false))
      clear_slot(slot);
  }
  void remove(const compare_type &key) { remove(key, Descriptor::hash(key)); }
  // Replaces the live entry in SLOT with a deleted marker.
  void clear_slot(value_type *slot) {
    wox_assert(slot >= m_entries && slot < m_entries + m_size);
    wox_assert(!Descriptor::is_empty(*slot) && !Descriptor::is_deleted(*slot));
    Descriptor::mark_deleted(*slot);
    m_n_deleted++;
  }

  // Rehashes into a fresh array, resized when the table is too full or far
  // too empty; deleted markers disappear.
  void expand();
  // Removes every entry, keeping the size.
  void empty();
  // Checks that the slot handed out by the last insertion has been filled.
  void check_complete_insertion();
  void verify(const compare_type &key, hashval_t hash);

  class iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = typename hash_table::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = value_type *;
    using reference = value_type &;

    iterator(value_type *slot, value_type *limit) : m_slot(slot), m_limit(limit) { settle(); }
    value_type &operator*() const { return *m_slot; }
    value_type *operator->() const { return m_slot; }
    iterator &operator++() {
      ++m_slot;
      settle();
      return *this;
    }
    bool operator==(const iterator &other) const { return m_slot == other.m_slot; }
    bool operator!=(const iterator &other) const { return m_slot != other.m_slot; }

  private:
    void settle() {
      while (m_slot < m_limit && (Descriptor::is_empty(*m_slot) || Descriptor::is_deleted(*m_slot)))
        ++m_slot;
    }
    value_type *m_slot;
    value_type *m_limit;
  };
  // Live entries in slot order.
  iterator begin() { return iterator(m_entries, m_entries + m_size); }
  iterator end() { return iterator(m_entries + m_size, m_entries + m_size); }

private:
  value_type *alloc_entries(uint64_t n) const;
  void free_entries(value_type *entries) const;
  value_type *find_empty_slot_for_expand(hashval_t hash);

  value_type *m_pending_insertion = nullptr;
  value_type *m_entries;
  uint64_t m_size;
  uint64_t m_n_elements = 0;
  uint64_t m_n_deleted = 0;
  uint32_t m_searches = 0;
  uint32_t m_collisions = 0;
  uint32_t m_prime_index;
  bool m_zgc_entries;
  bool m_verify_on_lookup;
};

template <typename D>
typename hash_table<D>::value_type *hash_table<D>::alloc_entries(uint64_t n) const {
  value_type *entries;
  if (m_zgc_entries) {
    entries =
        static_cast<value_type *>(zgc_internal_cleared_alloc_(n * sizeof(value_type), nullptr));
    wox_assert(entries != nullptr);
  } else {
    entries = static_cast<value_type *>(calloc_or_die(n, sizeof(value_type)));
  }
  if constexpr (!D::empty_zero_p)
    for (uint64_t i = 0; i < n; i++)
      D::mark_empty(entries[i]);
  return entries;
}

template <typename D> void hash_table<D>::free_entries(value_type *entries) const {
  if (m_zgc_entries)
    zgc_release(entries);
  else
    std::free(entries);
}

template <typename D> void hash_table<D>::check_complete_insertion() {
  if (!m_pending_insertion)
    return;
  wox_assert(m_pending_insertion >= m_entries && m_pending_insertion < m_entries + m_size);
  wox_assert(!D::is_empty(*m_pending_insertion));
  m_pending_insertion = nullptr;
}

template <typename D> void hash_table<D>::verify(const compare_type &key, hashval_t hash) {
  const uint64_t limit =
      hash_table_verification_limit < m_size ? hash_table_verification_limit : m_size;
  uint64_t in_use = 0, deleted = 0;
  for (uint64_t i = 0; i < limit; i++) {
    value_type &entry = m_entries[i];
    if (D::is_empty(entry))
      continue;
    in_use++;
    if (D::is_deleted(entry))
      deleted++;
    else if (D::equal(entry, key) && D::hash(entry) != hash)
      hashtab_chk_error();
  }
  if (limit >= m_size)
    wox_assert(in_use == m_n_elements && deleted == m_n_deleted);
}

template <typename D>
typename hash_table<D>::value_type *hash_table<D>::lookup_slot(const compare_type &key,
                                                               hashval_t hash, bool insert) {
  check_complete_insertion();
  if (insert && m_n_elements * 4 >= m_size * 3)
    expand();
  if (m_verify_on_lookup)
    verify(key, hash);

  m_searches++;
  value_type *first_deleted = nullptr;
  uint64_t index = hash_table_mod1(hash, m_prime_index);
  value_type *entry = &m_entries[index];
  if (!D::is_empty(*entry)) {
    if (D::is_deleted(*entry))
      first_deleted = entry;
    else if (D::equal(*entry, key))
      return insert ? m_pending_insertion = entry : entry;
    const hashval_t step = hash_table_mod2(hash, m_prime_index);
    for (;;) {
      m_collisions++;
      index += step;
      if (index >= m_size)
        index -= m_size;
      entry = &m_entries[index];
      if (D::is_empty(*entry))
        break;
      if (D::is_deleted(*entry)) {
        if (!first_deleted)
          first_deleted = entry;
      } else if (D::equal(*entry, key)) {
        return insert ? m_pending_insertion = entry : entry;
      }
    }
  }
  if (!insert)
    return nullptr;
  if (first_deleted) {
    m_n_deleted--;
    D::mark_empty(*first_deleted);
    entry = first_deleted;
  } else {
    m_n_elements++;
  }
  return m_pending_insertion = entry;
}

template <typename D>
typename hash_table<D>::value_type *hash_table<D>::find_empty_slot_for_expand(hashval_t hash) {
  uint64_t index = hash_table_mod1(hash, m_prime_index);
  value_type *slot = &m_entries[index];
  if (D::is_empty(*slot))
    return slot;
  wox_assert(!D::is_deleted(*slot));
  const hashval_t step = hash_table_mod2(hash, m_prime_index);
  for (;;) {
    index += step;
    if (index >= m_size)
      index -= m_size;
    slot = &m_entries[index];
    if (D::is_empty(*slot))
      return slot;
    wox_assert(!D::is_deleted(*slot));
  }
}

template <typename D> void hash_table<D>::expand() {
  check_complete_insertion();
  value_type *old_entries = m_entries;
  const uint64_t old_size = m_size;
  const uint64_t live = elements();
  if (old_size < 2 * live || (old_size > 32 && old_size > 8 * live)) {
    m_prime_index = hash_table_higher_prime_index(2 * live);
    m_size = hashtab_primes[m_prime_index].prime;
  }
  m_entries = alloc_entries(m_size);

  uint64_t moved = 0, deleted = 0;
  for (uint64_t i = 0; i < old_size; i++) {
    value_type &entry = old_entries[i];
    if (D::is_empty(entry))
      continue;
    if (D::is_deleted(entry)) {
      deleted++;
      continue;
    }
    *find_empty_slot_for_expand(D::hash(entry)) = entry;
    moved++;
  }
  wox_assert(moved == live && deleted == m_n_deleted);
  m_n_elements = live;
  m_n_deleted = 0;
  free_entries(old_entries);
}

template <typename D> void hash_table<D>::empty() {
  check_complete_insertion();
  for (uint64_t i = 0; i < m_size; i++)
    D::mark_empty(m_entries[i]);
  m_n_elements = 0;
  m_n_deleted = 0;
}

// What hash_map and hash_set share: one table whose entries hold keys of
// KeyTraits, and the operations that pass straight through to it.
template <typename KeyTraits, typename Descriptor> class keyed_hash_table {
public:
  using key_type = typename KeyTraits::key_type;
  using table_type = hash_table<Descriptor>;

  keyed_hash_table(uint64_t n, bool zgc_entries, bool verify_on_lookup)
      : m_table(n, zgc_entries, verify_on_lookup) {}

  void remove(const key_type &key) { m_table.remove(key, KeyTraits::hash(key)); }
  uint64_t elements() const { return m_table.elements(); }
  bool is_empty() const { return elements() == 0; }
  void empty() { m_table.empty(); }

  // Live entries in slot order.
  typename table_type::iterator begin() { return m_table.begin(); }
  typename table_type::iterator end() { return m_table.end(); }

  table_type &table() { return m_table; }

protected:
  // The two key values that mark slots can never be stored.
  static void check_key(const key_type &key) {
    wox_assert(!KeyTraits::is_empty(key) && !KeyTraits::is_deleted(key));
  }

  table_type m_table;
};
