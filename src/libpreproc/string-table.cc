// The string table; see include/string-table.h.

#include "libpreproc/include/string-table.h"

#include "portability/alloc-or-die.h"
#include "wox-assert.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Interns byte strings in an open-addressing hash table, with one entry and one zero-terminated
// copy of the text per distinct spelling. A lookup masks the hash to a home slot, then steps on
// until it meets a match or an empty slot, and inserts if asked. The slot count must be a power of
// two, and growth at three quarters full keeps empty slots for probes to stop at. The creator must
// set alloc_entry before the first insertion; the table does not free the entries it supplies.
// Purging leaves deletion markers, which lookups step over and growth drops.
void *spelling_chunk_alloc(size_t size) {
  return malloc_or_die(size);
}

// Hash and length are compared before the bytes, so memcmp runs only for a likely match and stays
// within both spellings.
bool matches(const string_table_entry *entry, const unsigned char *text, std::uint32_t len,
             std::uint32_t hash) {
  return entry->hash_value == hash && entry->len == len && std::memcmp(entry->str, text, len) == 0;
}

// The odd probe step, so the probe visits every slot of the table.
std::uint32_t probe_step(std::uint32_t hash, std::uint32_t mask) {
  // An odd step shares no factor with a power-of-two slot count. With hash 10 and mask 7 the home
  // slot is 2 and the step is (170 & 7) | 1 = 3, giving slots 2, 5, 0, 3, 6, 1, 4, 7.
  return ((hash * 17) & mask) | 1;
}

// Doubles the slots and places each live entry again by its stored hash. Only pointers move, so
// entry addresses held by callers stay valid.
void grow(string_table *table) {
  std::uint32_t new_count = table->slot_count * 2;
  std::uint32_t mask = new_count - 1;
  auto **entries =
      static_cast<string_table_entry **>(calloc_or_die(new_count, sizeof(string_table_entry *)));
  for (std::uint32_t i = 0; i < table->slot_count; i++) {
    string_table_entry *entry = table->entries[i];
    if (!entry || entry == STRING_TABLE_DELETED)
      continue;
    std::uint32_t index = entry->hash_value & mask;
    // Entries already differ from one another, so the first empty slot will do and no text is
    // compared.
    if (entries[index]) {
      std::uint32_t step = probe_step(entry->hash_value, mask);
      do
        index = (index + step) & mask;
      while (entries[index]);
    }
    entries[index] = entry;
  }
  // An array lent through string_table_load is left to its owner; the new one belongs to the table
  // either way.
  if (table->entries_owned)
    free(table->entries);
  table->entries = entries;
  table->slot_count = new_count;
  table->entries_owned = true;
}

} // namespace

std::uint32_t string_table_hash(const unsigned char *text, std::uint32_t len) {
  std::uint32_t hash = 0;
  for (std::uint32_t i = 0; i < len; i++)
    hash = string_table_hash_step(hash, text[i]);
  return string_table_hash_finish(hash, len);
}

// Starts with 2^order empty slots, so order must be below 32. The zeroed allocation leaves owner,
// alloc_entry and alloc_spelling null for the caller to fill in.
string_table *string_table_create(unsigned order) {
  auto *table = static_cast<string_table *>(calloc_or_die(1, sizeof(string_table)));
  // Alignment 1: spellings are packed byte after byte.
  obstack_initialize(&table->spellings, 0, 1, spelling_chunk_alloc, free);
  table->slot_count = 1u << order;
  table->entries = static_cast<string_table_entry **>(
      calloc_or_die(table->slot_count, sizeof(string_table_entry *)));
  table->entries_owned = true;
  return table;
}

void string_table_destroy(string_table *table) {
  obstack_free_to(&table->spellings, nullptr);
  if (table->entries_owned)
    free(table->entries);
  free(table);
}

string_table_entry *string_table_lookup(string_table *table, const unsigned char *text,
                                        std::uint32_t len, bool insert) {
  return string_table_lookup_hashed(table, text, len, string_table_hash(text, len), insert);
}

// The hash must be what string_table_hash gives for the same text, since it picks the slots and is
// compared with the stored one. Returns null only when the text is absent and insert is false.
string_table_entry *string_table_lookup_hashed(string_table *table, const unsigned char *text,
                                               std::uint32_t len, std::uint32_t hash, bool insert) {
  const std::uint32_t mask = table->slot_count - 1;
  table->searches++;
  std::uint32_t index = hash & mask;
  constexpr std::uint32_t none = ~0u;
  std::uint32_t reuse = none;

  string_table_entry *entry = table->entries[index];
  if (entry) {
    if (entry == STRING_TABLE_DELETED)
      reuse = index;
    else if (matches(entry, text, len, hash))
      return entry;

    const std::uint32_t step = probe_step(hash, mask);
    // Ends only at a match or an empty slot, so a deletion marker cannot hide an entry placed
    // beyond it.
    for (;;) {
      index = (index + step) & mask;
      table->collisions++;
      entry = table->entries[index];
      if (!entry)
        break;
      if (entry == STRING_TABLE_DELETED) {
        // Only a deleted home slot starts the reuse; later deleted slots
        // then take its place, so the last one met wins.
        if (reuse != none)
          reuse = index;
      } else if (matches(entry, text, len, hash)) {
        return entry;
      }
    }
  }

  if (!insert)
    return nullptr;
  if (reuse != none)
    index = reuse;

  // The absence of the text is settled by now, so index is either the empty slot that ended the
  // probe or a deleted one to reuse.
  entry = table->alloc_entry(table);
  entry->len = len;
  entry->hash_value = hash;
  unsigned char *copy;
  // Widened to 64 bits before adding the closing zero byte, so the greatest length does not wrap.
  if (table->alloc_spelling)
    copy = static_cast<unsigned char *>(table->alloc_spelling(std::uint64_t(len) + 1));
  else
    copy = static_cast<unsigned char *>(obstack_new_object(&table->spellings, len + 1));
  std::memcpy(copy, text, len);
  copy[len] = 0;
  entry->str = copy;
  table->entries[index] = entry;

  table->element_count++;
  // With 8 slots the sixth insertion triggers growth, as 6 * 4 >= 8 * 3. One doubling is enough
  // because the count rises by one at a time.
  if (std::uint64_t(table->element_count) * 4 >= std::uint64_t(table->slot_count) * 3)
    grow(table);
  return entry;
}

// Visits live entries in slot order until the callback returns 0. A callback that inserts may
// cause growth, after which entries can be met twice or missed.
void string_table_for_each(string_table *table, string_table_callback callback, void *data) {
  for (std::uint32_t i = 0; i < table->slot_count; i++) {
    string_table_entry *entry = table->entries[i];
    if (entry && entry != STRING_TABLE_DELETED && callback(table->owner, entry, data) == 0)
      return;
  }
}

// Here a nonzero result removes the entry, unlike in string_table_for_each, where 0 stops the
// walk. The slot gets a marker rather than null so that longer probe chains stay connected, and
// element_count is not lowered, so the slot still counts towards growth.
void string_table_purge(string_table *table, string_table_callback callback, void *data) {
  for (std::uint32_t i = 0; i < table->slot_count; i++) {
    string_table_entry *entry = table->entries[i];
    if (entry && entry != STRING_TABLE_DELETED && callback(table->owner, entry, data) != 0)
      table->entries[i] = STRING_TABLE_DELETED;
  }
}

// Replaces the slot array without rehashing. The new one must have a power-of-two size, entries
// placed by the same hash and probe, and at least one empty slot; if owned, it must be releasable
// with free.
void string_table_load(string_table *table, string_table_entry **entries, std::uint32_t slot_count,
                       std::uint32_t element_count, bool owned) {
  if (table->entries_owned)
    free(table->entries);
  table->entries = entries;
  table->slot_count = slot_count;
  table->element_count = element_count;
  table->entries_owned = owned;
}

// Newton's method, starting at x itself: for 9 the estimates run 9, 5, 3.4, about 3.02, and stop
// once a step is within 0.0001.
double approx_sqrt(double x) {
  wox_assert(x >= 0);
  // Zero would make the first step 0 / 0, a NaN that fails both comparisons and keeps the loop
  // going.
  if (x == 0)
    return 0;
  double s = x;
  for (;;) {
    double step = (s * s - x) / (2 * s);
    s -= step;
    if (step <= 0.0001 && step >= -0.0001)
      return s;
  }
}

namespace {

// A ratio over a count that may still be zero: an empty table has no
// averages, and prints them as 0.
double ratio(double part, double whole) {
  return whole == 0 ? 0 : part / whole;
}

// Values below 10240 as they are, then in units of 1024 and of 1048576.
unsigned long scaled(std::uint64_t n) {
  // For example 10239 stays as it is, while 10240 becomes 10 with unit 'k'. The limits must match
  // those in unit.
  return n < 10240 ? n : n < 10485760 ? n / 1024 : n / 1048576;
}
char unit(std::uint64_t n) {
  return n < 10240 ? ' ' : n < 10485760 ? 'k' : 'M';
}

} // namespace

void string_table_dump_statistics(string_table *table) {
  std::uint64_t deleted = 0, live = 0, total = 0, squares = 0, longest = 0;
  for (std::uint32_t i = 0; i < table->slot_count; i++) {
    const string_table_entry *entry = table->entries[i];
    if (!entry)
      continue;
    if (entry == STRING_TABLE_DELETED) {
      deleted++;
      continue;
    }
    live++;
    total += entry->len;
    squares += std::uint64_t(entry->len) * entry->len;
    if (entry->len > longest)
      longest = entry->len;
  }

  const double elements = table->element_count;
  std::fprintf(stderr, "\nString pool\n%-32s%lu\n",
               "entries:", (unsigned long)table->element_count);
  std::fprintf(stderr, "%-32s%lu (%.2f%%)\n", "identifiers:", (unsigned long)live,
               ratio(live * 100.0, elements));
  std::fprintf(stderr, "%-32s%lu\n", "slots:", (unsigned long)table->slot_count);
  std::fprintf(stderr, "%-32s%lu\n", "deleted:", (unsigned long)deleted);
  if (table->alloc_spelling) {
    std::fprintf(stderr, "%-32s%lu%c\n", "ZGC bytes:", scaled(total), unit(total));
  } else {
    // The total holds only live lengths, so closing zero bytes count as overhead.
    std::uint64_t overhead = obstack_total_bytes(&table->spellings) - total;
    std::fprintf(stderr, "%-32s%lu%c (%lu%c overhead)\n", "obstack bytes:", scaled(total),
                 unit(total), scaled(overhead), unit(overhead));
  }
  std::uint64_t table_bytes = std::uint64_t(table->slot_count) * sizeof(string_table_entry *);
  std::fprintf(stderr, "%-32s%lu%c\n", "table size:", scaled(table_bytes), unit(table_bytes));
  std::fprintf(stderr, "%-32s%.4f\n",
               "coll/search:", ratio(double(table->collisions), double(table->searches)));
  std::fprintf(stderr, "%-32s%.4f\n", "ins/search:", ratio(elements, double(table->searches)));
  // The variance is the mean square less the squared mean: lengths 2 and 4 give 10 - 9 = 1.
  const double average = ratio(double(total), elements);
  // Rounding can take a variance of equal lengths a little below 0.
  const double variance = std::max(0.0, ratio(double(squares), elements) - average * average);
  std::fprintf(stderr, "%-32s%.2f bytes (+/- %.2f)\n", "avg. entry:", average,
               approx_sqrt(variance));
  std::fprintf(stderr, "%-32s%lu\n", "longest entry:", (unsigned long)longest);
}
