/*
 * Draws a tree of widgets as an indented outline with connector lines. The factory functions turn
 * plain, printed or formatted text into a styled string and wrap it in a text widget as the header
 * of a node. Sizes are then gathered from the children upwards, rectangles are handed down from
 * parent to child, and painting follows those rectangles. A node may lack a header, in which case
 * its children start at its own top row.
 */
#include "text-art/tree-widget.h"

#include <algorithm>
#include <cstdarg>

namespace text_art {

namespace {

// Children sit this many columns right of their parent's header: the
// connector, its horizontal stroke and a blank.
constexpr int child_indent = 3;

} // namespace

// The other factory functions end here. The style ids in TEXT must come from the table that the
// canvas will later be drawn with, as an id says nothing by itself.
std::unique_ptr<tree_widget> tree_widget::make(styled_string &&text, const theme &theme,
                                               style::id_t style_id) {
  return std::make_unique<tree_widget>(std::make_unique<text_widget>(std::move(text)), theme,
                                       style_id);
}

std::unique_ptr<tree_widget> tree_widget::from_str(const tree_widget_context &ctxt,
                                                   const char *text) {
  return make(styled_string(ctxt.m_styles, text), ctxt.m_theme, ctxt.m_tree_style_id);
}

// Reads the text already formatted in PP, and parses it again so that escape sequences in it
// become styles in the context's table.
std::unique_ptr<tree_widget> tree_widget::from_printer_text(const tree_widget_context &ctxt,
                                                            text_printer *pp) {
  return from_str(ctxt, pp_formatted_text(pp));
}

std::unique_ptr<tree_widget> tree_widget::from_fmt(const tree_widget_context &ctxt,
                                                   printer_fn decoder, const char *format, ...) {
  va_list args;
  va_start(args, format);
  // The arguments are used up here, so va_end can follow at once; the result is an independent
  // string that is moved into the node.
  styled_string text = styled_string::from_fmt_va(ctxt.m_styles, decoder, format, &args);
  va_end(args);
  return make(std::move(text), ctxt.m_theme, ctxt.m_tree_style_id);
}

// Heights add up, while the width is the widest line including the indent. A header of 10 x 1 with
// children of 9 x 1 and 4 x 2 asks for max(10, 12, 7) = 12 by 1 + 1 + 2 = 4.
grid_size tree_widget::compute_requested_size() {
  grid_size result{0, 0};
  if (m_header) {
    result = m_header->request_size();
    result.w = std::max(result.w, 0);
  }
  for (const std::unique_ptr<tree_widget> &child : m_children) {
    const grid_size size = child->request_size();
    result.w = std::max(result.w, size.w + child_indent);
    result.h += size.h;
  }
  return result;
}

// Stacks the header and the children from the top, using the same indent and order as
// compute_requested_size, so the heights add up to what was requested. It reads the requested
// sizes without computing them, so the size request has to come first.
void tree_widget::layout_children() {
  const grid_rect &rect = get_allocated_rect();
  int y = rect.top_left.y;
  if (m_header) {
    const int height = m_header->get_requested_size().h;
    m_header->set_allocated_rect({{rect.top_left.x, y}, {rect.size.w, height}});
    y += height;
  }
  for (const std::unique_ptr<tree_widget> &child : m_children) {
    const int height = child->get_requested_size().h;
    child->set_allocated_rect(
        {{rect.top_left.x + child_indent, y}, {rect.size.w - child_indent, height}});
    y += height;
  }
}

// The vertical line runs only beside children that have later siblings,
// down to the next sibling's connector.
void tree_widget::paint_to_canvas(canvas &canvas) const {
  if (m_header)
    m_header->paint_to_canvas(canvas);
  auto cell = [this](theme::cell_kind kind) {
    return styled_unichar(m_theme.get_cppchar(kind), false, m_style_id);
  };
  const styled_unichar child_cell = cell(theme::cell_kind::TREE_CHILD);
  const styled_unichar last_child_cell = cell(theme::cell_kind::TREE_LAST_CHILD);
  const styled_unichar horizontal = cell(theme::cell_kind::TREE_HORIZONTAL);
  const styled_unichar vertical = cell(theme::cell_kind::TREE_VERTICAL);
  const int x = get_allocated_rect().top_left.x;
  // Connectors go in columns x and x + 1 on the first row of each child. The child starts at x +
  // 3, so its own painting and these cells do not meet, and column x + 2 is left untouched as the
  // gap.
  for (std::size_t i = 0; i < m_children.size(); i++) {
    const tree_widget &child = *m_children[i];
    const bool last = i + 1 == m_children.size();
    const grid_rect &rect = child.get_allocated_rect();
    const int cy = rect.top_left.y;
    child.paint_to_canvas(canvas);
    canvas.put_cell({x + 1, cy}, horizontal);
    canvas.put_cell({x, cy}, last ? last_child_cell : child_cell);
    // A child at row 5 with height 3 gets the line in rows 6 and 7, and the connector of the next
    // sibling follows in row 8. A child one row high needs none.
    if (!last)
      for (int y = cy + 1; y < cy + rect.size.h; y++)
        canvas.put_cell({x, y}, vertical);
  }
}

} // namespace text_art
