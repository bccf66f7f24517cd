// An open-addressing hash table of untyped entries, sized by primes and
// driven entirely by callbacks, plus the hash functions shared across the
// system. Failures return null or abort; the table never asserts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Slot markers: every other entry value is a live entry.
inline constexpr void *HASHTAB_EMPTY_ENTRY = nullptr;
inline void *const HASHTAB_DELETED_ENTRY = reinterpret_cast<void *>(1);

using hashtab_hash_fn = uint32_t (*)(const void *entry);
// Non-zero when the entry in the table equals the lookup key.
using hashtab_equal_fn = int (*)(const void *entry, const void *key);
// Called with an entry as it leaves the table.
using hashtab_delete_fn = void (*)(void *entry);
// Returns zeroed memory for `count` elements of `size` bytes, or null.
using hashtab_alloc_fn = void *(*)(size_t count, size_t size);
using hashtab_free_fn = void (*)(void *memory);
using hashtab_alloc_with_argument_fn = void *(*)(void *argument, size_t count, size_t size);
using hashtab_free_with_argument_fn = void (*)(void *argument, void *memory);
// Called with a live slot's address; a return of 0 stops the walk.
using hashtab_traverse_fn = int (*)(void **slot, void *data);

enum hashtab_insert_option { HASHTAB_NO_INSERT = 0, HASHTAB_INSERT = 1 };

struct hashtab {
  hashtab_hash_fn hash;
  hashtab_equal_fn equal;
  hashtab_delete_fn delete_entry; // may be null
  void **entries;
  uint64_t size;          // number of slots, a prime of the table below
  uint64_t element_count; // non-empty slots, deleted ones included
  uint64_t deleted_count;
  uint32_t searches;
  uint32_t collisions;
  hashtab_alloc_fn alloc;
  hashtab_free_fn free;
  void *argument;
  hashtab_alloc_with_argument_fn alloc_with_argument;
  hashtab_free_with_argument_fn free_with_argument;
  uint32_t prime_index;
  // Which allocator pair made the record and the entry array, so that each
  // goes back through the pair it came from even after the callbacks change.
  bool record_from_argument_pair;
  bool entries_from_argument_pair;
};

// One row of the prime table: the largest prime below a power of two, with
// fixed-point reciprocals of the prime and of the prime minus 2 that make
// hashtab_mod and hashtab_mod_m2 exact for every 32-bit hash.
struct hashtab_prime_row {
  uint32_t prime;
  uint32_t inverse;
  uint32_t inverse_m2;
  uint32_t shift;
};

constexpr unsigned hashtab_prime_count = 30;
extern const std::array<hashtab_prime_row, hashtab_prime_count> hashtab_primes;

// The first row whose prime is at least `n`; aborts with a message when no
// prime is large enough.
uint32_t hashtab_prime_index(uint64_t n);

// Reduction of `hash` by a prime through a multiply and shifts.
inline uint32_t hashtab_reduce(uint32_t hash, uint32_t prime, uint32_t inverse, uint32_t shift) {
  uint32_t t = uint32_t((uint64_t(hash) * inverse) >> 32);
  uint32_t q = (t + ((hash - t) >> 1)) >> shift;
  return hash - q * prime;
}

// hash % the row's prime.
inline uint32_t hashtab_mod(uint32_t hash, uint32_t index) {
  const hashtab_prime_row &row = hashtab_primes[index];
  return hashtab_reduce(hash, row.prime, row.inverse, row.shift);
}

// hash % (the row's prime - 2).
inline uint32_t hashtab_mod_m2(uint32_t hash, uint32_t index) {
  const hashtab_prime_row &row = hashtab_primes[index];
  return hashtab_reduce(hash, row.prime - 2, row.inverse_m2, row.shift);
}

hashtab *hashtab_create_with_allocators(uint64_t n, hashtab_hash_fn hash, hashtab_equal_fn equal,
                                        hashtab_delete_fn delete_entry,
                                        hashtab_alloc_fn table_alloc, hashtab_alloc_fn entry_alloc,
                                        hashtab_free_fn free);
hashtab *hashtab_create_with_allocator(uint64_t n, hashtab_hash_fn hash, hashtab_equal_fn equal,
                                       hashtab_delete_fn delete_entry, hashtab_alloc_fn alloc,
                                       hashtab_free_fn free);
// Allocates through calloc_or_die: never returns null.
hashtab *hashtab_create(uint64_t n, hashtab_hash_fn hash, hashtab_equal_fn equal,
                        hashtab_delete_fn delete_entry);
// Allocates through calloc: may return null.
hashtab *hashtab_create_unchecked(uint64_t n, hashtab_hash_fn hash, hashtab_equal_fn equal,
                                  hashtab_delete_fn delete_entry);
hashtab *hashtab_create_with_argument(uint64_t n, hashtab_hash_fn hash, hashtab_equal_fn equal,
                                      hashtab_delete_fn delete_entry, void *argument,
                                      hashtab_alloc_with_argument_fn alloc,
                                      hashtab_free_with_argument_fn free);
void hashtab_set_callbacks_with_argument(hashtab *table, hashtab_hash_fn hash,
                                         hashtab_equal_fn equal, hashtab_delete_fn delete_entry,
                                         void *argument, hashtab_alloc_with_argument_fn alloc,
                                         hashtab_free_with_argument_fn free);

void hashtab_delete(hashtab *table);
void hashtab_remove_all(hashtab *table);

void *hashtab_find_with_hash(hashtab *table, const void *key, uint32_t hash);
void *hashtab_lookup(hashtab *table, const void *key);

// The slot holding the entry equal to `key`; when there is none, null, or
// with HASHTAB_INSERT a free slot the caller must fill. Null also when a
// needed resize cannot get memory.
void **hashtab_find_slot_with_hash(hashtab *table, const void *key, uint32_t hash,
                                   hashtab_insert_option insert);
void **hashtab_find_slot(hashtab *table, const void *key, hashtab_insert_option insert);

void hashtab_remove_element_with_hash(hashtab *table, const void *key, uint32_t hash);
void hashtab_remove_element(hashtab *table, const void *key);
// Aborts unless the slot lies in the table and holds a live entry.
void hashtab_clear_slot(hashtab *table, void **slot);

void hashtab_traverse_fixed(hashtab *table, hashtab_traverse_fn callback, void *data);
// Shrinks a sparse table first.
void hashtab_traverse(hashtab *table, hashtab_traverse_fn callback, void *data);

inline uint64_t hashtab_slot_count(const hashtab *table) {
  return table->size;
}
inline uint64_t hashtab_element_count(const hashtab *table) {
  return table->element_count - table->deleted_count;
}
double hashtab_collision_rate(const hashtab *table);

uint32_t hashtab_hash_string(const void *text);
int hashtab_string_equal(const void *a, const void *b);
int hashtab_pointer_equal(const void *a, const void *b);
uint32_t hashtab_pointer_hash(const void *pointer);
// Jenkins' lookup2 hash of `length` bytes, starting from `initial`.
uint32_t jenkins_lookup2_hash(const void *data, uint32_t length, uint32_t initial);
// One lookup2 mix of three 32-bit values, for hashes built from fields.
void jenkins_lookup2_mix(uint32_t &a, uint32_t &b, uint32_t &c);
