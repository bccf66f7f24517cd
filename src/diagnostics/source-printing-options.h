// The context's settings for quoting source lines under a diagnostic;
// source quoting reads them.
#pragma once

#include <cstdint>

namespace diagnostics {

struct source_printing_options {
  bool enabled = false;
  int32_t max_width = 0;
  // Caret characters for the primary, secondary and further ranges.
  char caret_chars[3] = {};
  bool show_labels_p = false;
  bool show_line_numbers_p = false;
  int32_t min_margin_width = 0;
  bool show_event_links_p = false;
  bool show_ruler_p = false;
};

} // namespace diagnostics
