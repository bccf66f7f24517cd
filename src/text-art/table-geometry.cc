/*
 * Works out how wide each column and how high each row of a table must be, then where the border
 * lines fall on the canvas. Texts in single cells are fitted first and spanning texts second, so
 * that a span adds only the room still missing. The finished sizes go to table_geometry, which
 * adds them up, with one cell for each border line, into start positions. Drawing code then asks
 * it to turn table positions into canvas positions.
 */
#include "text-art/table-geometry.h"

#include "text-art/table.h"
#include "wox-assert.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace text_art {

// Sizes only grow to the maximum, so the order of the single cells does not matter. This has to
// run before fit_spanning_cells: with a text of 8 in the first of two columns, a span of 9 already
// fits (8 + 1 + 0), while the reverse order would give 4 and 4 first and end at 8 and 4.
void table_cell_sizes::fit_single_cells(const table &t) {
  for (const table::cell_placement &p : t.get_placements()) {
    if (!p.one_by_one_p())
      continue;
    const grid_size needed = p.get_min_canvas_size();
    const grid_pos pos = p.get_rect().top_left;
    int &width = m_col_widths[std::size_t(pos.x)];
    int &height = m_row_heights[std::size_t(pos.y)];
    width = std::max(width, needed.w);
    height = std::max(height, needed.h);
  }
}

// Later placements see the widths that earlier ones produced, so the order
// of the placements decides where spare columns go.
void table_cell_sizes::fit_spanning_cells(const table &t) {
  for (const table::cell_placement &p : t.get_placements()) {
    if (p.one_by_one_p())
      continue;
    const grid_rect &rect = p.get_rect();
    const grid_size needed = p.get_min_canvas_size();
    const grid_size current = rect_canvas_size(rect);
    if (needed.w > current.w)
      widen(m_col_widths, rect.top_left.x, rect.size.w, needed.w - current.w);
    if (needed.h > current.h)
      widen(m_row_heights, rect.top_left.y, rect.size.h, needed.h - current.h);
  }
}

// An excess of 7 over 3 columns gives a share of 2 to each, and the 1 left over goes to the last:
// 2, 2, 3. COUNT must not be 0; set_cell_span ensures this by refusing empty rectangles.
void table_cell_sizes::widen(vector_or_die<int> &sizes, int start, int count, int excess) {
  const int share = excess / count;
  for (int i = start; i < start + count; i++) {
    sizes[std::size_t(i)] += share;
    excess -= share;
  }
  if (excess > 0)
    sizes[std::size_t(start + count - 1)] += excess;
}

// The border lines inside the rectangle count as room, since a spanning text runs across them:
// columns of 4 and 5 offer 4 + 1 + 5 = 10 cells.
grid_size table_cell_sizes::rect_canvas_size(grid_rect rect) const {
  grid_size result{rect.size.w - 1, rect.size.h - 1};
  for (int x = rect.top_left.x; x < rect.top_left.x + rect.size.w; x++)
    result.w += m_col_widths[std::size_t(x)];
  for (int y = rect.top_left.y; y < rect.top_left.y + rect.size.h; y++)
    result.h += m_row_heights[std::size_t(y)];
  return result;
}

// Keeps a reference to SIZES, which must therefore outlive the geometry. If the sizes change
// later, recalc_coords has to run again before positions are read.
table_geometry::table_geometry(const table &t, const table_cell_sizes &sizes)
    : m_sizes(sizes), m_col_start_x(checked_vector_size<int>(std::uint64_t(t.get_size().w))),
      m_row_start_y(checked_vector_size<int>(std::uint64_t(t.get_size().h))) {
  recalc_coords();
}

// The canvas must be addressable in ints: a table whose borders would lie
// further out needs more cells than any canvas can have.
void table_geometry::recalc_coords() {
  // Columns of width 3 and 5 start at 0 and 4 and leave x at 10, the right edge, so the canvas is
  // 11 wide. The sums are 64-bit and the stored values clamped, so that no int overflows before
  // the total is checked below.
  std::int64_t x = 0;
  for (std::size_t col = 0; col < m_col_start_x.size(); col++) {
    m_col_start_x[col] = int(std::min<std::int64_t>(x, std::numeric_limits<int>::max()));
    x += std::int64_t(m_sizes.get_col_width(int(col))) + 1;
  }
  std::int64_t y = 0;
  for (std::size_t row = 0; row < m_row_start_y.size(); row++) {
    m_row_start_y[row] = int(std::min<std::int64_t>(y, std::numeric_limits<int>::max()));
    y += std::int64_t(m_sizes.get_row_height(int(row))) + 1;
  }
  // Asks for an impossible number of elements so that checked_vector_size refuses it; x + 1 and y
  // + 1 below must fit an int.
  if (x >= std::numeric_limits<int>::max() || y >= std::numeric_limits<int>::max())
    checked_vector_size<styled_unichar>(std::numeric_limits<std::uint64_t>::max());
  m_canvas_size = {int(x + 1), int(y + 1)};
}

int table_geometry::table_x_to_canvas_x(int x) const {
  wox_assert(x >= 0 && std::size_t(x) <= m_col_start_x.size());
  // The right edge starts no column and so has no entry in m_col_start_x; it is the last canvas
  // column.
  if (std::size_t(x) == m_col_start_x.size())
    return m_canvas_size.w - 1;
  return m_col_start_x[std::size_t(x)];
}

int table_geometry::table_y_to_canvas_y(int y) const {
  wox_assert(y >= 0 && std::size_t(y) <= m_row_start_y.size());
  if (std::size_t(y) == m_row_start_y.size())
    return m_canvas_size.h - 1;
  return m_row_start_y[std::size_t(y)];
}

grid_pos table_geometry::table_to_canvas(grid_pos pos) const {
  return {table_x_to_canvas_x(pos.x), table_y_to_canvas_y(pos.y)};
}

} // namespace text_art
