// An open-addressing hash table of length-counted strings. The table owns
// the spellings; its owner allocates the entries, which begin with a
// string_table_entry, so one table type serves every kind of entry.
#pragma once

#include "portability/obstack.h"

#include <cstdint>

struct string_table_entry {
  const unsigned char *str; // NUL-terminated; must stay the first field
  std::uint32_t len;        // without the NUL
  std::uint32_t hash_value;
};

struct string_table;

using string_table_entry_allocator = string_table_entry *(*)(string_table *table);
using string_table_spelling_allocator = void *(*)(std::uint64_t bytes);
// Called with the table's owner, an entry and the caller's data.
using string_table_callback = int (*)(void *owner, string_table_entry *entry, void *data);

struct string_table {
  obstack spellings;
  string_table_entry **entries;
  string_table_entry_allocator alloc_entry;
  string_table_spelling_allocator alloc_spelling; // null: spellings go to the obstack
  std::uint32_t slot_count;                       // a power of two
  std::uint32_t element_count;                    // inserted since creation or load
  void *owner;
  std::uint32_t searches;
  std::uint32_t collisions;
  bool entries_owned;
};

// A freed slot; probing continues past it and insertion may reuse it.
inline string_table_entry *const STRING_TABLE_DELETED =
    reinterpret_cast<string_table_entry *>(~std::uintptr_t(0));

// The hash of LEN bytes at TEXT; the lexer computes the same while it scans.
constexpr std::uint32_t string_table_hash_step(std::uint32_t hash, unsigned char c) {
  return hash * 67 + (c - 113u);
}
constexpr std::uint32_t string_table_hash_finish(std::uint32_t hash, std::uint32_t len) {
  return hash + len;
}
std::uint32_t string_table_hash(const unsigned char *text, std::uint32_t len);

string_table *string_table_create(unsigned order);
void string_table_destroy(string_table *table);
string_table_entry *string_table_lookup(string_table *table, const unsigned char *text,
                                        std::uint32_t len, bool insert);
string_table_entry *string_table_lookup_hashed(string_table *table, const unsigned char *text,
                                               std::uint32_t len, std::uint32_t hash, bool insert);
void string_table_for_each(string_table *table, string_table_callback callback, void *data);
void string_table_purge(string_table *table, string_table_callback callback, void *data);
void string_table_load(string_table *table, string_table_entry **entries, std::uint32_t slot_count,
                       std::uint32_t element_count, bool owned);
// Writes the usage statistics on standard error.
void string_table_dump_statistics(string_table *table);
// The square root by Newton's iteration; X must not be negative.
double approx_sqrt(double x);
