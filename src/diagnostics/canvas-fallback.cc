/*
 * Writes stored text rows to a printer.
 */
#include "diagnostics/canvas-fallback.h"

#include "pretty-print.h"

namespace text_art {

void canvas::print_to_printer(text_printer *pp, const char *line_start) const {
  for (const std::string &row : m_rows) {
    if (line_start)
      pp_string(pp, line_start);
    const size_t end = row.find_last_not_of(' ');
    // An empty or all-blank row gives npos, so it prints only the prefix and newline.
    if (end != std::string::npos)
      pp_string_n(pp, row.data(), end + 1);
    pp_add_newline(pp);
  }
}

} // namespace text_art
