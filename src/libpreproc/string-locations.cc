// Per-byte source ranges of string literals: the table of concatenated
// literals, and the gathering of each literal's source text and column
// stepping that the literal interpreter turns into ranges.

#include "libpreproc/include/string-locations.h"

#include "diagnostics/file-cache.h"
#include "input.h"
#include "libpreproc/include/preproc.h"
#include "wox-assert.h"
#include "zgc-none.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Room for 64 records before the table first grows.
constexpr unsigned initial_table_size = 64;

// Where a string token was spelled: a token and any ad-hoc or range-carrying
// location built on it share this key.
location_t key_location(location_t loc) {
  const location_t spelling =
      linemap_resolve_location(line_table, loc, RESOLVE_SPELLING_LOCATION, nullptr);
  return get_source_range_of_loc(line_table, spelling).m_start;
}

bool usable_key(location_t key) {
  // Strings without a real source position would share one key and replace each other's records,
  // so they are kept out of the table.
  const location_t pure = get_pure_location(line_table, key);
  return pure != 0 && pure != BUILTINS_LOCATION;
}

} // namespace

string_concatenation::string_concatenation(int count, const location_t *locations)
    : count(count), locations(static_cast<location_t *>(
                        zgc_internal_alloc_(sizeof(location_t) * std::size_t(count), nullptr))) {
  // The array is copied, so the caller's may go away after the call. The copy is freed by the
  // table's release, not by a destructor here.
  std::memcpy(this->locations, locations, sizeof(location_t) * std::size_t(count));
}

string_concatenation_table::string_concatenation_table()
    : m_map(new (zgc_internal_alloc_(sizeof(map_type), nullptr))
                map_type(initial_table_size, true, true)) {}

// The records are released while the map can still be walked. The map was built by placement new,
// so its destructor is called by hand before its block is released.
string_concatenation_table::~string_concatenation_table() {
  for (auto &entry : *m_map)
    release(entry.value);
  m_map->~map_type();
  zgc_release(m_map);
}

void string_concatenation_table::release(string_concatenation *record) {
  // The array goes first, because its address is held in the record that is released last.
  zgc_release(record->locations);
  record->~string_concatenation();
  zgc_release(record);
}

void string_concatenation_table::record(int count, const location_t *locations) {
  // A lone literal needs no record: a failed lookup already makes the range code treat the string
  // as one piece.
  wox_assert(count >= 2);
  wox_assert(locations != nullptr);
  const location_t key = key_location(locations[0]);
  if (!usable_key(key))
    return;
  // The new record is complete before an old one is released, so LOCATIONS may even be the array
  // of the record being replaced.
  auto *fresh = new (zgc_internal_alloc_(sizeof(string_concatenation), nullptr))
      string_concatenation(count, locations);
  bool existed;
  // Recording a string with the same first piece again replaces the earlier record instead of
  // adding another.
  string_concatenation *&slot = m_map->get_or_insert(key, &existed);
  if (existed)
    release(slot);
  slot = fresh;
}

// Only the first piece's location finds the record. The location of a later piece gives null, as
// does a string that was never concatenated.
const string_concatenation *string_concatenation_table::find(location_t loc) const {
  const location_t key = key_location(loc);
  if (!usable_key(key))
    return nullptr;
  string_concatenation *const *record = m_map->get(key);
  return record ? *record : nullptr;
}

void record_string_concatenation(string_concatenation_table *table, int count,
                                 const location_t *locations) {
  table->record(count, locations);
}

// The array handed out still belongs to the record: it must not be freed, and it lasts until that
// record is replaced or the table destroyed. On false the outputs are not written.
bool get_string_concatenation(const string_concatenation_table *table, location_t loc,
                              int *out_count, location_t **out_locations) {
  wox_assert(out_count != nullptr);
  wox_assert(out_locations != nullptr);
  const string_concatenation *record = table->find(loc);
  if (!record)
    return false;
  *out_count = record->count;
  *out_locations = record->locations;
  return true;
}

namespace {

// The source texts and column steppers of the pieces of one string.
struct string_pieces {
  // The two vectors run in parallel: entry i of each describes piece i once add_piece has
  // succeeded.
  std::vector<std::string> texts;
  std::vector<cpp_literal_location_reader> location_readers;
};

// Whether TEXT holds two question marks and a trigraph's character.
bool has_trigraph(const char *text, std::size_t length) {
  // Writing the bound as i + 2 < length avoids wrapping for short text. strchr also matches the
  // final null of its set, so a null byte in the source needs the separate test.
  for (std::size_t i = 0; i + 2 < length; i++)
    if (text[i] == '?' && text[i + 1] == '?' && std::strchr("=(/)'<!>-", text[i + 2]) &&
        text[i + 2] != '\0')
      return true;
  return false;
}

// Adds the piece at LOC to PIECES; null on success, else why it cannot be
// mapped. TRIGRAPHS tells that the lexer replaced them.
const char *add_piece(file_cache &cache, location_t loc, bool trigraphs, string_pieces &pieces) {
  const location_extent range = get_source_range_of_loc(line_table, loc);
  if (linemap_location_in_macro_area_p(line_table, range.m_start)) {
    // A token from a macro definition maps back to its spelling only as a
    // whole.
    if (range.m_start != range.m_finish)
      return "macro expansion";
  } else {
    // Locations from this limit on carry no usable column, and the slice below is cut by columns.
    if (range.m_start >= LINE_MAP_MAX_LOCATION_WITH_COLS)
      return "range starts after LINE_MAP_MAX_LOCATION_WITH_COLS";
    if (range.m_finish >= LINE_MAP_MAX_LOCATION_WITH_COLS)
      return "range ends after LINE_MAP_MAX_LOCATION_WITH_COLS";
  }

  const expanded_location start = expand_location_at_spelling_point(range.m_start, aspect_start);
  const expanded_location finish = expand_location_at_spelling_point(range.m_finish, aspect_finish);
  if (start.file != finish.file)
    return "range endpoints are in different files";
  // The text is cut from a single source line, so a literal spread over several lines cannot be
  // taken.
  if (start.line != finish.line)
    return "range endpoints are on different lines";
  if (start.column > finish.column)
    return "range endpoints are reversed";

  const char_span line = cache.read_source_line(start.file, std::size_t(start.line));
  if (!line)
    return "unable to read source line";
  if (start.column < 1)
    return "zero start column";
  // Both columns are inclusive and count from 1. A literal from column 5 to 9 has length 5, starts
  // at offset 4 and needs a line of at least 9 bytes.
  const std::size_t length = std::size_t(finish.column - start.column) + 1;
  if (std::size_t(start.column - 1) + length > line.length())
    return "line is not wide enough";
  // The lexer read each trigraph as the one character it stands for, so on
  // such a line its columns and the literal's spelling no longer match the
  // text read back here (which may not even hold the whole literal).
  if (trigraphs && has_trigraph(line.get_buffer(), line.length()))
    return "trigraph in source line";
  // Copied out, so the text does not depend on how long the cache keeps the line. If a later check
  // fails, this text has no matching reader, and the caller drops the pieces.
  pieces.texts.emplace_back(line.get_buffer() + start.column - 1, length);

  const ordinary_line_map *start_map = nullptr;
  const ordinary_line_map *finish_map = nullptr;
  // Called only for the maps they store; the resolved locations themselves are not needed.
  linemap_resolve_location(line_table, range.m_start, RESOLVE_SPELLING_LOCATION, &start_map);
  linemap_resolve_location(line_table, range.m_finish, RESOLVE_SPELLING_LOCATION, &finish_map);
  if (!start_map || !finish_map)
    return "failed to get ordinary maps";
  if (start_map != finish_map && start_map->file_name != finish_map->file_name)
    return "start and finish are spelled in different ordinary maps";
  if (start.file != start_map->file_name)
    return "mismatching file after resolving linemap";

  // Rebuilt from line and column, so that stepping starts at the token's first character from a
  // plain location, even when LOC came from a macro expansion or carries a range.
  const location_t first = linemap_position_for_line_and_column(
      line_table, finish_map, linenum_type(start.line), std::uint32_t(start.column));
  pieces.location_readers.emplace_back(line_table, location_extent{first, first});
  return nullptr;
}

} // namespace

const char *get_substring_ranges_for_loc(cpp_preprocessor *reader, file_cache &cache,
                                         const string_concatenation_table *table, location_t strloc,
                                         cpp_token_kind kind, cpp_substring_range_list &ranges) {
  wox_assert(reader != nullptr);
  if (strloc == 0)
    return "unknown location";
  if (cpp_reader_options(reader)->track_macro_expansion != 2)
    return "track_macro_expansion != 2";
  // A #line directive can change the file name and line numbers that locations report, so reading
  // the text back by them could fetch the wrong line.
  if (line_table->seen_line_directive)
    return "seen line directive";

  int count = 1;
  // By default the string is an array of one piece, its own location, so the loop below needs no
  // special case.
  const location_t *locations = &strloc;
  if (table)
    if (const string_concatenation *record = table->find(strloc)) {
      count = record->count;
      locations = record->locations;
    }

  string_pieces pieces;
  pieces.texts.reserve(std::size_t(count));
  pieces.location_readers.reserve(std::size_t(count));
  const bool trigraphs = cpp_reader_options(reader)->trigraphs;
  // One piece that cannot be mapped fails the whole string, because the ranges are numbered across
  // all pieces and a gap would shift the later ones.
  for (int i = 0; i < count; i++)
    if (const char *error = add_piece(cache, locations[i], trigraphs, pieces))
      return error;

  // These entries only point into pieces.texts, so they are made after the last piece is added,
  // when the strings no longer move, and pieces has to live until the call below returns.
  std::vector<cpp_counted_string> strings;
  strings.reserve(pieces.texts.size());
  for (const std::string &text : pieces.texts)
    strings.push_back(
        {std::uint32_t(text.size()), reinterpret_cast<const unsigned char *>(text.data())});
  return cpp_string_literal_ranges(reader, strings.data(), pieces.location_readers.data(),
                                   std::uint32_t(count), &ranges, kind);
}

const char *get_location_within_string(cpp_preprocessor *reader, file_cache &cache,
                                       const string_concatenation_table *table, location_t strloc,
                                       cpp_token_kind kind, int caret_idx, int start_idx,
                                       int end_idx, location_t *out_loc) {
  wox_assert(caret_idx >= 0);
  wox_assert(start_idx >= 0);
  wox_assert(end_idx >= 0);
  wox_assert(out_loc != nullptr);

  // Indexes count the interpreted string, not source columns. For "a\tb" with its opening quote at
  // column 10, a is at 11, \t at 12 to 13 and b at 14, so caret 1, start 0, end 2 gives a caret at
  // 12 and a range from 11 to 14.
  cpp_substring_range_list ranges;
  if (const char *error = get_substring_ranges_for_loc(reader, cache, table, strloc, kind, ranges))
    return error;
  // The assertions above rule out negative values, so the casts keep the indexes intact. An empty
  // list fails here even for index 0, and on any error out_loc is left unwritten.
  if (unsigned(caret_idx) >= ranges.count())
    return "caret_idx out of range";
  if (unsigned(start_idx) >= ranges.count())
    return "start_idx out of range";
  if (unsigned(end_idx) >= ranges.count())
    return "end_idx out of range";
  *out_loc = make_location(ranges[unsigned(caret_idx)].m_start, ranges[unsigned(start_idx)].m_start,
                           ranges[unsigned(end_idx)].m_finish);
  return nullptr;
}
