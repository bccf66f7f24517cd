/*
 * Stores untyped pointers in an open-addressing table that uses double hashing over a prime number
 * of slots. The hash modulo the prime picks the first slot, and one plus the hash modulo the prime
 * minus 2 gives the stride. Removal leaves a marker that searches step over and insertion may
 * reuse, so used slots and markers are counted separately. Insertion checks the load first and may
 * rebuild the array, which makes slot addresses obtained earlier stale.
 */
#include "portability/hashtab.h"

#include "portability/alloc-or-die.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The prime table is worked out by the compiler: row k - 3 holds the largest
// prime below 2^k, and the multipliers follow from the prime.
namespace {

// Square-and-multiply over the exponent's bits, lowest first. Products fit in 64 bits as long as
// the modulus is at most 2^32. For 2^5 mod 7 the result goes 1, 2, 2, 4.
constexpr uint64_t power_mod(uint64_t base, uint64_t exponent, uint64_t modulus) {
  uint64_t result = 1;
  base %= modulus;
  for (; exponent; exponent >>= 1) {
    if (exponent & 1)
      result = result * base % modulus;
    base = base * base % modulus;
  }
  return result;
}

// Miller-Rabin with the bases 2, 7 and 61 decides every 32-bit number.
constexpr bool is_prime(uint64_t n) {
  if (n < 2)
    return false;
  // These divisions also settle an n equal to one of the bases; that base would reduce to 0 below
  // and a prime would be taken for composite.
  for (uint64_t small : {2, 3, 5, 7, 61})
    if (n % small == 0)
      return n == small;
  uint64_t odd = n - 1;
  int twos = 0;
  while (odd % 2 == 0) {
    odd /= 2;
    ++twos;
  }
  // For 13, n - 1 is 3 * 2^2: base 2 gives 2^3 = 8, and one squaring gives 64 % 13 = 12, which is
  // n - 1, so this base does not show 13 to be composite.
  for (uint64_t base : {2, 7, 61}) {
    uint64_t x = power_mod(base, odd, n);
    if (x == 1 || x == n - 1)
      continue;
    bool composite = true;
    for (int i = 1; i < twos && composite; ++i) {
      x = x * x % n;
      composite = x != n - 1;
    }
    if (composite)
      return false;
  }
  return true;
}

constexpr uint32_t bit_count(uint64_t n) {
  uint32_t bits = 0;
  for (; n; n >>= 1)
    ++bits;
  return bits;
}

// The multiplier m = floor(2^32 * (2^l - d) / d) + 1 with l the number of
// bits of d; together with hashtab_reduce's add-and-halve step it gives
// floor(h / d) exactly for every 32-bit h when d is not a power of two.
constexpr uint32_t reciprocal(uint64_t divisor) {
  // For 7, l is 3 and the result is floor(2^32 / 7) + 1 = 613566757. Reducing hash 100 then gives
  // t = 14, q = (14 + 43) >> 2 = 14 and remainder 2.
  uint64_t l = bit_count(divisor);
  return uint32_t((((uint64_t(1) << l) - divisor) << 32) / divisor + 1);
}

constexpr std::array<hashtab_prime_row, hashtab_prime_count> make_prime_rows() {
  std::array<hashtab_prime_row, hashtab_prime_count> rows{};
  for (unsigned k = 3; k < 3 + hashtab_prime_count; ++k) {
    uint64_t p = (uint64_t(1) << k) - 1;
    while (!is_prime(p))
      --p;
    // One shift serves both reciprocals because the prime and the prime minus 2 have the same bit
    // length, as 7 and 5 both take three bits.
    rows[k - 3] = {uint32_t(p), reciprocal(p), reciprocal(p - 2), bit_count(p) - 1};
  }
  return rows;
}

} // namespace

// The extern declaration in the header gives this table external linkage, which constexpr alone
// would not, so the inline reductions there can use it from other source files.
constexpr std::array<hashtab_prime_row, hashtab_prime_count> hashtab_primes = make_prime_rows();
static_assert(hashtab_primes[0].prime == 7 && hashtab_primes[1].prime == 13);
static_assert(hashtab_primes[29].prime == 4294967291u && hashtab_primes[29].inverse == 6 &&
              hashtab_primes[29].inverse_m2 == 8);

// Binary search for the first prime not below n: 100 ends at row 4, prime 127, and 0 ends at row
// 0, prime 7.
uint32_t hashtab_prime_index(uint64_t n) {
  uint32_t low = 0, high = hashtab_prime_count;
  while (low != high) {
    uint32_t middle = low + (high - low) / 2;
    if (n > hashtab_primes[middle].prime)
      low = middle + 1;
    else
      high = middle;
  }
  if (low == hashtab_prime_count) {
    std::fprintf(stderr, "Cannot find prime bigger than %lu\n", (unsigned long)n);
    std::abort();
  }
  return low;
}

namespace {

// Entry arrays come from the argument pair when it is set; the flag records
// which pair made the array so that it is freed through the same pair.
void **allocate_entries(hashtab *table, uint64_t size, bool &from_argument_pair) {
  // The memory must arrive zeroed, because a zero slot is what reads as empty and no caller here
  // clears a new array.
  from_argument_pair = table->alloc_with_argument != nullptr;
  void *entries = from_argument_pair
                      ? table->alloc_with_argument(table->argument, size, sizeof(void *))
                      : table->alloc(size, sizeof(void *));
  return static_cast<void **>(entries);
}

void release(const hashtab *table, void *memory, bool from_argument_pair) {
  // Without a free function in the chosen pair the memory is simply left to whoever owns the
  // allocator.
  if (!from_argument_pair) {
    if (table->free)
      table->free(memory);
  } else if (table->free_with_argument) {
    table->free_with_argument(table->argument, memory);
  }
}

void delete_live_entries(hashtab *table) {
  if (!table->delete_entry)
    return;
  // The test comes before the decrement, so the unsigned counter still reaches slot 0 and then
  // stops.
  for (uint64_t i = table->size; i-- > 0;) {
    void *entry = table->entries[i];
    if (entry != HASHTAB_EMPTY_ENTRY && entry != HASHTAB_DELETED_ENTRY)
      table->delete_entry(entry);
  }
}

// The first empty slot on `hash`'s probe path, for an entry known to be
// absent (used when re-placing entries after a resize).
void **find_empty_slot(hashtab *table, uint32_t hash) {
  uint32_t index = hashtab_mod(hash, table->prime_index);
  void **slot = &table->entries[index];
  if (*slot == HASHTAB_EMPTY_ENTRY)
    return slot;
  // A freshly allocated array holds no deletion markers, so meeting one means the table is
  // corrupt.
  if (*slot == HASHTAB_DELETED_ENTRY)
    std::abort();
  // The stride lies between 1 and the prime minus 2, and stepping modulo a prime reaches each slot
  // before repeating. With 7 slots, hash 23 starts at 2 with stride 4 and visits 2, 6, 3, 0, 4, 1,
  // 5.
  uint32_t step = 1 + hashtab_mod_m2(hash, table->prime_index);
  for (;;) {
    index += step;
    if (index >= table->size)
      index -= table->size;
    slot = &table->entries[index];
    if (*slot == HASHTAB_EMPTY_ENTRY)
      return slot;
    if (*slot == HASHTAB_DELETED_ENTRY)
      std::abort();
  }
}

// Grows a crowded table or shrinks a sparse one; 0 when memory runs out, with
// the table unchanged.
int resize(hashtab *table) {
  void **old_entries = table->entries;
  uint64_t old_size = table->size;
  bool old_from_argument_pair = table->entries_from_argument_pair;
  uint64_t live = table->element_count - table->deleted_count;
  uint32_t prime_index = table->prime_index;
  // With 7 slots and 6 live entries the new size is 13; with 251 slots and 10 live entries it is
  // 31. In between, the size stays and the rebuild only sheds deletion markers.
  if (old_size < 2 * live || (old_size > 32 && old_size > 8 * live))
    prime_index = hashtab_prime_index(2 * live);
  uint64_t size = hashtab_primes[prime_index].prime;

  bool from_argument_pair;
  void **entries = allocate_entries(table, size, from_argument_pair);
  if (!entries)
    return 0;
  table->entries = entries;
  table->entries_from_argument_pair = from_argument_pair;
  table->size = size;
  table->prime_index = prime_index;
  table->element_count = live;
  table->deleted_count = 0;
  // Entries are placed by the table's own hash callback, so a hash passed to the _with_hash
  // functions must equal what that callback returns for the entry, or the entry is lost to lookups
  // after a rebuild.
  for (uint64_t i = 0; i < old_size; ++i) {
    void *entry = old_entries[i];
    if (entry != HASHTAB_EMPTY_ENTRY && entry != HASHTAB_DELETED_ENTRY)
      *find_empty_slot(table, table->hash(entry)) = entry;
  }
  // The saved flag is needed here, since the table's flag now describes the new array.
  release(table, old_entries, old_from_argument_pair);
  return 1;
}

hashtab *create(uint64_t n, hashtab_hash_fn hash, hashtab_equal_fn equal,
                hashtab_delete_fn delete_entry, hashtab_alloc_fn table_alloc,
                hashtab_alloc_fn entry_alloc, hashtab_free_fn free, void *argument,
                hashtab_alloc_with_argument_fn alloc_with_argument,
                hashtab_free_with_argument_fn free_with_argument) {
  // n is a minimum number of slots, not of entries: 100 gives 127 slots, and an insertion that
  // finds 96 of them used triggers a resize.
  uint32_t prime_index = hashtab_prime_index(n);
  void *record = alloc_with_argument ? alloc_with_argument(argument, 1, sizeof(hashtab))
                                     : table_alloc(1, sizeof(hashtab));
  if (!record)
    return nullptr;
  hashtab *table = static_cast<hashtab *>(record);
  std::memset(table, 0, sizeof *table);
  // The callbacks and both allocators must be in place before the entry array is requested, and
  // also before release can undo a failed creation.
  hashtab_set_callbacks_with_argument(table, hash, equal, delete_entry, argument,
                                      alloc_with_argument, free_with_argument);
  table->alloc = entry_alloc;
  table->free = free;
  table->record_from_argument_pair = alloc_with_argument != nullptr;
  table->prime_index = prime_index;
  table->size = hashtab_primes[prime_index].prime;
  table->entries = allocate_entries(table, table->size, table->entries_from_argument_pair);
  if (!table->entries) {
    release(table, table, table->record_from_argument_pair);
    return nullptr;
  }
  return table;
}

} // namespace

hashtab *hashtab_create_with_allocators(uint64_t n, hashtab_hash_fn hash, hashtab_equal_fn equal,
                                        hashtab_delete_fn delete_entry,
                                        hashtab_alloc_fn table_alloc, hashtab_alloc_fn entry_alloc,
                                        hashtab_free_fn free) {
  return create(n, hash, equal, delete_entry, table_alloc, entry_alloc, free, nullptr, nullptr,
                nullptr);
}

hashtab *hashtab_create_with_allocator(uint64_t n, hashtab_hash_fn hash, hashtab_equal_fn equal,
                                       hashtab_delete_fn delete_entry, hashtab_alloc_fn alloc,
                                       hashtab_free_fn free) {
  return create(n, hash, equal, delete_entry, alloc, alloc, free, nullptr, nullptr, nullptr);
}

hashtab *hashtab_create(uint64_t n, hashtab_hash_fn hash, hashtab_equal_fn equal,
                        hashtab_delete_fn delete_entry) {
  // The lambda captures nothing, so it converts to the plain function pointer that the table
  // stores.
  auto alloc = [](size_t count, size_t size) { return calloc_or_die(count, size); };
  return hashtab_create_with_allocator(n, hash, equal, delete_entry, alloc, std::free);
}

hashtab *hashtab_create_unchecked(uint64_t n, hashtab_hash_fn hash, hashtab_equal_fn equal,
                                  hashtab_delete_fn delete_entry) {
  return hashtab_create_with_allocator(n, hash, equal, delete_entry, std::calloc, std::free);
}

hashtab *hashtab_create_with_argument(uint64_t n, hashtab_hash_fn hash, hashtab_equal_fn equal,
                                      hashtab_delete_fn delete_entry, void *argument,
                                      hashtab_alloc_with_argument_fn alloc,
                                      hashtab_free_with_argument_fn free) {
  // The plain allocators stay null, so the argument allocator must be set now and must remain set
  // for later resizes.
  return create(n, hash, equal, delete_entry, nullptr, nullptr, nullptr, argument, alloc, free);
}

void hashtab_set_callbacks_with_argument(hashtab *table, hashtab_hash_fn hash,
                                         hashtab_equal_fn equal, hashtab_delete_fn delete_entry,
                                         void *argument, hashtab_alloc_with_argument_fn alloc,
                                         hashtab_free_with_argument_fn free) {
  // Nothing is rehashed, so the new hash and equality must agree with the placement of entries
  // already stored. The flags record only the kind of pair, so a new argument pair must be able to
  // free what the earlier one allocated.
  table->hash = hash;
  table->equal = equal;
  table->delete_entry = delete_entry;
  table->argument = argument;
  table->alloc_with_argument = alloc;
  table->free_with_argument = free;
}

void hashtab_delete(hashtab *table) {
  // The record goes last because it holds the array pointer and the callbacks that the first two
  // steps use.
  delete_live_entries(table);
  release(table, table->entries, table->entries_from_argument_pair);
  release(table, table, table->record_from_argument_pair);
}

void hashtab_remove_all(hashtab *table) {
  delete_live_entries(table);
  // A huge table that is emptied is replaced by a small one rather than
  // zero-filled; when no memory can be had, the old array is cleared instead.
  constexpr uint64_t large_table = 128 * 1024;
  constexpr uint32_t small_index = 5; // 251 slots, the prime for 128
  bool from_argument_pair = false;
  // A table of 131071 slots is kept and cleared; the next size, 262139, is above the limit and
  // gets replaced.
  void **entries =
      table->size > large_table
          ? allocate_entries(table, hashtab_primes[small_index].prime, from_argument_pair)
          : nullptr;
  if (entries) {
    release(table, table->entries, table->entries_from_argument_pair);
    table->entries = entries;
    table->entries_from_argument_pair = from_argument_pair;
    table->prime_index = small_index;
    table->size = hashtab_primes[small_index].prime;
  } else {
    std::memset(table->entries, 0, table->size * sizeof(void *));
  }
  // The search and collision statistics are kept; only the occupancy counts restart.
  table->element_count = 0;
  table->deleted_count = 0;
}

void *hashtab_find_with_hash(hashtab *table, const void *key, uint32_t hash) {
  ++table->searches;
  uint64_t size = table->size;
  uint32_t index = hashtab_mod(hash, table->prime_index);
  void *entry = table->entries[index];
  if (entry == HASHTAB_EMPTY_ENTRY)
    return nullptr;
  // A deletion marker does not end the search, since the wanted entry may have been placed further
  // along the path while that slot was occupied.
  if (entry != HASHTAB_DELETED_ENTRY && table->equal(entry, key))
    return entry;
  uint32_t step = 1 + hashtab_mod_m2(hash, table->prime_index);
  // The loop ends because insertion keeps at least one slot empty: it resizes or fails once three
  // quarters are used.
  for (;;) {
    ++table->collisions;
    index += step;
    if (index >= size)
      index -= size;
    entry = table->entries[index];
    if (entry == HASHTAB_EMPTY_ENTRY)
      return nullptr;
    if (entry != HASHTAB_DELETED_ENTRY && table->equal(entry, key))
      return entry;
  }
}

void *hashtab_lookup(hashtab *table, const void *key) {
  return hashtab_find_with_hash(table, key, table->hash(key));
}

void **hashtab_find_slot_with_hash(hashtab *table, const void *key, uint32_t hash,
                                   hashtab_insert_option insert) {
  // Markers count towards the load, as they lengthen searches just like live entries. Only
  // insertion can resize, so a plain search leaves slot addresses valid.
  if (insert == HASHTAB_INSERT && table->element_count * 4 >= table->size * 3 && !resize(table))
    return nullptr;
  ++table->searches;
  uint64_t size = table->size;
  uint32_t index = hashtab_mod(hash, table->prime_index);
  void **first_deleted = nullptr;
  void **slot = &table->entries[index];
  uint32_t step = 0;
  for (;;) {
    if (*slot == HASHTAB_EMPTY_ENTRY)
      break;
    if (*slot == HASHTAB_DELETED_ENTRY) {
      // The first marker is remembered but the search goes on to an empty slot, because an equal
      // entry further along must be found rather than duplicated.
      if (!first_deleted)
        first_deleted = slot;
    } else if (table->equal(*slot, key)) {
      return slot;
    }
    // Zero means not yet computed; a real stride is at least 1, so the second reduction is skipped
    // when the first slot decides.
    if (!step)
      step = 1 + hashtab_mod_m2(hash, table->prime_index);
    ++table->collisions;
    index += step;
    if (index >= size)
      index -= size;
    slot = &table->entries[index];
  }
  if (insert == HASHTAB_NO_INSERT)
    return nullptr;
  if (first_deleted) {
    // The reused slot was already in element_count, so only the number of markers changes.
    --table->deleted_count;
    *first_deleted = HASHTAB_EMPTY_ENTRY;
    return first_deleted;
  }
  // The slot is counted before the caller stores into it, so one left empty would stay counted.
  ++table->element_count;
  return slot;
}

void **hashtab_find_slot(hashtab *table, const void *key, hashtab_insert_option insert) {
  return hashtab_find_slot_with_hash(table, key, table->hash(key), insert);
}

void hashtab_remove_element_with_hash(hashtab *table, const void *key, uint32_t hash) {
  void **slot = hashtab_find_slot_with_hash(table, key, hash, HASHTAB_NO_INSERT);
  if (!slot)
    return;
  // The callback runs while the slot still holds the entry. The slot then becomes a marker, not
  // empty, so that paths running through it stay unbroken.
  if (table->delete_entry)
    table->delete_entry(*slot);
  *slot = HASHTAB_DELETED_ENTRY;
  ++table->deleted_count;
}

void hashtab_remove_element(hashtab *table, const void *key) {
  hashtab_remove_element_with_hash(table, key, table->hash(key));
}

void hashtab_clear_slot(hashtab *table, void **slot) {
  // The range tests come first, so the slot is read only when it lies inside the array.
  if (slot < table->entries || slot >= table->entries + table->size ||
      *slot == HASHTAB_EMPTY_ENTRY || *slot == HASHTAB_DELETED_ENTRY)
    std::abort();
  if (table->delete_entry)
    table->delete_entry(*slot);
  *slot = HASHTAB_DELETED_ENTRY;
  ++table->deleted_count;
}

// The callback may clear the slot it is given, since clearing moves no other entry.
void hashtab_traverse_fixed(hashtab *table, hashtab_traverse_fn callback, void *data) {
  for (uint64_t i = 0; i < table->size; ++i) {
    void **slot = &table->entries[i];
    if (*slot != HASHTAB_EMPTY_ENTRY && *slot != HASHTAB_DELETED_ENTRY && !callback(slot, data))
      return;
  }
}

void hashtab_traverse(hashtab *table, hashtab_traverse_fn callback, void *data) {
  // This matches the shrink condition in resize. Entries may move, and a failed allocation is
  // harmless because the walk then uses the old array.
  if (table->size > 32 && table->size > 8 * hashtab_element_count(table))
    resize(table);
  hashtab_traverse_fixed(table, callback, data);
}

double hashtab_collision_rate(const hashtab *table) {
  if (table->searches == 0)
    return 0.0;
  // The average number of extra probes per search.
  return double(table->collisions) / double(table->searches);
}

uint32_t hashtab_hash_string(const void *text) {
  uint32_t r = 0;
  // Unsigned bytes make the result independent of whether char is signed, and the arithmetic wraps
  // modulo 2^32: "a" gives 97 - 113, stored as 4294967280.
  for (const unsigned char *p = static_cast<const unsigned char *>(text); *p; ++p)
    r = r * 67 + *p - 113;
  return r;
}

int hashtab_string_equal(const void *a, const void *b) {
  // The sense is the reverse of strcmp: non-zero means equal, as the table expects.
  return std::strcmp(static_cast<const char *>(a), static_cast<const char *>(b)) == 0;
}

int hashtab_pointer_equal(const void *a, const void *b) {
  return a == b;
}

namespace {

constexpr uint32_t golden_ratio = 0x9E3779B9;

// The lookup2 mix of three 32-bit values.
// clang-format off
inline void mix(uint32_t &a, uint32_t &b, uint32_t &c) {
  // Each step can be undone from the other two words, so distinct triples stay distinct. The order
  // and the shift amounts fix every hash value.
  a -= b; a -= c; a ^= c >> 13;
  b -= c; b -= a; b ^= a << 8;
  c -= a; c -= b; c ^= b >> 13;
  a -= b; a -= c; a ^= c >> 12;
  b -= c; b -= a; b ^= a << 16;
  c -= a; c -= b; c ^= b >> 5;
  a -= b; a -= c; a ^= c >> 3;
  b -= c; b -= a; b ^= a << 10;
  c -= a; c -= b; c ^= b >> 15;
}
// clang-format on

// Little-endian word at `p`, whatever its alignment.
inline uint32_t word_at(const unsigned char *p) {
  // Bytes 1, 2, 3, 4 give 0x04030201 on any host. Widening before the shift keeps the top byte out
  // of a signed int's sign bit.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

void jenkins_lookup2_mix(uint32_t &a, uint32_t &b, uint32_t &c) {
  mix(a, b, c);
}

uint32_t hashtab_pointer_hash(const void *pointer) {
  // Both halves of the address enter the mix, which needs an intptr_t wider than 32 bits.
  intptr_t value = reinterpret_cast<intptr_t>(pointer);
  uint32_t a = golden_ratio + uint32_t(value >> 32);
  uint32_t b = golden_ratio + uint32_t(value);
  uint32_t c = 0x42135234;
  mix(a, b, c);
  return c;
}

uint32_t jenkins_lookup2_hash(const void *data, uint32_t length, uint32_t initial) {
  const unsigned char *k = static_cast<const unsigned char *>(data);
  uint32_t a = golden_ratio, b = golden_ratio, c = initial;
  uint32_t left = length;
  // Whole 12-byte blocks are mixed here, leaving 0 to 11 bytes for the tail.
  for (; left >= 12; left -= 12, k += 12) {
    a += word_at(k);
    b += word_at(k + 4);
    c += word_at(k + 8);
    mix(a, b, c);
  }
  c += length;
  // The lowest byte of c already holds the length.
  for (uint32_t i = 0; i < left; ++i) {
    // Tail bytes 0 to 3 go into a, 4 to 7 into b, and 8 to 10 into c at shifts 8, 16 and 24, clear
    // of its lowest byte.
    uint32_t byte = k[i];
    if (i < 4)
      a += byte << (8 * i);
    else if (i < 8)
      b += byte << (8 * (i - 4));
    else
      c += byte << (8 * (i - 7));
  }
  // This last mix runs even with no tail, so empty input still scrambles the initial value.
  mix(a, b, c);
  return c;
}
