// Turning locations back into what people read (file, line, column, the
// client data of an ad-hoc location, the system-header flag), the small
// location queries and constructors of the diagnostics engine, source text
// between two locations, discriminators, and dumps of the line table.
// Everything works on the process-wide line_table unless a table is given.
#pragma once

#include "libpreproc/charset-width.h"
#include "libpreproc/include/line-map.h"
#include "libpreproc/include/rich-location.h"

#include <cstdint>
#include <cstdio>

class file_cache;

// The one worker behind the expansion forms: with EXPANSION_POINT_P, where
// the location's macro was expanded; without, where its token was spelled.
expanded_location expand_location_1(line_map_table *table, location_t loc, bool expansion_point_p,
                                    expansion_aspect aspect);
expanded_location expand_location(location_t loc);
expanded_location expand_location_at_spelling_point(location_t loc, expansion_aspect aspect);

// The file name of the built-in location.
const char *builtin_location_file_name();

inline const char *LOCATION_FILE(location_t loc) {
  return expand_location(loc).file;
}
inline int LOCATION_LINE(location_t loc) {
  return expand_location(loc).line;
}
inline int LOCATION_COLUMN(location_t loc) {
  return expand_location(loc).column;
}

bool is_location_from_builtin_token(location_t loc);
location_t location_expansion_point(location_t loc);
// LOC, or its expansion point when only LOC lies in a system header.
location_t system_header_expansion_point(location_t loc);

// A location whose locus is the pure form of CARET and whose range runs
// from the start of START's range to the finish of FINISH's range.
location_t make_location(location_t caret, location_t start, location_t finish);
// The same with the range taken as it is.
location_t make_location(location_t caret, location_extent range);

// The display column of EXPLOC's byte column on its source line; the byte
// column itself when there is no file, line or column, or no such line.
int location_compute_display_column(file_cache &cache, const expanded_location &exploc,
                                    const cpp_char_column_policy &policy);
// The display column where the character at EXPLOC's byte column begins,
// the column a reader finds it at: for a tab the column it starts at, not
// the last it covers, as for a wide character. Otherwise as
// location_compute_display_column.
int location_first_display_column(file_cache &cache, const expanded_location &exploc,
                                  const cpp_char_column_policy &policy);

// A heap copy of the source text from the start of START to the finish of
// END, with the lines joined and the indentation of each continuation line
// shrunk to one space; null when the locations do not describe text that
// can be read.
char *source_text_between(file_cache &cache, location_t start, location_t end);

// The three fields of a discriminator: bits 0-7, 8-14 and 15-25.
struct discriminator_parts {
  std::uint32_t low;
  std::uint32_t middle;
  std::uint32_t high;
};

location_t attach_discriminator(location_t loc, std::uint32_t discriminator);
location_t location_with_discriminator_components(location_t loc, discriminator_parts parts);
std::uint32_t location_discriminator(location_t loc);
inline bool location_has_discriminator(location_t loc) {
  return location_discriminator(loc) != 0;
}
discriminator_parts discriminator_components_of(location_t loc);

// Debugging aids: the line table's sizes on standard error, and a listing
// of every location range with the source lines of each ordinary map.
void print_line_table_statistics();
void dump_location_info(FILE *stream);

// Notes that dump_location_info attaches to locations. The diagnostics
// engine installs its note reporter here; until then the notes are written
// on standard error as plain text.
using location_note_reporter = void (*)(location_t loc, const char *format, ...);
extern location_note_reporter dump_location_note_reporter;
