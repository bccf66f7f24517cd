#include "text-art/ruler.h"

#include "portability/vector-or-die.h"
#include "text-art/theme.h"
#include "wox-assert.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace text_art {

namespace {

using kind = theme::cell_kind;

// A label's height: its text alone, or the text inside a box.
constexpr int text_height = 1;
constexpr int boxed_height = 3;

// The first distance from the ruler row at which a label can start: the
// row between holds the connectors.
constexpr int first_label_distance = 2;

} // namespace

horizontal_ruler::label::label(canvas::range_t range, styled_string &&text, style::id_t style_id,
                               label_kind kind)
    : m_range(range), m_text(std::move(text)), m_style_id(style_id), m_kind(kind),
      // The middle of the bracket, reckoned wide enough not to overflow
      // for columns near the largest int.
      m_connector_x(int((std::int64_t(range.start) + range.next - 1) / 2)) {
  const bool boxed = kind == label_kind::text_with_border;
  m_text_rect.size = {m_text.calc_canvas_width() + (boxed ? 2 : 0),
                      boxed ? boxed_height : text_height};
}

bool horizontal_ruler::label::operator<(const label &other) const {
  if (m_range.start != other.m_range.start)
    return m_range.start < other.m_range.start;
  return m_range.next < other.m_range.next;
}

void horizontal_ruler::add_label(canvas::range_t range, styled_string &&text, style::id_t style_id,
                                 label_kind kind) {
  wox_assert(range.start >= 0 && range.next >= 0);
  m_labels.emplace_back(range, std::move(text), style_id, kind);
  m_layout_valid = false;
}

void horizontal_ruler::ensure_layout() {
  if (m_layout_valid)
    return;
  update_layout();
  m_layout_valid = true;
}

// Labels with equal ranges keep the order they were added in, so that the
// drawing does not depend on the sort.
void horizontal_ruler::update_layout() {
  if (m_labels.empty())
    return;
  std::stable_sort(m_labels.begin(), m_labels.end());

  // A text is centred on its connector where it can be, but never starts
  // left of the canvas or at or left of the previous connector.
  for (std::size_t i = 0; i < m_labels.size(); i++) {
    label &l = m_labels[i];
    const int lower_bound = i == 0 ? 0 : m_labels[i - 1].m_connector_x + 1;
    l.m_text_rect.top_left.x = std::max(l.m_connector_x - l.m_text_rect.size.w / 2, lower_bound);
  }

  // From the last label back: a text that reaches the next label's text
  // (abutting counts) moves that label's height further out, and so does
  // every label before it.
  int distance = first_label_distance;
  m_labels.back().m_text_rect.top_left.y = distance;
  for (std::size_t j = m_labels.size() - 1; j-- > 0;) {
    const grid_rect &rect = m_labels[j].m_text_rect;
    const grid_rect &next = m_labels[j + 1].m_text_rect;
    // Texts near the largest column can end beyond it.
    if (std::int64_t(rect.top_left.x) + rect.size.w >= next.top_left.x)
      distance += next.size.h;
    m_labels[j].m_text_rect.top_left.y = distance;
  }

  // Every bracket, connector and text must fit, even where ranges nest or
  // overlap, or where an empty range or text leaves the connector right of
  // both; and a box nearer the ruler can reach further than the first
  // label.
  std::int64_t width = 0;
  m_size.h = 0;
  for (const label &l : m_labels) {
    const grid_rect &rect = l.m_text_rect;
    width = std::max({width, std::int64_t(l.m_range.next), std::int64_t(l.m_connector_x) + 1,
                      std::int64_t(rect.top_left.x) + rect.size.w});
    m_size.h = std::max(m_size.h, rect.top_left.y + rect.size.h);
  }
  // No canvas can be that wide: the ruler ends as any size that no memory
  // can hold does.
  if (width > std::numeric_limits<int>::max())
    checked_vector_size<styled_unichar>(std::numeric_limits<std::uint64_t>::max());
  m_size.w = int(width);
}

int horizontal_ruler::get_canvas_y(int rel_y) const {
  wox_assert(rel_y >= 0 && rel_y < m_size.h);
  switch (m_placement) {
  case label_placement::above:
    return m_size.h - 1 - rel_y;
  case label_placement::below:
    return rel_y;
  default:
    wox_unreachable();
  }
}

void horizontal_ruler::paint_to_canvas(canvas &canvas, grid_pos offset, const theme &theme) {
  ensure_layout();
  bool below = false;
  switch (m_placement) {
  case label_placement::above:
    break;
  case label_placement::below:
    below = true;
    break;
  default:
    wox_unreachable();
  }
  for (std::size_t i = 0; i < m_labels.size(); i++)
    paint_label(canvas, offset, theme, below, i);
}

void horizontal_ruler::paint_label(canvas &canvas, grid_pos offset, const theme &theme, bool below,
                                   std::size_t i) const {
  const label &l = m_labels[i];
  auto put = [&](int x, int rel_y, kind k) {
    canvas.put_cell({offset.x + x, offset.y + get_canvas_y(rel_y)},
                    styled_unichar(theme.get_cppchar(k), false, l.m_style_id));
  };

  const canvas::range_t &range = l.m_range;
  const bool shares_start = i > 0 && m_labels[i - 1].m_range.next - 1 == range.start;
  for (int x = range.start; x < range.next; x++) {
    kind k = kind::RULER_LINE;
    if (x == range.start)
      k = shares_start ? kind::RULER_SHARED_EDGE : kind::RULER_LEFT_EDGE;
    else if (x == range.next - 1)
      k = kind::RULER_RIGHT_EDGE;
    else if (x == l.m_connector_x)
      k = below ? kind::TEE_DOWN : kind::TEE_UP;
    put(x, 0, k);
  }

  const grid_pos &pos = l.m_text_rect.top_left;
  for (int rel_y = 1; rel_y < pos.y; rel_y++)
    put(l.m_connector_x, rel_y, kind::CONNECTOR_VERTICAL);

  switch (l.m_kind) {
  case label_kind::text:
    canvas.put_text({offset.x + pos.x, offset.y + get_canvas_y(pos.y)}, l.m_text);
    break;
  case label_kind::text_with_border: {
    const int left = pos.x, right = pos.x + l.m_text_rect.size.w - 1;
    put(left, pos.y, below ? kind::BOX_TOP_LEFT : kind::BOX_BOTTOM_LEFT);
    for (int x = left + 1; x < right; x++)
      put(x, pos.y,
          x != l.m_connector_x ? kind::BOX_HORIZONTAL
          : below              ? kind::TEE_UP
                               : kind::TEE_DOWN);
    put(right, pos.y, below ? kind::BOX_TOP_RIGHT : kind::BOX_BOTTOM_RIGHT);

    put(left, pos.y + 1, kind::BOX_VERTICAL);
    canvas.put_text({offset.x + left + 1, offset.y + get_canvas_y(pos.y + 1)}, l.m_text);
    put(right, pos.y + 1, kind::BOX_VERTICAL);

    put(left, pos.y + 2, below ? kind::BOX_BOTTOM_LEFT : kind::BOX_TOP_LEFT);
    for (int x = left + 1; x < right; x++)
      put(x, pos.y + 2, kind::BOX_HORIZONTAL);
    put(right, pos.y + 2, below ? kind::BOX_BOTTOM_RIGHT : kind::BOX_TOP_RIGHT);
    break;
  }
  default:
    wox_unreachable();
  }
}

void horizontal_ruler::debug(const style_table &styles) {
  const unicode_box_theme theme;
  canvas c(get_size(), styles);
  paint_to_canvas(c, {0, 0}, theme);
  c.dump(true);
}

} // namespace text_art
