// Tables: one-line styled texts laid out on a grid of cells, where a text
// may span a rectangle of cells and cells may stay empty. Borders are drawn
// wherever two neighbouring cells belong to different texts (or to a text
// and nothing), so spans and holes need no drawing code of their own.
#pragma once

#include "portability/vector-or-die.h"
#include "text-art/canvas.h"
#include "text-art/styled-string.h"
#include "text-art/theme.h"

#include <utility>
#include <vector>

namespace text_art {

class table_geometry;

// One text of a table, sized by its display width.
class table_cell_content {
public:
  table_cell_content() = default;
  explicit table_cell_content(styled_string &&text) : m_text(std::move(text)) {}

  grid_size get_canvas_size() const { return {m_text.calc_canvas_width(), 1}; }
  void paint_to_canvas(canvas &canvas, grid_pos pos) const { canvas.put_text(pos, m_text); }

private:
  styled_string m_text;
};

// The numbering is shared: 0 puts a text at the start of its room, 1 in
// the middle (rounded towards the start), 2 at the end.
enum class x_align { left, center, right };
enum class y_align { top, center, bottom };

class table {
public:
  // One text placed over a rectangle of table cells.
  class cell_placement {
  public:
    cell_placement(grid_rect rect, table_cell_content &&content, x_align xa, y_align ya)
        : m_rect(rect), m_content(std::move(content)), m_x_align(xa), m_y_align(ya) {}

    const grid_rect &get_rect() const { return m_rect; }
    const table_cell_content &get_content() const { return m_content; }
    table_cell_content &get_content() { return m_content; }
    x_align get_x_align() const { return m_x_align; }
    y_align get_y_align() const { return m_y_align; }
    grid_size get_min_canvas_size() const { return m_content.get_canvas_size(); }
    bool one_by_one_p() const { return m_rect.size.w == 1 && m_rect.size.h == 1; }

    // Paints the text aligned inside the canvas rectangle of its cells.
    void paint_cell_contents_to_canvas(canvas &canvas, grid_pos offset,
                                       const table_geometry &geometry) const;

  private:
    grid_rect m_rect;
    table_cell_content m_content;
    x_align m_x_align;
    y_align m_y_align;
  };

  explicit table(grid_size size);
  table(const table &) = delete;
  table &operator=(const table &) = delete;
  table(table &&) = default;

  grid_size get_size() const { return m_size; }
  const std::vector<cell_placement> &get_placements() const { return m_placements; }

  // Appends an empty row and returns its index.
  int add_row();

  void set_cell(grid_pos pos, table_cell_content &&content, x_align xa = x_align::center,
                y_align ya = y_align::center);
  // RECT must lie inside the table, be at least 1 x 1 and cover only empty
  // cells.
  void set_cell_span(grid_rect rect, table_cell_content &&content, x_align xa = x_align::center,
                     y_align ya = y_align::center);
  // As set_cell_span, but drops CONTENT and changes nothing when a cell of
  // RECT is already covered.
  void maybe_set_cell_span(grid_rect rect, table_cell_content &&content,
                           x_align xa = x_align::center, y_align ya = y_align::center);
  // Moves every text of OTHER into this table, shifted by OFFSET.
  void add_other_table(table &&other, grid_pos offset);

  // The placement covering POS (inside the table), or null when empty.
  const cell_placement *get_placement_at(grid_pos pos) const;
  // The placement index at POS, or -1 for an empty cell or one outside.
  int get_occupancy_safe(grid_pos pos) const;
  // The border segments that meet at the top-left corner of cell (X, Y);
  // X may be the width and Y the height, for the right and bottom edges.
  directions get_connections(int x, int y) const;

  canvas render_to_canvas(const theme &theme, const style_table &styles) const;
  void paint_to_canvas(canvas &canvas, grid_pos offset, const table_geometry &geometry,
                       const theme &theme) const;
  // A debugging aid: prints the table drawn with box-drawing characters on
  // standard error.
  void debug() const;

private:
  std::size_t get_idx(grid_pos pos) const;
  void paint_borders(canvas &canvas, grid_pos offset, const table_geometry &geometry,
                     const theme &theme) const;

  grid_size m_size;
  std::vector<cell_placement> m_placements;
  // Row by row, the index of the placement covering each cell, or -1.
  vector_or_die<int> m_occupancy;
};

} // namespace text_art
