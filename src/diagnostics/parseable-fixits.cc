// Machine-readable "fix-it:" lines, selected by WOX_EXTRA_DIAGNOSTIC_OUTPUT,
// for tools that apply the hints of a diagnostic themselves.
#include "diagnostics/context.h"
#include "input.h"
#include "libpreproc/include/rich-location.h"
#include "portability/char-classes.h"

namespace diagnostics {

void print_escaped_string(text_printer *pp, const char *text) {
  wox_assert(pp);
  wox_assert(text);
  pp_add_char(pp, '"');
  for (const char *ch = text; *ch; ch++) {
    // Unsigned, since a plain char may be negative for bytes from 0x80 up and would then index
    // before the table.
    const unsigned char c = static_cast<unsigned char>(*ch);
    switch (c) {
    case '\\':
      pp_string(pp, "\\\\");
      break;
    case '"':
      pp_string(pp, "\\\"");
      break;
    case '\n':
      pp_string(pp, "\\n");
      break;
    case '\t':
      pp_string(pp, "\\t");
      break;
    default:
      if (char_class_table[c] & char_class_printable)
        pp_add_char(pp, char(c));
      else {
        // Three digits even for small values, so that a digit following in the text is not read as
        // part of the escape: byte 27 is 033 in octal and is written as \033.
        const char octal[] = {'\\', char('0' + ((c >> 6) & 7)), char('0' + ((c >> 3) & 7)),
                              char('0' + (c & 7)), '\0'};
        pp_string(pp, octal);
      }
    }
  }
  pp_add_char(pp, '"');
}

// -1 for no column; otherwise the column in UNIT, counted from 1.
static int fixit_column(file_cache &cache, const expanded_location &exploc, column_unit unit,
                        int tabstop) {
  if (exploc.column <= 0)
    return -1;
  if (unit == column_unit::byte)
    return exploc.column;
  // Display columns depend on the text before the column, wide characters and tabs included, hence
  // the cache and the tab stop, which byte columns do not need.
  return location_first_display_column(cache, exploc,
                                       cpp_char_column_policy(tabstop, cpp_wcwidth));
}

void print_parseable_fixits(file_cache &cache, text_printer *pp, rich_location *richloc,
                            column_unit unit, int tabstop) {
  wox_assert(pp);
  wox_assert(richloc);
  // Without the prefix each line begins with "fix-it:", which tools look for. It must be put back
  // on the way out, so the loop has no early return.
  char *saved_prefix = pp_detach_prefix(pp);
  for (unsigned i = 0; i < richloc->get_num_fixit_hints(); i++) {
    const fixit_hint *hint = richloc->get_fixit_hint(i);
    const expanded_location start = expand_location(hint->get_start_loc());
    const expanded_location next = expand_location(hint->get_next_loc());
    pp_string(pp, "fix-it:");
    print_escaped_string(pp, start.file);
    // A hint might come out as fix-it:"a.c":{3:5-3:8}:"foo". Only the start's file is named.
    pp_printf(pp, ":{%i:%i-%i:%i}:", start.line, fixit_column(cache, start, unit, tabstop),
              next.line, fixit_column(cache, next, unit, tabstop));
    print_escaped_string(pp, hint->get_string());
    pp_add_newline(pp);
  }
  pp_replace_prefix(pp, saved_prefix);
}

} // namespace diagnostics
