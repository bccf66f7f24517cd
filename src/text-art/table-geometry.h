// Sizing a table's columns and rows to its texts, and turning table cells
// into canvas positions once the sizes are known.
#pragma once

#include "portability/vector-or-die.h"
#include "text-art/canvas.h"

#include <vector>

namespace text_art {

class table;

// The canvas widths of a table's columns and heights of its rows, all 0
// until fitted.
class table_cell_sizes {
public:
  explicit table_cell_sizes(grid_size table_size)
      : m_col_widths(checked_vector_size<int>(std::uint64_t(table_size.w))),
        m_row_heights(checked_vector_size<int>(std::uint64_t(table_size.h))) {}

  // Grows each column and row to hold its 1 x 1 texts.
  void fit_single_cells(const table &t);
  // Grows the columns and rows under each spanning text, in placement
  // order, so that the text fits its rectangle; the excess is shared out
  // evenly with the remainder on the last column or row.
  void fit_spanning_cells(const table &t);

  // The canvas size of RECT (in table cells) without its outer border.
  grid_size rect_canvas_size(grid_rect rect) const;

  int get_col_width(int x) const { return m_col_widths[std::size_t(x)]; }
  int get_row_height(int y) const { return m_row_heights[std::size_t(y)]; }

private:
  static void widen(vector_or_die<int> &sizes, int start, int count, int excess);

  vector_or_die<int> m_col_widths;
  vector_or_die<int> m_row_heights;
};

// Where the border lines of a sized table lie on a canvas.
class table_geometry {
public:
  table_geometry(const table &t, const table_cell_sizes &sizes);

  void recalc_coords();

  grid_size get_canvas_size() const { return m_canvas_size; }
  const table_cell_sizes &get_sizes() const { return m_sizes; }
  int get_col_width(int x) const { return m_sizes.get_col_width(x); }

  // The canvas column of the border left of column X; for X the table's
  // width, the right edge.
  int table_x_to_canvas_x(int x) const;
  // Likewise for the border above row Y.
  int table_y_to_canvas_y(int y) const;
  grid_pos table_to_canvas(grid_pos pos) const;

private:
  const table_cell_sizes &m_sizes;
  grid_size m_canvas_size;
  vector_or_die<int> m_col_start_x;
  vector_or_die<int> m_row_start_y;
};

} // namespace text_art
