// A rectangle of styled character cells that diagrams are painted on and
// printed from, row by row, with style changes only where the style changes.
#pragma once

#include "portability/vector-or-die.h"
#include "text-art/styled-string.h"

#include <vector>

class text_printer;

namespace text_art {

struct grid_pos {
  int x = 0;
  int y = 0;
};

struct grid_size {
  int w = 0;
  int h = 0;
};

struct grid_rect {
  grid_pos top_left;
  grid_size size;
};

class canvas {
public:
  // The half-open range [start, next) of rows or columns.
  struct range_t {
    int start;
    int next;
    int get_size() const { return next - start; }
  };

  // Every cell blank. TABLE gives the cells' style ids their meaning and
  // must outlive the canvas.
  canvas(grid_size size, const style_table &table);

  grid_size get_size() const { return m_size; }
  const styled_unichar &get_cell(grid_pos pos) const;

  void put_cell(grid_pos pos, const styled_unichar &c);
  // Paints TEXT rightwards from POS; a wide character covers two cells and
  // writes only the first.
  void put_text(grid_pos pos, const styled_string &text);
  void fill_rect(grid_rect rect, const styled_unichar &c);
  // A debugging aid: every cell a plain "*".
  void fill_with_asterisks();

  // The rightmost cell of row Y that is not a plain space, or -1.
  int last_drawn_x(int y) const;

  // Prints every row, each after PER_LINE_PREFIX (when not null), in the
  // printer's colour and hyperlink settings, without trailing blanks.
  void print_to_printer(text_printer *pp, const char *per_line_prefix) const;
  // Prints to standard error, with colours and links when STYLED.
  void dump(bool styled) const;

private:
  bool contains_p(grid_pos pos) const;
  std::size_t index_of(grid_pos pos) const;
  void print_row(text_printer *scratch, int y) const;

  grid_size m_size;
  vector_or_die<styled_unichar> m_cells;
  const style_table &m_style_table;
};

} // namespace text_art
