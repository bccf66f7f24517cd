/*
 * Supplies the characters for lines, junctions and arrows, in ASCII or in Unicode. Junctions are
 * chosen from the set of segments that meet in a cell, while other drawing parts are looked up by
 * cell kind in one table per theme. The shared arrow painter gets its characters through the
 * virtual get_cppchar, so a new theme needs no arrow code.
 */
#include "text-art/theme.h"

#include "wox-assert.h"

#include <cstdint>

namespace text_art {

namespace {

// Indexed by up x 8 + down x 4 + left x 2 + right.
constexpr cppchar_t box_drawing_chars[16] = {
    0x0020, 0x2576, 0x2574, 0x2500, 0x2577, 0x250C, 0x2510, 0x252C,
    0x2575, 0x2514, 0x2518, 0x2534, 0x2502, 0x251C, 0x2524, 0x253C,
};

// Character N draws cell kind N.
constexpr char ascii_cells[] = "|~|++||-|++++^|v|+->|<-+-+|+-+++`-|";
// Checks the number of characters, less the closing NUL, but not their order: a new cell kind
// needs its character at the same position in both tables.
static_assert(sizeof ascii_cells - 1 == theme::num_cell_kinds);

// Every cell lies in the Basic Multilingual Plane.
constexpr std::uint16_t unicode_cells[] = {
    0x251C, 0x2500, 0x253C, 0x252C, 0x2534, 0x2502, 0x2524, 0x2500, 0x2502, 0x256D, 0x256E, 0x2570,
    0x256F, 0x005E, 0x2502, 0x0076, 0x2502, 0x2514, 0x2500, 0x003E, 0x2502, 0x003C, 0x2500, 0x2518,
    0x2500, 0x2510, 0x2502, 0x2518, 0x2500, 0x250C, 0x2514, 0x251C, 0x2570, 0x2500, 0x2502,
};
static_assert(sizeof unicode_cells / sizeof unicode_cells[0] == theme::num_cell_kinds);

// The unsigned cast turns negative values into large ones, so one comparison covers both ends.
bool valid_cell_kind_p(theme::cell_kind kind) {
  return static_cast<unsigned>(kind) < theme::num_cell_kinds;
}

} // namespace

// Up and right give 8 + 1 = 9, which selects 0x2514, the corner joining those two.
cppchar_t get_box_drawing_char(directions dirs) {
  return box_drawing_chars[dirs.m_up * 8 + dirs.m_down * 4 + dirs.m_left * 2 + dirs.m_right];
}

void theme::paint_vertical_arrow(canvas &c, int x, canvas::range_t y_range, style::id_t style_id,
                                 bool pointing_down) const {
  // The loop below stops only on reaching the head, which an empty range does not contain.
  if (y_range.get_size() <= 0)
    return;
  const cppchar_t head =
      get_cppchar(pointing_down ? cell_kind::ARROW_DOWN_HEAD : cell_kind::ARROW_UP_HEAD);
  const cppchar_t shaft =
      get_cppchar(pointing_down ? cell_kind::ARROW_DOWN_SHAFT : cell_kind::ARROW_UP_SHAFT);
  const int head_y = pointing_down ? y_range.next - 1 : y_range.start;
  const int step = pointing_down ? 1 : -1;
  // Starts at the tail and ends at the head. For a range with start 2 and next 6, a downward arrow
  // has its shaft in rows 2 to 4 and its head in row 5; an upward one runs from row 5 to its head
  // in row 2. A single row gets just the head.
  for (int y = pointing_down ? y_range.start : y_range.next - 1;; y += step) {
    c.put_cell({x, y}, styled_unichar(y == head_y ? head : shaft, false, style_id));
    if (y == head_y)
      break;
  }
}

// Corners, tees, crossings and single loose ends all become '+'; only a straight line through the
// cell gets '|' or '-'.
styled_unichar ascii_box_theme::line_art_cell(directions dirs) const {
  const int count = dirs.m_up + dirs.m_down + dirs.m_left + dirs.m_right;
  cppchar_t c = '+';
  if (count == 0)
    c = ' ';
  else if (count == 2 && dirs.m_up && dirs.m_down)
    c = '|';
  else if (count == 2 && dirs.m_left && dirs.m_right)
    c = '-';
  return styled_unichar(c, false, style::id_plain);
}

cppchar_t ascii_box_theme::get_cppchar(cell_kind kind) const {
  wox_assert(valid_cell_kind_p(kind));
  return static_cast<unsigned char>(ascii_cells[static_cast<unsigned>(kind)]);
}

styled_unichar unicode_box_theme::line_art_cell(directions dirs) const {
  return styled_unichar(get_box_drawing_char(dirs), false, style::id_plain);
}

cppchar_t unicode_box_theme::get_cppchar(cell_kind kind) const {
  wox_assert(valid_cell_kind_p(kind));
  return unicode_cells[static_cast<unsigned>(kind)];
}

} // namespace text_art
