/*
 * Sizes, places and paints a tree of widgets. Requested sizes travel up from the children,
 * rectangles travel down from the parents, and painting then uses those rectangles, so the three
 * passes must run in that order. The first two passes keep their results in the widgets, where the
 * next one reads them.
 */
#include "text-art/widget.h"

#include <algorithm>

namespace text_art {

canvas render_to_canvas(widget &w, const style_table &styles) {
  const grid_size size = w.request_size();
  w.set_allocated_rect({{0, 0}, size});
  canvas result(size, styles);
  w.paint_to_canvas(result);
  return result;
}

grid_size wrapper_widget::compute_requested_size() {
  return m_child ? m_child->request_size() : grid_size{0, 0};
}

void wrapper_widget::layout_children() {
  if (m_child)
    m_child->set_allocated_rect(get_allocated_rect());
}

void wrapper_widget::paint_to_canvas(canvas &canvas) const {
  if (m_child)
    m_child->paint_to_canvas(canvas);
}

void multi_child_widget::paint_to_canvas(canvas &canvas) const {
  for (const std::unique_ptr<widget> &child : m_children)
    child->paint_to_canvas(canvas);
}

grid_size vbox_widget::compute_requested_size() {
  grid_size result{0, 0};
  for (const std::unique_ptr<widget> &child : m_children) {
    const grid_size size = child->request_size();
    result.w = std::max(result.w, size.w);
    result.h += size.h;
  }
  return result;
}

// Uses the heights the children kept when compute_requested_size asked them: in a box at y 5,
// children of heights 2 and 3 start at rows 5 and 7.
void vbox_widget::layout_children() {
  const grid_rect &rect = get_allocated_rect();
  int y = rect.top_left.y;
  for (const std::unique_ptr<widget> &child : m_children) {
    const int height = child->get_requested_size().h;
    child->set_allocated_rect({{rect.top_left.x, y}, {rect.size.w, height}});
    y += height;
  }
}

void canvas_widget::paint_to_canvas(canvas &canvas) const {
  const grid_pos origin = get_allocated_rect().top_left;
  const grid_size size = m_canvas.get_size();
  for (int y = 0; y < size.h; y++)
    for (int x = 0; x < size.w; x++)
      canvas.put_cell({origin.x + x, origin.y + y}, m_canvas.get_cell({x, y}));
}

} // namespace text_art
