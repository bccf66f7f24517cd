// Location expansion and queries; see the header.

#include "input.h"

#include "diagnostics/file-cache.h"
#include "portability/char-classes.h"
#include "vec.h"
#include "wox-assert.h"

#include <cstring>

namespace {

// Reserved locations have no map to expand through, so line and column stay 0. Only the built-in
// location gets a file name; for the others callers must expect a null file.
expanded_location reserved_expansion(location_t loc, void *data) {
  expanded_location result = {};
  result.file = loc == BUILTINS_LOCATION ? builtin_location_file_name() : nullptr;
  result.data = data;
  return result;
}

} // namespace

expanded_location expand_location_1(line_map_table *table, location_t loc, bool expansion_point_p,
                                    expansion_aspect aspect) {
  // The client data belongs to the location as given, not to where it
  // resolves.
  void *data = nullptr;
  // Kept because LOC is about to lose its ad-hoc wrapper, while the range lookup below may still
  // need the entry behind it.
  const location_t given = loc;
  if (IS_ADHOC_LOC(loc)) {
    data = get_data_from_adhoc_loc(table, loc);
    loc = get_location_from_adhoc_loc(table, loc);
  }
  // Leaves before any map lookup, but with the client data already fetched, so an ad-hoc location
  // with a reserved locus still returns its data.
  if (loc < RESERVED_LOCATION_COUNT)
    return reserved_expansion(loc, data);

  const ordinary_line_map *map = nullptr;
  location_t resolved;
  if (expansion_point_p) {
    resolved = linemap_resolve_location(table, loc, RESOLVE_EXPANSION_POINT, &map);
  } else {
    // Reserved locations are skipped before the spelling is resolved; resolving LOC directly could
    // end at a reserved location, which has no file or line to show.
    location_t unwound = linemap_skip_reserved_locations(table, loc, nullptr);
    resolved = linemap_resolve_location(table, unwound, RESOLVE_SPELLING_LOCATION, &map);
  }

  // For the start or finish, the wanted end of the range is expanded in its turn with the same
  // aspect. The recursion stops once a location is its own end, that is, when END equals the
  // resolved location. If resolving moved LOC, the range comes from where it arrived, not from the
  // location as given.
  if (aspect != aspect_caret) {
    wox_assert(aspect == aspect_start || aspect == aspect_finish);
    // An ad-hoc location carries its range in its entry; the bare locus
    // would only know its own packed range.
    location_extent range = get_source_range_of_loc(table, loc == resolved ? given : resolved);
    location_t end = aspect == aspect_start ? range.m_start : range.m_finish;
    if (end != resolved)
      return expand_location_1(table, end, expansion_point_p, aspect);
  }

  // Resolving can still arrive at a reserved location, which must not reach
  // linemap_expand_location with a map.
  if (resolved < RESERVED_LOCATION_COUNT)
    return reserved_expansion(resolved, data);
  expanded_location result = linemap_expand_location(table, map, resolved);
  result.data = data;
  return result;
}

expanded_location expand_location(location_t loc) {
  return expand_location_1(line_table, loc, true, aspect_caret);
}

expanded_location expand_location_at_spelling_point(location_t loc, expansion_aspect aspect) {
  return expand_location_1(line_table, loc, false, aspect);
}

// Unlike the two forms above, this one works on the caller's table and does not touch line_table.
expanded_location client_expand_location_to_spelling_point(line_map_table *table, location_t loc,
                                                           expansion_aspect aspect) {
  return expand_location_1(table, loc, false, aspect);
}

const char *builtin_location_file_name() {
  return "<built-in>";
}

bool is_location_from_builtin_token(location_t loc) {
  return linemap_resolve_location(line_table, loc, RESOLVE_SPELLING_LOCATION, nullptr) ==
         BUILTINS_LOCATION;
}

location_t location_expansion_point(location_t loc) {
  return linemap_resolve_location(line_table, loc, RESOLVE_EXPANSION_POINT, nullptr);
}

// Both tests are needed: a location outside system headers is returned as it is, and so is one
// whose expansion point lies in a system header too.
location_t system_header_expansion_point(location_t loc) {
  if (!linemap_in_system_header_p(line_table, loc))
    return loc;
  location_t expansion = location_expansion_point(loc);
  if (linemap_in_system_header_p(line_table, expansion))
    return loc;
  return expansion;
}

location_t make_location(location_t caret, location_t start, location_t finish) {
  return linemap_make_location(line_table, caret, start, finish);
}

// The caret is reduced to its pure form first, so any range or client data it carried is dropped.
// The new location has no data and discriminator 0.
location_t make_location(location_t caret, location_extent range) {
  location_t pure = get_pure_location(line_table, caret);
  return get_or_create_combined_loc(line_table, pure, range.m_start, range.m_finish, nullptr, 0);
}

int location_compute_display_column(file_cache &cache, const expanded_location &exploc,
                                    const cpp_char_column_policy &policy) {
  if (!exploc.file || !*exploc.file || exploc.line == 0 || exploc.column == 0)
    return exploc.column;
  char_span line = cache.read_source_line(exploc.file, std::size_t(exploc.line));
  return cpp_byte_column_to_display_column(line.get_buffer(), int(line.length()), exploc.column,
                                           policy);
}

int location_first_display_column(file_cache &cache, const expanded_location &exploc,
                                  const cpp_char_column_policy &policy) {
  if (!exploc.file || !*exploc.file || exploc.line == 0 || exploc.column <= 0)
    return exploc.column;
  char_span line = cache.read_source_line(exploc.file, std::size_t(exploc.line));
  // Any other character's first byte already measures to its first column:
  // the bytes of a character cut short count one column each.
  int column = exploc.column;
  // The column is 1-based, so its byte is at column - 1; the length test comes first to keep that
  // read inside the line.
  const bool on_tab = std::size_t(column) <= line.length() && line[std::size_t(column) - 1] == '\t';
  if (on_tab)
    column--;
  // For a tab, the text before it is measured and one is added. With tab stops every 8 columns and
  // a tab at byte 3 after two ASCII letters, this gives 2 + 1 = 3, where measuring through the tab
  // would give 8.
  return cpp_byte_column_to_display_column(line.get_buffer(), int(line.length()), column, policy) +
         (on_tab ? 1 : 0);
}

namespace {

void append_bytes(vec<char> &out, const char *bytes, std::size_t n) {
  if (n == 0)
    return;
  // The old length is saved before growing, as it is where the new bytes go. The address is taken
  // afterwards, since growing may move the storage.
  const unsigned old = out.length();
  out.safe_grow(old + unsigned(n));
  memcpy(out.address() + old, bytes, n);
}

// A continuation line's indentation becomes one space.
void append_continuation(vec<char> &out, const char *bytes, std::size_t n) {
  std::size_t blanks = 0;
  while (blanks < n && is_blank_char(bytes[blanks]))
    blanks++;
  // A line without indentation gets no space at all, so "a" followed by "b" joins as "ab", and "a"
  // followed by an indented "b" as "a b".
  if (blanks > 0)
    append_bytes(out, " ", 1);
  append_bytes(out, bytes + blanks, n - blanks);
}

} // namespace

// Expands both ends to their spelling, then copies the bytes between them, both end columns
// included. It needs both ends in the same file, in order and with real columns, and gives null
// otherwise. The result is allocated on each successful path and belongs to the caller.
char *source_text_between(file_cache &cache, location_t start, location_t end) {
  expanded_location s = expand_location_at_spelling_point(start, aspect_start);
  expanded_location e = expand_location_at_spelling_point(end, aspect_finish);
  if (!s.file || !e.file || strcmp(s.file, e.file) != 0 || e.line < s.line)
    return nullptr;
  if (s.column <= 0 || e.column <= 0)
    return nullptr;

  if (s.line == e.line) {
    if (s.column > e.column)
      return nullptr;
    char_span line = cache.read_source_line(s.file, std::size_t(s.line));
    if (!line || line.length() == 0 || line.length() < std::size_t(e.column))
      return nullptr;
    // Columns are 1-based and the end is inclusive: columns 5 to 8 copy 4 bytes from offset 4.
    return strndup_or_die(line.get_buffer() + s.column - 1, std::uint64_t(e.column - s.column + 1));
  }

  // Each line is copied out before the next is read: reading may move the
  // cached bytes.
  auto_vec<char> text;
  for (int l = s.line; l <= e.line; l++) {
    char_span line = cache.read_source_line(s.file, std::size_t(l));
    if (!line)
      return nullptr;
    const std::size_t len = line.length();
    if (l == s.line) {
      // A start just past the last byte is allowed and contributes nothing; only a start beyond
      // that fails.
      if (std::size_t(s.column - 1) > len)
        return nullptr;
      append_bytes(text, line.get_buffer() + s.column - 1, len - std::size_t(s.column - 1));
      continue;
    }
    // An empty line in the middle adds nothing, not even a space, but an empty last line cannot
    // contain the end column.
    if (len == 0) {
      if (l == e.line)
        return nullptr;
      continue;
    }
    if (l == e.line) {
      if (std::size_t(e.column) > len)
        return nullptr;
      // Only the bytes up to the end column are passed, so blanks are counted no further than that
      // column.
      append_continuation(text, line.get_buffer(), std::size_t(e.column));
    } else {
      append_continuation(text, line.get_buffer(), len);
    }
  }
  // The vector holds no terminator, hence the extra byte.
  char *result = static_cast<char *>(malloc_or_die(text.length() + 1));
  if (text.length() > 0)
    memcpy(result, text.address(), text.length());
  result[text.length()] = '\0';
  return result;
}

// Rebuilds the location with the same locus, range and client data but the new discriminator,
// replacing any earlier one. A location whose pure form is 0 stays 0 and gets no entry.
location_t attach_discriminator(location_t loc, std::uint32_t discriminator) {
  location_t pure = get_pure_location(line_table, loc);
  if (pure == 0)
    return 0;
  location_extent range = get_source_range_of_loc(line_table, loc);
  void *data = IS_ADHOC_LOC(loc) ? get_data_from_adhoc_loc(line_table, loc) : nullptr;
  return get_or_create_combined_loc(line_table, pure, range.m_start, range.m_finish, data,
                                    discriminator);
}

location_t location_with_discriminator_components(location_t loc, discriminator_parts parts) {
  // A field too large for its bits would spill into the next one: low 256 would read back as
  // middle 1.
  wox_assert(parts.low <= 0xff);
  wox_assert(parts.middle <= 0x7f);
  wox_assert(parts.high <= 0x7ff);
  // Low 5, middle 2 and high 1 pack to 5 + 512 + 32768 = 33285.
  return attach_discriminator(loc, parts.low | parts.middle << 8 | parts.high << 15);
}

std::uint32_t location_discriminator(location_t loc) {
  return get_discriminator_of_loc(line_table, loc);
}

discriminator_parts discriminator_components_of(location_t loc) {
  std::uint32_t d = location_discriminator(loc);
  // Undoes the packing above: 33285 gives 5, then 130 & 0x7f = 2, then 1. Bits above the 26 used
  // are ignored.
  return {d & 0xff, (d >> 8) & 0x7f, (d >> 15) & 0x7ff};
}
