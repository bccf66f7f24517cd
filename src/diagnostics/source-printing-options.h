// The context's settings for quoting source lines under a diagnostic;
// source quoting reads them, the option handlers set them.
#pragma once

#include <cstdint>

namespace diagnostics {

// The widest minimum margin: line numbers have at most ten digits, and a
// wider margin only repeats blanks on every row. The option
// -fdiagnostics-minimum-margin-width= refuses larger values with the same
// bound.
constexpr int32_t max_min_margin_width = 100;

struct source_quote_options {
  bool enabled = false;
  // The widest quote line wanted, margin included; 0 for no limit.
  int32_t max_width = 0;
  // Caret characters for the primary, secondary and third ranges.
  char caret_characters[3] = {};
  // Colour the source characters under a range, not only the underline.
  bool colorize_source = false;
  bool show_labels = false;
  bool show_line_numbers = false;
  int32_t min_margin_width = 0;
  bool show_ruler = false;
  // Control-flow edges between the labels of event paths.
  bool show_event_links = false;
};

} // namespace diagnostics
