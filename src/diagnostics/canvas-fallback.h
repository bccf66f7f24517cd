// Stand-in for the text-art canvas until the text-art library lands: rows
// of plain UTF-8 text, without styles, which is all a diagram needs to be
// shown by the text output.
#pragma once

#include <string>
#include <vector>

class text_printer;

namespace text_art {

class canvas {
public:
  void add_row(const char *text) { m_rows.emplace_back(text); }
  size_t num_rows() const { return m_rows.size(); }

  // Every row: LINE_START when not null, the row without its trailing
  // blanks, a newline. Nothing for a canvas without rows.
  void print_to_printer(text_printer *pp, const char *line_start) const;

private:
  std::vector<std::string> m_rows;
};

} // namespace text_art
