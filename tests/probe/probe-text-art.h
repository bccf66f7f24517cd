// Pieces shared by the text-art subcommands: numbers and words taken from
// script lines, theme names, scripts read line by line, and printed output
// written to standard output.
#pragma once

#include "pretty-print.h"
#include "text-art/theme.h"

#include <charconv>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace probe_art {

template <typename Int> std::optional<Int> parse_number(std::string_view text) {
  Int value;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty())
    return std::nullopt;
  return value;
}

// Takes the text up to the next SEPARATOR (or the end) off the front of
// REST.
std::string_view take_word(std::string_view &rest, char separator = ' ');

// "ascii", "unicode" or "emoji"; null for any other name.
std::unique_ptr<text_art::theme> make_theme(std::string_view name);

// Runs RUN on each non-empty line of the file at PATH; 0 when every line
// ran, else 2 after naming the file (or the bad line) on standard error.
int run_script(const char *path, const std::function<bool(std::string_view line)> &run);

// Writes everything the printer holds to standard output.
void write_printed(text_printer *pp);

} // namespace probe_art
