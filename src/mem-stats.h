// Memory accounting per allocation site for the containers: how many bytes
// each site has live, how often it allocated, its peak, and for vectors the
// element counts, dumped as a table on standard error.
#pragma once

#include "hash-map.h"
#include "portability/alloc-or-die.h"
#include "sort.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

enum allocation_origin {
  origin_hash_table,
  origin_hash_map,
  origin_hash_set,
  origin_heap_vector,
  origin_bitmap,
  origin_zgc,
  origin_allocation_pool,
  allocation_origin_count
};

extern const char *const allocation_origin_names[allocation_origin_count];

struct allocation_site {
  const char *file;
  const char *function;
  int line;
  int origin;
  bool zgc;

  // The site as "FILE:LINE (FUNCTION)", the file name starting after its
  // last "wox/" and the whole cut to 48 characters. Returns BUFFER.
  const char *location_text(char (&buffer)[49]) const;
};

// Key description for sites held by pointer and compared by their fields.
struct allocation_site_hash : pointer_hash<allocation_site> {
  static hashval_t hash(const allocation_site *site);
  static bool equal(const allocation_site *a, const allocation_site *b);
};

struct allocation_usage {
  uint64_t allocated = 0;
  uint64_t times = 0;
  uint64_t peak = 0;
  uint64_t instances = 1;

  void register_overhead(uint64_t size);
  // SIZE may not exceed the bytes allocated.
  void release_overhead(uint64_t size);
  // Larger allocated, then peak, then times first.
  static int compare(const allocation_usage &a, const allocation_usage &b);
};

struct vector_usage : allocation_usage {
  uint64_t items = 0;
  uint64_t items_peak = 0;
  uint64_t element_size = 0;

  void register_overhead(uint32_t count, uint64_t size_of_element);
  void add_to_total(const vector_usage &usage);
  void dump_row(FILE *stream, const allocation_site &site, const vector_usage &total) const;
  void dump_footer(FILE *stream) const;
  static void dump_header(FILE *stream, const char *name);
};

// A value printed in bytes, kibibytes ('k') or mebibytes ('M').
struct size_amount {
  explicit size_amount(uint64_t bytes);
  uint64_t value;
  char label;
};

// The statistics of one kind of container, keyed by allocation site; it
// owns the sites and usages it records.
template <typename Usage> class allocation_description {
public:
  struct site_and_usage {
    allocation_site *site;
    Usage *usage;
  };
  struct block_usage {
    Usage *usage;
    uint64_t size;
  };

  allocation_description() = default;
  ~allocation_description() {
    for (auto &entry : m_site_map) {
      delete entry.key;
      delete entry.value;
    }
  }
  allocation_description(const allocation_description &) = delete;
  allocation_description &operator=(const allocation_description &) = delete;

  // The usage of BLOCK, registering it under SITE when it is new (an equal
  // site already known gains an instance and SITE is not kept).
  Usage *find_or_register(const void *block, const allocation_site &site) {
    if (block_usage *known = m_block_map.get(block))
      return known->usage;
    auto *fresh = new allocation_site(site);
    Usage *usage;
    if (Usage **existing = m_site_map.get(fresh)) {
      usage = *existing;
      usage->instances++;
      delete fresh;
    } else {
      usage = new Usage();
      m_site_map.put(fresh, usage);
    }
    m_block_map.put(block, {usage, 0});
    return usage;
  }

  void forget(const void *block) { m_block_map.remove(block); }
  uint64_t site_count() const { return m_site_map.elements(); }

  // The sites of ORIGIN with their usages, sorted by Usage::compare (largest
  // first); the caller frees the array.
  site_and_usage *sorted_list(int origin, uint32_t *length);
  // The table of the sites of ORIGIN, largest last, with totals.
  void dump(int origin, FILE *stream = stderr);

private:
  // Object address to usage: kept for per-object accounting, never filled.
  hash_map<pointer_hash<const void>, Usage *> m_object_map;
  hash_map<allocation_site_hash, Usage *> m_site_map;
  hash_map<pointer_hash<const void>, block_usage> m_block_map;
};

// The vector statistics, made at start-up and torn down at exit.
extern allocation_description<vector_usage> *vector_allocation_statistics;
// The hash-table statistics, made on first use.
allocation_description<allocation_usage> &hash_table_allocation_statistics();

// Accounts for a vector block of COUNT elements of ELEMENT_SIZE bytes.
vector_usage *register_vector_overhead(const void *block, uint32_t count, uint64_t element_size);
// Releases SIZE bytes and COUNT elements of BLOCK (dropping the block when
// FORGET is set); returns the site's remaining items.
uint64_t release_vector_overhead(const void *block, uint64_t size, uint32_t count, bool forget);
void dump_vector_statistics();

template <typename Usage>
typename allocation_description<Usage>::site_and_usage *
allocation_description<Usage>::sorted_list(int origin, uint32_t *length) {
  auto *list =
      static_cast<site_and_usage *>(calloc_or_die(m_site_map.elements(), sizeof(site_and_usage)));
  uint32_t n = 0;
  for (auto &entry : m_site_map)
    if (entry.key->origin == origin)
      list[n++] = {entry.key, entry.value};
  sort_array(list, n, sizeof(site_and_usage), [](const void *a, const void *b) {
    return Usage::compare(*static_cast<const site_and_usage *>(a)->usage,
                          *static_cast<const site_and_usage *>(b)->usage);
  });
  *length = n;
  return list;
}

template <typename Usage> void allocation_description<Usage>::dump(int origin, FILE *stream) {
  std::fputc('\n', stream);
  uint32_t length;
  site_and_usage *list = sorted_list(origin, &length);
  Usage total;
  total.instances = 0;
  for (uint32_t i = 0; i < length; i++)
    total.add_to_total(*list[i].usage);
  auto dash_line = [stream] {
    for (int i = 0; i < 140; i++)
      std::fputc('-', stream);
    std::fputc('\n', stream);
  };
  const char *name = allocation_origin_names[origin];
  dash_line();
  Usage::dump_header(stream, name);
  dash_line();
  for (uint32_t i = length; i-- > 0;)
    list[i].usage->dump_row(stream, *list[i].site, total);
  dash_line();
  Usage::dump_header(stream, name);
  dash_line();
  total.dump_footer(stream);
  dash_line();
  std::free(list);
  std::fputc('\n', stream);
}
