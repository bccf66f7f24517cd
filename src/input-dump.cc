// Debugging dumps of the process-wide line table: its sizes, and every
// location range with the source lines that the ordinary maps cover.

#include "input.h"

#include "diagnostics/file-cache.h"
#include "wox-assert.h"

#include <cstdarg>
#include <cstring>
#include <string>

// While this is null, note_reporter falls back to plain_note. A replacement has to understand the
// quoting directives %< and %>, which the macro map notes use in their formats.
location_note_reporter dump_location_note_reporter = nullptr;

namespace {

// A size or count in at most five digits, and its unit.
std::uint64_t scaled(std::uint64_t value) {
  // The limits are ten units rather than one, so small values keep their precision: 10239 prints
  // as it is, 10240 becomes 10, and 10485760 becomes 10 again, now in the larger unit. The shifts
  // round down.
  if (value < 10 * 1024)
    return value;
  if (value < 10 * 1024 * 1024)
    return value >> 10;
  return value >> 20;
}

// The limits must stay equal to those in scaled, because print_scaled calls both on the same
// value; if they differed, a number would be printed with the wrong unit.
char scale_unit(std::uint64_t value) {
  if (value < 10 * 1024)
    return ' ';
  if (value < 10 * 1024 * 1024)
    return 'k';
  return 'M';
}

// Plain counts go through here as well as byte sizes, so 20000 maps are shown as 19k, not as 20k.
void print_scaled(const char *label, std::uint64_t value) {
  fprintf(stderr, "%s%5lu%c\n", label, static_cast<unsigned long>(scaled(value)),
          scale_unit(value));
}

// Writes a note without the diagnostics engine: the quoting directives
// become plain quotes.
void plain_note(location_t loc, const char *format, ...) {
  // The format is rewritten into a copy because vfprintf knows neither %< nor %>. Those two take
  // no argument, so dropping them leaves the remaining directives matched with the variable
  // arguments.
  std::string plain;
  for (const char *p = format; *p; p++) {
    // Looking at p[1] stays within the string: when p is on the last character, p[1] is the
    // terminating NUL and matches neither bracket.
    if (p[0] == '%' && (p[1] == '<' || p[1] == '>')) {
      plain += '\'';
      p++;
    } else {
      plain += *p;
    }
  }
  fprintf(stderr, "location %llu: note: ", static_cast<unsigned long long>(loc));
  va_list args;
  va_start(args, format);
  vfprintf(stderr, plain.c_str(), args);
  va_end(args);
  fputc('\n', stderr);
}

// The pointer is read at each call, so a reporter installed later is picked up by the next note.
location_note_reporter note_reporter() {
  return dump_location_note_reporter ? dump_location_note_reporter : plain_note;
}

// END is exclusive, so an interval whose START equals its END is empty.
void dump_labelled_interval(FILE *stream, const char *label, location_t start, location_t end) {
  fprintf(stream, "%s\n", label);
  fprintf(stream, "  location_t interval: %llu <= loc < %llu\n",
          static_cast<unsigned long long>(start), static_cast<unsigned long long>(end));
  fprintf(stream, "\n");
}

const char *reason_name(lc_reason reason) {
  switch (reason) {
  case LC_ENTER:
    return "LC_ENTER";
  case LC_LEAVE:
    return "LC_LEAVE";
  case LC_RENAME:
    return "LC_RENAME";
  case LC_RENAME_VERBATIM:
    return "LC_RENAME_VERBATIM";
  case LC_ENTER_MACRO:
    return "LC_RENAME_MACRO";
  default:
    return "Unknown";
  }
}

// Starts from one digit so that 0 counts as one character wide, as printf writes it.
int decimal_digits(std::uint64_t value) {
  int digits = 1;
  while (value >= 10) {
    value /= 10;
    digits++;
  }
  return digits;
}

// Prints one decimal digit of the location of each column, chosen by DIVISOR, so that the rows
// below a source line read downwards as numbers. With 5 range bits and a line starting at 4000,
// column 3 is location 4000 + (3 << 5) = 4096, and the rows for 1000, 100, 10 and 1 show 4, 0, 9
// and 6. MAX_COL is exclusive.
void write_digit_row(FILE *stream, int indent, const ordinary_line_map *map, location_t line_loc,
                     int max_col, std::uint64_t divisor) {
  fprintf(stream, "%*c", indent, ' ');
  fprintf(stream, "|");
  for (int column = 1; column < max_col; column++) {
    location_t loc = line_loc + (location_t(column) << map->m_range_bits);
    fprintf(stream, "%c", char('0' + (loc / divisor) % 10));
  }
  fprintf(stream, "\n");
}

void dump_source_lines(FILE *stream, file_cache &cache, const ordinary_line_map *map,
                       location_t end) {
  // Only the first location of each line has column 0, so step from line
  // start to line start.
  const location_t line_step = location_t(1) << map->m_column_and_range_bits;
  // Each step skips all column and range values of one line, so the loop runs once per possible
  // line start in the map and stops before END.
  for (location_t loc = map->start_location; loc < end; loc += line_step) {
    // A line start must have no range packed into its low bits; otherwise the column arithmetic in
    // write_digit_row would begin from a shifted base.
    wox_assert(pure_location_p(line_table, loc));
    expanded_location exploc = linemap_expand_location(line_table, map, loc);
    if (exploc.column != 0)
      continue;
    // A line that cannot be read ends the listing for the whole map, not just for this line; the
    // caller still prints its closing blank line.
    char_span line = cache.read_source_line(exploc.file, std::size_t(exploc.line));
    if (!line)
      return;
    // The text is printed by its length, so it need not end in a NUL.
    fprintf(stream, "%s:%3i|loc:%5llu|%.*s\n", exploc.file, exploc.line,
            static_cast<unsigned long long>(loc), int(line.length()), line.get_buffer());

    // The loop in write_digit_row stops before max_col, hence the length plus one to cover the
    // last byte. In a map without column and range bits the limit is (1 << 0) - 1 = 0, and the
    // rows stay empty.
    const std::uint64_t column_limit = (std::uint64_t(1) << map->m_column_and_range_bits) - 1;
    const int max_col = int(std::min<std::uint64_t>(line.length() + 1, column_limit));
    const int indent = std::max(3, decimal_digits(std::uint64_t(exploc.line))) +
                       std::max(5, decimal_digits(loc)) + int(strlen(exploc.file)) + 6;
    // The number of rows depends on the end of the map, not on the current line, so every line of
    // a map gets the same rows. Digits above the thousands are not shown.
    if (end > 999) {
      write_digit_row(stream, indent, map, loc, max_col, 1000);
      write_digit_row(stream, indent, map, loc, max_col, 100);
    } else if (end > 99) {
      write_digit_row(stream, indent, map, loc, max_col, 100);
    }
    write_digit_row(stream, indent, map, loc, max_col, 10);
    write_digit_row(stream, indent, map, loc, max_col, 1);
  }
}

void dump_ordinary_map(FILE *stream, file_cache &cache, std::uint64_t index) {
  const ordinary_line_map *map = LINEMAPS_ORDINARY_MAP_AT(line_table, index);
  // A map runs up to the start of the next one. The last map has no successor, so the highest
  // location handed out bounds it instead.
  const location_t end = index + 1 < LINEMAPS_ORDINARY_USED(line_table)
                             ? LINEMAPS_ORDINARY_MAP_AT(line_table, index + 1)->start_location
                             : line_table->highest_location;
  fprintf(stream, "ORDINARY MAP: %llu\n", static_cast<unsigned long long>(index));
  fprintf(stream, "  location_t interval: %llu <= loc < %llu\n",
          static_cast<unsigned long long>(map->start_location),
          static_cast<unsigned long long>(end));
  fprintf(stream, "  file: %s\n", map->file_name);
  fprintf(stream, "  starting at line: %i\n", int(map->first_line));
  fprintf(stream, "  column and range bits: %i\n", int(map->m_column_and_range_bits));
  fprintf(stream, "  column bits: %i\n", int(map->m_column_and_range_bits - map->m_range_bits));
  fprintf(stream, "  range bits: %i\n", int(map->m_range_bits));
  fprintf(stream, "  reason: %d (%s)\n", int(map->reason), reason_name(map->reason));
  fprintf(stream, "  included from location: %llu",
          static_cast<unsigned long long>(map->included_from));
  // The includer's index is found by pointer subtraction from map 0, which relies on the ordinary
  // maps lying in one contiguous array. A map with no includer prints only the raw location.
  if (const ordinary_line_map *includer = linemap_includer_map(line_table, map))
    fprintf(stream, " (in ordinary map %llu)",
            static_cast<unsigned long long>(includer - LINEMAPS_ORDINARY_MAP_AT(line_table, 0)));
  fprintf(stream, "\n");
  dump_source_lines(stream, cache, map, end);
  fprintf(stream, "\n");
}

// Lists a macro map token by token. The map covers one location per token, so token k has the
// virtual location start + k, and macro_locations holds two entries for it, at 2 * k and 2 * k +
// 1.
void dump_macro_map(FILE *stream, std::uint64_t index) {
  const macro_line_map *map = LINEMAPS_MACRO_MAP_AT(line_table, index);
  const location_t start = map->start_location;
  fprintf(stream, "MACRO %llu: %s (%u tokens)\n", static_cast<unsigned long long>(index),
          linemap_map_get_macro_name(map), unsigned(map->token_count));
  fprintf(stream, "  location_t interval: %llu <= loc < %llu\n",
          static_cast<unsigned long long>(start),
          static_cast<unsigned long long>(start + map->token_count));
  // This and the later notes go through the reporter, which is not given STREAM; with plain_note
  // they appear on standard error even when the rest is written elsewhere.
  note_reporter()(map->expansion_point, "expansion point is location %llu",
                  static_cast<unsigned long long>(map->expansion_point));
  fprintf(stream, "  map->start_location: %llu\n", static_cast<unsigned long long>(start));
  fprintf(stream, "  macro_locations:\n");
  for (unsigned k = 0; k < map->token_count; k++) {
    const location_t x = map->macro_locations[2 * k];
    const location_t y = map->macro_locations[2 * k + 1];
    fprintf(stream, "    %u: %llu, %llu\n", k, static_cast<unsigned long long>(x),
            static_cast<unsigned long long>(y));
    if (x == y) {
      // A location below the start of this map lies outside its own tokens and is reported as a
      // note there. Otherwise the difference from the start is printed as a token number: start +
      // 3 gives 3.
      if (x < start)
        note_reporter()(x, "token %u has %<x-location == y-location == %llu%>", k,
                        static_cast<unsigned long long>(x));
      else
        fprintf(stream, "x-location == y-location == %llu encodes token # %u\n",
                static_cast<unsigned long long>(x), unsigned(x - start));
    } else {
      note_reporter()(x, "token %u has %<x-location == %llu%>", k,
                      static_cast<unsigned long long>(x));
      note_reporter()(x, "token %u has %<y-location == %llu%>", k,
                      static_cast<unsigned long long>(y));
    }
  }
  fprintf(stream, "\n");
}

} // namespace

// Takes one snapshot of the statistics and prints it to standard error; only the two optimized
// range counters are read straight from the line table.
void print_line_table_statistics() {
  linemap_stats s = {};
  linemap_get_statistics(line_table, &s);

  fprintf(stderr, "Number of expanded macros:                     %5ld\n",
          long(s.num_expanded_macros));
  // Skipped when no macro was expanded, since the average would divide by zero. The division drops
  // the fraction.
  if (s.num_expanded_macros != 0)
    fprintf(stderr, "Average number of tokens per macro expansion:  %5ld\n",
            long(s.num_macro_tokens / s.num_expanded_macros));
  fprintf(stderr, "\nLine Table allocations during the compilation process\n");
  print_scaled("Number of ordinary maps used:        ", s.num_ordinary_maps_used);
  print_scaled("Ordinary map used size:              ", s.ordinary_maps_used_size);
  print_scaled("Number of ordinary maps allocated:   ", s.num_ordinary_maps_allocated);
  print_scaled("Ordinary maps allocated size:        ", s.ordinary_maps_allocated_size);
  print_scaled("Number of macro maps used:           ", s.num_macro_maps_used);
  print_scaled("Macro maps used size:                ", s.macro_maps_used_size);
  print_scaled("Macro maps locations size:           ", s.macro_maps_locations_size);
  print_scaled("Macro maps size:                     ",
               s.macro_maps_used_size + s.macro_maps_locations_size);
  print_scaled("Duplicated maps locations size:      ", s.duplicated_macro_maps_locations_size);
  // The locations size enters both totals unchanged; only the sizes of the maps themselves have
  // separate used and allocated figures.
  print_scaled("Total allocated maps size:           ", s.ordinary_maps_allocated_size +
                                                            s.macro_maps_allocated_size +
                                                            s.macro_maps_locations_size);
  print_scaled("Total used maps size:                ",
               s.macro_maps_used_size + s.ordinary_maps_used_size + s.macro_maps_locations_size);
  print_scaled("Ad-hoc table size:                   ", s.adhoc_table_size);
  print_scaled("Ad-hoc table entries used:           ", s.adhoc_table_entries_used);
  print_scaled("optimized_ranges:                    ", line_table->optimized_ranges);
  print_scaled("unoptimized_ranges:                  ", line_table->unoptimized_ranges);
  fprintf(stderr, "\n");
}

// One file cache serves all ordinary maps and is released on return. Nothing is written to the
// line table here, but its maps must not change during the walk, as counts and ends are read anew
// for each map.
void dump_location_info(FILE *stream) {
  file_cache cache;

  dump_labelled_interval(stream, "RESERVED LOCATIONS", 0, RESERVED_LOCATION_COUNT);

  for (std::uint64_t i = 0; i < LINEMAPS_ORDINARY_USED(line_table); i++)
    dump_ordinary_map(stream, cache, i);

  dump_labelled_interval(stream, "UNALLOCATED LOCATIONS", line_table->highest_location,
                         LINEMAPS_MACRO_LOWEST_LOCATION(line_table));

  // Visits the macro maps from the last index down to 0. Testing before decrementing keeps the
  // unsigned index from wrapping and skips the loop when there are no macro maps.
  for (std::uint64_t i = LINEMAPS_MACRO_USED(line_table); i-- > 0;)
    dump_macro_map(stream, i);

  // The interval holds the single value MAX_LOCATION_T; the ad-hoc locations begin directly after
  // it.
  dump_labelled_interval(stream, "MAX_LOCATION_T", MAX_LOCATION_T, MAX_LOCATION_T + 1);
  dump_labelled_interval(stream, "AD-HOC LOCATIONS", MAX_LOCATION_T + 1, ~location_t(0));
}
