// Box-drawing themes: the characters that draw the lines, junctions,
// corners, arrows, rulers, label boxes and tree connectors of every diagram,
// in plain ASCII, in Unicode box drawing, or in Unicode with emoji allowed.
#pragma once

#include "text-art/canvas.h"
#include "text-art/styled-string.h"

namespace text_art {

// Which of the four line segments around a cell meet in it.
struct directions {
  directions(bool up, bool down, bool left, bool right)
      : m_up(up), m_down(down), m_left(left), m_right(right) {}

  bool m_up : 1;
  bool m_down : 1;
  bool m_left : 1;
  bool m_right : 1;
};

// The character of the box-drawing table that joins the segments of DIRS;
// a space for none.
cppchar_t get_box_drawing_char(directions dirs);

class theme {
public:
  enum class cell_kind {
    RULER_LEFT_EDGE,
    RULER_LINE,
    RULER_SHARED_EDGE,
    TEE_DOWN,
    TEE_UP,
    CONNECTOR_VERTICAL,
    RULER_RIGHT_EDGE,
    BOX_HORIZONTAL,
    BOX_VERTICAL,
    BOX_TOP_LEFT,
    BOX_TOP_RIGHT,
    BOX_BOTTOM_LEFT,
    BOX_BOTTOM_RIGHT,
    ARROW_UP_HEAD,
    ARROW_UP_SHAFT,
    ARROW_DOWN_HEAD,
    ARROW_DOWN_SHAFT,
    CALL_ARROW_CORNER,
    CALL_ARROW_LINE,
    CALL_ARROW_HEAD,
    EVENT_RANGE_BAR,
    RETURN_ARROW_HEAD,
    RETURN_ARROW_LINE,
    RETURN_ARROW_CORNER,
    CFG_LINE_HORIZONTAL,
    CFG_CORNER_DOWN_LEFT,
    CFG_LINE_VERTICAL,
    CFG_CORNER_UP_LEFT,
    CFG_LINE_TO_MARGIN,
    CFG_CORNER_DOWN_RIGHT,
    CFG_CORNER_UP_RIGHT,
    TREE_CHILD,
    TREE_LAST_CHILD,
    TREE_HORIZONTAL,
    TREE_VERTICAL
  };
  static constexpr int num_cell_kinds = 35;

  virtual ~theme() {}
  virtual bool uses_unicode_p() const = 0;
  virtual bool uses_emoji_p() const = 0;
  // A plain cell drawing the junction of DIRS.
  virtual styled_unichar line_art_cell(directions dirs) const = 0;
  virtual cppchar_t get_cppchar(cell_kind kind) const = 0;

  // Paints an arrow in column X over the rows of Y_RANGE, its head at the
  // last row when POINTING_DOWN, else at the first.
  void paint_vertical_arrow(canvas &c, int x, canvas::range_t y_range, style::id_t style_id,
                            bool pointing_down) const;
};

class ascii_box_theme : public theme {
public:
  bool uses_unicode_p() const override { return false; }
  bool uses_emoji_p() const override { return false; }
  styled_unichar line_art_cell(directions dirs) const override;
  cppchar_t get_cppchar(cell_kind kind) const override;
};

class unicode_box_theme : public theme {
public:
  bool uses_unicode_p() const override { return true; }
  bool uses_emoji_p() const override { return false; }
  styled_unichar line_art_cell(directions dirs) const override;
  cppchar_t get_cppchar(cell_kind kind) const override;
};

class emoji_box_theme : public unicode_box_theme {
public:
  bool uses_emoji_p() const override { return true; }
};

} // namespace text_art
