// What a column is when a location is shown (bytes or display columns,
// counted from a chosen origin), and the coloured "file:line:column:" text
// that starts a diagnostic line.
#pragma once

#include "diagnostics/context.h"
#include "libpreproc/include/line-map.h"
#include "maybe-owned-text.h"

#include <cstdint>

class file_cache;

// The name that messages without a file start with; the program's start-up
// sets it (the file-name part of its path) before the first diagnostic.
extern const char *progname;

namespace diagnostics {

class text_sink;

// The column of EXPLOC in UNIT counted from ORIGIN, or -1 when EXPLOC has
// no column. Display columns read the source line through CACHE.
int convert_column_unit(column_unit unit, int origin, int tabstop, file_cache *cache,
                        const expanded_location &exploc);

// The column settings of a context, taken when the converter is made.
class column_converter {
public:
  explicit column_converter(const context &ctx);
  column_converter(file_cache *cache, column_unit unit, int origin, int tabstop)
      : m_file_cache(cache), m_column_unit(unit), m_column_origin(origin), m_tabstop(tabstop) {}

  int converted_column(const expanded_location &exploc) const;

  file_cache *m_file_cache;
  column_unit m_column_unit;
  int32_t m_column_origin;
  int32_t m_tabstop;
};

// What location texts need: the column rules and whether to show columns.
class location_print_settings {
public:
  explicit location_print_settings(const context &ctx);
  explicit location_print_settings(const text_sink &sink);

  column_converter m_column_converter;
  bool m_show_column;
};

// ":LINE:COLUMN", ":LINE" for a negative column, "" for line 0. The text
// lives in a static buffer that the next call overwrites.
const char *maybe_line_and_column(int line, int column);

// "FILE:LINE:COLUMN:" in the "locus" colour when COLORIZE; the program name
// stands in for a missing file, and the built-in file shows no line.
maybe_owned_text format_location_text(const column_converter &converter,
                                      const expanded_location &exploc, bool show_column,
                                      bool colorize);

// The decimal digits of VALUE; 1 for 0.
int num_digits(uint64_t value);

// A new heap string formatted like printf; the caller frees it.
char *format_message_string(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The default start of every quoted span: the location text and a newline.
void print_span_start_as_text(const location_print_settings &settings, text_printer *pp,
                              const expanded_location &exploc);

} // namespace diagnostics
