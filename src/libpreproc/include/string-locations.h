// The source range of every byte of a string literal, also across adjacent
// literals that were concatenated, and the location of a run of bytes
// inside one. Diagnostics about part of a literal (one conversion of a
// format string) point there; when a string cannot be mapped, the query
// says why and the caller keeps the location of the whole token.
#pragma once

#include "hash-map.h"
#include "hash-traits.h"
#include "libpreproc/include/cpp-literals.h"
#include "libpreproc/include/cpp-token.h"
#include "libpreproc/include/line-map.h"

class file_cache;
struct cpp_preprocessor;

// The string tokens, in source order, that were concatenated into one
// string.
struct string_concatenation {
  string_concatenation(int count, const location_t *locations);

  int count;
  location_t *locations;
};

// Which string tokens were concatenated, keyed by the location of the
// whole concatenation. The table owns its records.
class string_concatenation_table {
public:
  string_concatenation_table();
  ~string_concatenation_table();
  string_concatenation_table(const string_concatenation_table &) = delete;
  string_concatenation_table &operator=(const string_concatenation_table &) = delete;

  // Records the COUNT (at least 2) LOCATIONS under the pure form of
  // LOCATIONS[0]; a key that is the unknown or the built-in location
  // records nothing, and a key already present gets the new record.
  void record(int count, const location_t *locations);
  // The record under LOC's pure form, or null.
  const string_concatenation *find(location_t loc) const;

private:
  using map_type = hash_map<int_hash<location_t, 0, 1>, string_concatenation *>;
  static void release(string_concatenation *record);
  map_type *m_map;
};

void record_string_concatenation(string_concatenation_table *table, int count,
                                 const location_t *locations);
// Whether LOC heads a recorded concatenation; its count and the table's
// copy of its locations go to the out parameters.
bool get_string_concatenation(const string_concatenation_table *table, location_t loc,
                              int *out_count, location_t **out_locations);

// One range per byte of the string at STRLOC (or of the concatenation
// recorded under it in TABLE, which may be null), its NUL included, in
// RANGES; null on success, else a constant text saying why the string
// cannot be mapped.
const char *get_substring_ranges_for_loc(cpp_preprocessor *reader, file_cache &cache,
                                         const string_concatenation_table *table, location_t strloc,
                                         cpp_token_kind kind, cpp_substring_range_list &ranges);

// The location whose caret, start and finish are those of bytes CARET_IDX,
// START_IDX and END_IDX of the string at STRLOC; null on success, else a
// constant text saying why not.
const char *get_location_within_string(cpp_preprocessor *reader, file_cache &cache,
                                       const string_concatenation_table *table, location_t strloc,
                                       cpp_token_kind kind, int caret_idx, int start_idx,
                                       int end_idx, location_t *out_loc);
