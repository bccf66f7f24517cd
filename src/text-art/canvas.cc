#include "text-art/canvas.h"

#include "diagnostics/color.h"
#include "libpreproc/charset-width.h"
#include "pretty-print.h"
#include "wox-assert.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace text_art {

namespace {

constexpr cppchar_t variation_selector_16 = 0xFE0F;

// A control character (a tab, a newline, a carriage return...) counts one
// column but would move a terminal's cursor elsewhere, misaligning the rest
// of its row; it is printed as the one blank it is counted as.
cppchar_t printed_code(cppchar_t c) {
  const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
  return control ? ' ' : c;
}

// Appends a finished row: the printer's own prefix rule applies at a line
// start, but not its line wrapping, which would drop the row's leading
// spaces.
void append_row(text_printer *pp, const char *text, std::size_t length) {
  if (pp->m_buffer->m_line_length == 0)
    pp_output_prefix(pp);
  output_buffer_append_r(pp->m_buffer, text, length);
}

} // namespace

canvas::canvas(grid_size size, const style_table &table) : m_size(size), m_style_table(table) {
  wox_assert(size.w >= 0 && size.h >= 0);
  m_cells.resize(
      checked_vector_size<styled_unichar>(std::uint64_t(size.w) * std::uint64_t(size.h)));
}

bool canvas::contains_p(grid_pos pos) const {
  return pos.x >= 0 && pos.x < m_size.w && pos.y >= 0 && pos.y < m_size.h;
}

std::size_t canvas::index_of(grid_pos pos) const {
  return std::size_t(pos.x) + std::size_t(pos.y) * std::size_t(m_size.w);
}

const styled_unichar &canvas::get_cell(grid_pos pos) const {
  wox_assert(contains_p(pos));
  return m_cells[index_of(pos)];
}

void canvas::put_cell(grid_pos pos, const styled_unichar &c) {
  wox_assert(contains_p(pos));
  // A character that takes no column cannot fill a cell; styled strings
  // keep such characters with the character before them.
  wox_assert(cpp_wcwidth(c.get_code()) != 0);
  m_cells[index_of(pos)] = c;
}

void canvas::put_text(grid_pos pos, const styled_string &text) {
  for (const styled_unichar &c : text) {
    put_cell(pos, c);
    pos.x += c.double_width_p() ? 2 : 1;
  }
}

void canvas::fill_rect(grid_rect rect, const styled_unichar &c) {
  for (int y = rect.top_left.y; y < rect.top_left.y + rect.size.h; y++)
    for (int x = rect.top_left.x; x < rect.top_left.x + rect.size.w; x++)
      put_cell({x, y}, c);
}

void canvas::fill_with_asterisks() {
  fill_rect({{0, 0}, m_size}, styled_unichar('*', false, style::id_plain));
}

int canvas::last_drawn_x(int y) const {
  for (int x = m_size.w - 1; x >= 0; x--) {
    const styled_unichar &c = get_cell({x, y});
    if (c.get_code() != ' ' || c.get_style_id() != style::id_plain)
      return x;
  }
  return -1;
}

void canvas::print_row(text_printer *scratch, int y) const {
  style::id_t current = style::id_plain;
  const int last = last_drawn_x(y);
  for (int x = 0; x <= last; x++) {
    // The second column of a wide character holds whatever was there
    // before; the terminal shows the wide character over it.
    if (x > 0 && get_cell({x - 1, y}).double_width_p())
      continue;
    const styled_unichar &c = get_cell({x, y});
    if (c.get_style_id() != current) {
      m_style_table.print_any_style_changes(scratch, current, c.get_style_id());
      current = c.get_style_id();
    }
    pp_add_code_point(scratch, printed_code(c.get_code()));
    if (c.emoji_variant_p())
      pp_add_code_point(scratch, variation_selector_16);
    for (cppchar_t combining : c.get_combining_chars())
      pp_add_code_point(scratch, combining);
  }
  m_style_table.print_any_style_changes(scratch, current, style::id_plain);
}

void canvas::print_to_printer(text_printer *pp, const char *per_line_prefix) const {
  text_printer scratch;
  scratch.m_show_color = pp->m_show_color;
  scratch.m_url_format = pp->m_url_format;
  obstack *row = scratch.m_buffer->m_obstack;
  // Every row prints at least its prefix and newline: room for them is
  // made at once, so that a canvas too tall to print runs out of memory
  // at the start rather than after printing most of it.
  const std::uint64_t least_row_bytes = 1 + (per_line_prefix ? std::strlen(per_line_prefix) : 0);
  obstack_reserve(pp->m_buffer->m_obstack, std::size_t(least_row_bytes * std::uint64_t(m_size.h)));
  for (int y = 0; y < m_size.h; y++) {
    if (per_line_prefix)
      pp_string(pp, per_line_prefix);
    print_row(&scratch, y);
    const char *text = static_cast<const char *>(obstack_current_base(row));
    std::size_t length = obstack_current_size(row);
    while (length > 0 && text[length - 1] == ' ')
      length--;
    append_row(pp, text, length);
    pp_add_newline(pp);
    pp_discard_output(&scratch);
  }
}

void canvas::dump(bool styled) const {
  text_printer pp;
  if (styled) {
    pp.m_show_color = true;
    pp.m_url_format = diagnostics::determine_url_format(diagnostics::url_rule::automatic);
  }
  print_to_printer(&pp, nullptr);
  pp_add_newline(&pp);
  pp_write_buffer_to_stream(&pp);
}

} // namespace text_art
