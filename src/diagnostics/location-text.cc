#include "diagnostics/location-text.h"

#include "diagnostics/color.h"
#include "input.h"
#include "portability/alloc-or-die.h"
#include "pretty-print.h"
#include "wox-assert.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

const char *progname = "";

namespace diagnostics {

int convert_column_unit(column_unit unit, int origin, int tabstop, file_cache *cache,
                        const expanded_location &exploc) {
  // A missing column is marked by -1 rather than 0, because with origin 0 the first column is
  // itself 0.
  if (exploc.column <= 0)
    return -1;
  switch (unit) {
  case column_unit::byte:
    // Columns come in counted from 1, so byte column 5 becomes 5 with origin 1 and 4 with origin
    // 0.
    return origin - 1 + exploc.column;
  case column_unit::display: {
    wox_assert(cache);
    const cpp_char_column_policy policy(tabstop, cpp_wcwidth);
    const int display_column = location_first_display_column(*cache, exploc, policy);
    if (display_column <= 0)
      return -1;
    return origin - 1 + display_column;
  }
  }
  wox_unreachable();
}

column_converter::column_converter(const context &ctx)
    : m_file_cache(ctx.get_file_cache()), m_column_unit(ctx.m_column_unit),
      m_column_origin(ctx.m_column_origin), m_tabstop(ctx.m_tabstop) {
  wox_assert(ctx.get_file_cache());
}

int column_converter::converted_column(const expanded_location &exploc) const {
  return convert_column_unit(m_column_unit, m_column_origin, m_tabstop, m_file_cache, exploc);
}

location_print_settings::location_print_settings(const context &ctx)
    : m_column_converter(ctx), m_show_column(ctx.m_show_column) {}

const char *maybe_line_and_column(int line, int column) {
  static char result[32];
  if (line == 0) {
    result[0] = '\0';
    return result;
  }
  // A ten-digit line and a ten-digit column with their colons take 22 characters plus the closing
  // null, which fits the 32 bytes.
  const int length = column >= 0 ? std::snprintf(result, sizeof result, ":%d:%d", line, column)
                                 : std::snprintf(result, sizeof result, ":%d", line);
  wox_assert(length > 0 && size_t(length) < sizeof result);
  return result;
}

maybe_owned_text format_location_text(const column_converter &converter,
                                      const expanded_location &exploc, bool show_column,
                                      bool colorize) {
  const char *locus_start = color_start_sequence(colorize, "locus");
  const char *locus_end = color_stop_sequence(colorize);
  const char *file = exploc.file ? exploc.file : progname;
  // The built-in file keeps these defaults, so its suffix is empty and the source line is never
  // read for a column.
  int line = 0;
  int column = -1;
  if (std::strcmp(file, builtin_location_file_name()) != 0) {
    line = exploc.line;
    if (show_column)
      column = converter.converted_column(exploc);
  }
  // A file name may come from the source (a line directive): its control
  // bytes must not reach the terminal.
  return maybe_owned_text::owned(
      format_message_string("%s%s%s:%s", locus_start, show_control_bytes(file).c_str(),
                            maybe_line_and_column(line, column), locus_end));
}

int num_digits(uint64_t value) {
  int digits = 1;
  // For 1234 the value shrinks to 123, 12 and 1: three divisions on top of the starting digit give
  // 4.
  while (value >= 10) {
    value /= 10;
    digits++;
  }
  return digits;
}

char *format_message_string(const char *format, ...) {
  va_list args;
  va_start(args, format);
  char *result = vasprintf_or_die(format, args);
  va_end(args);
  return result;
}

void print_span_start_as_text(const location_print_settings &settings, text_printer *pp,
                              const expanded_location &exploc) {
  maybe_owned_text text = format_location_text(settings.m_column_converter, exploc,
                                               settings.m_show_column, pp->m_show_color);
  pp_string(pp, text.get());
  pp_add_newline(pp);
}

} // namespace diagnostics
