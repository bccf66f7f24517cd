// Horizontal rulers: a row of brackets marking column ranges of a line of
// text, each with a connector leading to its label (optionally boxed).
// Labels that would collide are stacked further from the ruler.
#pragma once

#include "text-art/canvas.h"
#include "text-art/styled-string.h"
#include "text-art/theme.h"

#include <vector>

namespace text_art {

class horizontal_ruler {
public:
  // Where the labels go: above means the ruler is the bottom row.
  enum class label_placement { above, below };
  enum class label_kind { text, text_with_border };

  class label {
  public:
    label(canvas::range_t range, styled_string &&text, style::id_t style_id, label_kind kind);

    // Ordered by range start, then by range end.
    bool operator<(const label &other) const;

  private:
    friend class horizontal_ruler;

    canvas::range_t m_range;
    styled_string m_text;
    style::id_t m_style_id;
    label_kind m_kind;
    // x is a canvas column and y a distance from the ruler row, both set
    // by the layout.
    grid_rect m_text_rect;
    int m_connector_x;
  };

  explicit horizontal_ruler(label_placement placement) : m_placement(placement) {}

  // RANGE's columns must not be negative.
  void add_label(canvas::range_t range, styled_string &&text, style::id_t style_id,
                 label_kind kind = label_kind::text);

  void ensure_layout();
  grid_size get_size() {
    ensure_layout();
    return m_size;
  }
  // The canvas row of the row at distance REL_Y from the ruler.
  int get_canvas_y(int rel_y) const;

  void paint_to_canvas(canvas &canvas, grid_pos offset, const theme &theme);
  // A debugging aid: prints the ruler drawn with box-drawing characters,
  // in colour, on standard error.
  void debug(const style_table &styles);

private:
  void update_layout();
  void paint_label(canvas &canvas, grid_pos offset, const theme &theme, bool below,
                   std::size_t i) const;

  label_placement m_placement;
  std::vector<label> m_labels;
  grid_size m_size;
  bool m_layout_valid = false;
};

} // namespace text_art
