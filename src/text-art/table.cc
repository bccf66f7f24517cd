/*
 * Keeps texts in a list of placements and records in an occupancy grid which placement covers each
 * cell. Adding a text checks its rectangle against the grid and then writes the index of the
 * placement into it. Rendering fits the sizes, derives the geometry and paints in three layers:
 * background, borders, texts. Borders come from the grid alone, by comparing the indices of
 * neighbouring cells, so whatever changes the placements must keep the grid in step.
 */
#include "text-art/table.h"

#include "text-art/table-geometry.h"
#include "wox-assert.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace text_art {

namespace {

// Both axes number their alignments 0 (start), 1 (centre) and 2 (end).
constexpr unsigned last_alignment = 2;

// The offset of a text in SPARE cells of room: none, half (rounded down)
// or all of it.
int align_offset(unsigned alignment, int spare) {
  // With 5 spare cells the offsets are 0, 2 and 5.
  return alignment == 0 ? 0 : alignment == 1 ? spare / 2 : spare;
}

} // namespace

// GEOMETRY must come from sizes fitted to this table, with both the single and the spanning pass
// done; otherwise the text may not fit its room and the first assertion fails.
void table::cell_placement::paint_cell_contents_to_canvas(canvas &canvas, grid_pos offset,
                                                          const table_geometry &geometry) const {
  const grid_size needed = get_min_canvas_size();
  const grid_size room = geometry.get_sizes().rect_canvas_size(m_rect);
  wox_assert(room.w >= needed.w && room.h >= needed.h);
  // align_offset treats values above 1 as the end, so a bad alignment has to be caught here. The
  // unsigned cast makes negative values fail as well.
  wox_assert(unsigned(m_x_align) <= last_alignment && unsigned(m_y_align) <= last_alignment);
  const int dx = align_offset(unsigned(m_x_align), room.w - needed.w);
  const int dy = align_offset(unsigned(m_y_align), room.h - needed.h);
  // The text area starts one cell inside the top-left junction.
  const grid_pos corner = geometry.table_to_canvas(m_rect.top_left);
  m_content.paint_to_canvas(canvas, {offset.x + corner.x + 1 + dx, offset.y + corner.y + 1 + dy});
}

// Negative sizes are clamped for the allocation only. Converted to unsigned they would ask for a
// huge grid before the assertion in the body could report them.
table::table(grid_size size)
    : m_size(size), m_occupancy(checked_vector_size<int>(std::uint64_t(std::max(size.w, 0)) *
                                                         std::uint64_t(std::max(size.h, 0))),
                                -1) {
  wox_assert(size.w >= 0 && size.h >= 0);
}

// In a table 4 wide, cell (2, 1) has index 6. The range check matters even where the index would
// lie inside the vector: x = 4 in row 0 would otherwise name the first cell of row 1.
std::size_t table::get_idx(grid_pos pos) const {
  wox_assert(pos.x >= 0 && pos.x < m_size.w && pos.y >= 0 && pos.y < m_size.h);
  return std::size_t(pos.x) + std::size_t(pos.y) * std::size_t(m_size.w);
}

// Cells are stored row by row, so new entries at the end leave the indices of existing cells
// unchanged. A 3 x 2 table grows from 6 to 9 entries and the call returns 2.
int table::add_row() {
  m_occupancy.resize(checked_vector_size<int>(m_occupancy.size() + std::uint64_t(m_size.w)), -1);
  return m_size.h++;
}

void table::set_cell(grid_pos pos, table_cell_content &&content, x_align xa, y_align ya) {
  set_cell_span({pos, {1, 1}}, std::move(content), xa, ya);
}

// The whole rectangle is checked before anything is stored, and get_idx also rejects cells outside
// the table.
void table::set_cell_span(grid_rect rect, table_cell_content &&content, x_align xa, y_align ya) {
  wox_assert(rect.size.w >= 1 && rect.size.h >= 1);
  const grid_pos &tl = rect.top_left;
  for (int y = tl.y; y < tl.y + rect.size.h; y++)
    for (int x = tl.x; x < tl.x + rect.size.w; x++)
      wox_assert(m_occupancy[get_idx({x, y})] == -1);
  // Taken before the placement is added, so it is the index the new placement will have.
  // Placements are only appended, which keeps the indices already in the grid valid.
  const int index = int(m_placements.size());
  m_placements.emplace_back(rect, std::move(content), xa, ya);
  for (int y = tl.y; y < tl.y + rect.size.h; y++)
    for (int x = tl.x; x < tl.x + rect.size.w; x++)
      m_occupancy[get_idx({x, y})] = index;
}

// When a cell is taken, CONTENT is not moved from and stays with the caller. Otherwise
// set_cell_span repeats the check and stores the text.
void table::maybe_set_cell_span(grid_rect rect, table_cell_content &&content, x_align xa,
                                y_align ya) {
  wox_assert(rect.size.w >= 1 && rect.size.h >= 1);
  const grid_pos &tl = rect.top_left;
  for (int y = tl.y; y < tl.y + rect.size.h; y++)
    for (int x = tl.x; x < tl.x + rect.size.w; x++)
      if (m_occupancy[get_idx({x, y})] != -1)
        return;
  set_cell_span(rect, std::move(content), xa, ya);
}

// This table does not grow: the shifted rectangles must already lie inside it and cover empty
// cells, or set_cell_span asserts. OTHER keeps its placements and grid, but their texts have been
// moved out.
void table::add_other_table(table &&other, grid_pos offset) {
  for (cell_placement &p : other.m_placements) {
    const grid_rect &rect = p.get_rect();
    set_cell_span({{rect.top_left.x + offset.x, rect.top_left.y + offset.y}, rect.size},
                  std::move(p.get_content()), p.get_x_align(), p.get_y_align());
  }
}

// The pointer leads into m_placements and may dangle once another text is added, since the vector
// can reallocate.
const table::cell_placement *table::get_placement_at(grid_pos pos) const {
  const int index = m_occupancy[get_idx(pos)];
  return index == -1 ? nullptr : &m_placements[std::size_t(index)];
}

int table::get_occupancy_safe(grid_pos pos) const {
  if (pos.x < 0 || pos.x >= m_size.w || pos.y < 0 || pos.y >= m_size.h)
    return -1;
  return m_occupancy[get_idx(pos)];
}

// A segment runs between two of the four cells around the point exactly
// when they differ; empty and outside cells count alike, so no line is
// drawn between two holes or a hole and the outside.
directions table::get_connections(int x, int y) const {
  // In a 2 x 1 table with a text in each cell, point (1, 0) has -1 and -1 above and 0 and 1 below.
  // That gives down, left and right but not up: a tee in the top border.
  const int tl = get_occupancy_safe({x - 1, y - 1});
  const int tr = get_occupancy_safe({x, y - 1});
  const int bl = get_occupancy_safe({x - 1, y});
  const int br = get_occupancy_safe({x, y});
  return directions(tl != tr, bl != br, tl != bl, tr != br);
}

canvas table::render_to_canvas(const theme &theme, const style_table &styles) const {
  // The geometry refers to these sizes, so they have to stay alive until painting is done.
  table_cell_sizes sizes(m_size);
  sizes.fit_single_cells(*this);
  sizes.fit_spanning_cells(*this);
  const table_geometry geometry(*this, sizes);
  canvas result(geometry.get_canvas_size(), styles);
  paint_to_canvas(result, {0, 0}, geometry, theme);
  return result;
}

void table::paint_to_canvas(canvas &canvas, grid_pos offset, const table_geometry &geometry,
                            const theme &theme) const {
  // The order of the layers matters. Borders are drawn only where there is a line, so the
  // background must be blank first; and junctions inside a span are painted as blanks, which would
  // erase the text if it came before them.
  canvas.fill_rect({offset, geometry.get_canvas_size()}, styled_unichar());
  paint_borders(canvas, offset, geometry, theme);
  for (const cell_placement &p : m_placements)
    p.paint_cell_contents_to_canvas(canvas, offset, geometry);
}

// Only one vertical cell goes below each junction: a row is at most one
// line high, and below a row of height 0 lies the next row's border line,
// painted afterwards.
void table::paint_borders(canvas &canvas, grid_pos offset, const table_geometry &geometry,
                          const theme &theme) const {
  const styled_unichar vertical = theme.line_art_cell(directions(true, true, false, false));
  const styled_unichar horizontal = theme.line_art_cell(directions(false, false, true, true));
  const styled_unichar blank = theme.line_art_cell(directions(false, false, false, false));
  auto put = [&](int x, int y, const styled_unichar &c) {
    canvas.put_cell({offset.x + x, offset.y + y}, c);
  };
  const grid_size size = geometry.get_canvas_size();

  // Each cell paints its top-left junction, the line along its top and the piece of line on its
  // left. The right and bottom edges belong to no cell and are painted separately.
  for (int y = 0; y < m_size.h; y++) {
    const int cy = geometry.table_y_to_canvas_y(y);
    for (int x = 0; x < m_size.w; x++) {
      const int cx = geometry.table_x_to_canvas_x(x);
      const directions d = get_connections(x, y);
      put(cx, cy, theme.line_art_cell(d));
      if (d.m_down)
        put(cx, cy + 1, vertical);
      if (d.m_right)
        for (int i = 1; i <= geometry.get_col_width(x); i++)
          put(cx + i, cy, horizontal);
    }
    // Both cells to the right of this edge are outside the table, so no line leads right.
    directions d = get_connections(m_size.w, y);
    d.m_right = false;
    put(size.w - 1, cy, theme.line_art_cell(d));
    put(size.w - 1, cy + 1, d.m_down ? vertical : blank);
  }

  // Comes after the rows because, when the last row has height 0, the cells painted below its
  // junctions lie on this line and must be overwritten.
  const int bottom = size.h - 1;
  for (int x = 0; x < m_size.w; x++) {
    const int cx = geometry.table_x_to_canvas_x(x);
    directions d = get_connections(x, m_size.h);
    d.m_down = false;
    put(cx, bottom, theme.line_art_cell(d));
    for (int i = 1; i <= geometry.get_col_width(x); i++)
      put(cx + i, bottom, d.m_right ? horizontal : blank);
  }

  // Only the cell up and left of this point can be inside the table, so the corner has either both
  // an up and a left segment or none.
  const directions corner = get_connections(m_size.w, m_size.h);
  put(size.w - 1, bottom,
      theme.line_art_cell(directions(corner.m_up, false, corner.m_left, false)));
}

void table::debug() const {
  const unicode_box_theme theme;
  const style_table styles;
  render_to_canvas(theme, styles).dump(false);
}

} // namespace text_art
