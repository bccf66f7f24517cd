// The one walk over a source layout that both quote forms share: rulers,
// span headings and gaps, and per row the edge lines, whole-line
// insertions, the source line, the underline, the labels and the fix-it
// corrections. OUTPUT gives each output operation its meaning (text with
// colours, or table rows of an HTML document).
#pragma once

#include "diagnostics/file-cache.h"
#include "diagnostics/source-printing-fixits.h"
#include "diagnostics/source-printing.h"
#include "portability/alloc-or-die.h"
#include "pretty-print.h"
#include "text-art/styled-string.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace diagnostics {

enum class margin_kind { normal, insertion, ruler };

// What the source line's characters span, for the underline beneath it.
struct source_line_bounds {
  int m_first_non_ws = INT_MAX;
  int m_last_non_ws = 0;
};

struct placed_label {
  unsigned m_range_idx;
  int m_layout_idx;
  int m_column;
  maybe_owned_text m_text;
  int m_display_width;
  int m_label_line = 0;
  bool m_has_vbar = true;
  bool m_has_in_edge = false;
  bool m_has_out_edge = false;
};

template <typename Output> class source_layout_printer {
public:
  source_layout_printer(Output &out, const source_layout &layout, kind k)
      : m_out(out), m_layout(layout), m_is_path(k == kind::path),
        m_x_offset(layout.get_x_offset_display()) {
    const source_quote_options &opts = layout.get_options();
    const cfg_edge_columns *edges = layout.get_edge_columns();
    if (opts.show_event_links && edges && edges->m_leading_in_edge_column != 0 &&
        edges->m_leading_in_edge_column != -1)
      m_right_edge_column = edges->m_leading_in_edge_column;
  }

  void print(const source_quoting_policy &policy) {
    const source_quote_options &opts = m_layout.get_options();
    if (opts.show_ruler) {
      m_out.begin_ruler();
      print_ruler(ruler_end_column());
      m_out.end_ruler();
    }
    for (unsigned idx = 0; idx < m_layout.get_num_line_spans(); idx++) {
      const line_span &span = m_layout.get_line_span(idx);
      if (opts.show_line_numbers) {
        if (idx > 0)
          m_out.print_gap_line(m_layout.get_linenum_width());
      } else if (m_layout.span_needs_heading(idx)) {
        m_out.print_span_heading(policy, m_layout.get_expanded_location(span));
      }
      m_out.begin_span();
      for (std::uint64_t row = span.get_first_line(); row <= span.get_last_line(); row++)
        print_row(linenum_type(row));
      m_out.end_span();
    }
    if (cfg_edge_columns *edges = m_layout.get_edge_columns())
      edges->m_trailing_out_edge_column = m_right_edge_column;
  }

private:
  using cell = text_art::theme::cell_kind;

  const source_quote_options &options() const { return m_layout.get_options(); }

  // The ruler runs to the width, scrolled with the lines, but no further
  // than it measures anything: the widest quoted line or range, or a
  // terminal's width when those are narrower. The width is INT_MAX when the
  // output is not a terminal.
  int ruler_end_column() const {
    constexpr int64_t terminal_floor = 1000;
    const int64_t end = int64_t(options().max_width) + m_x_offset;
    if (end <= terminal_floor)
      return int(end);
    int64_t widest = terminal_floor;
    for (const layout_range &range : m_layout.get_ranges())
      widest = std::max<int64_t>(
          {widest, range.m_finish.display_column(), range.m_caret.display_column()});
    const char *file = m_layout.get_primary_exploc().file;
    for (unsigned idx = 0; idx < m_layout.get_num_line_spans() && widest < end; idx++) {
      const line_span &span = m_layout.get_line_span(idx);
      for (std::uint64_t row = span.get_first_line(); row <= span.get_last_line(); row++) {
        const char_span line = m_layout.get_file_cache().read_source_line(file, std::size_t(row));
        if (!line)
          continue;
        const int bytes =
            get_line_bytes_without_trailing_whitespace(line.get_buffer(), int(line.length()));
        widest = std::max<int64_t>(
            widest, cpp_display_width(line.get_buffer(), bytes, m_layout.get_char_policy()));
      }
    }
    return int(std::min(end, widest));
  }

  // Ruler rows: hundreds (only when needed), tens, units.
  void print_ruler(int max_column) {
    if (max_column > 99)
      print_ruler_row(max_column, 100, true);
    print_ruler_row(max_column, 10, true);
    print_ruler_row(max_column, 1, false);
  }

  void print_ruler_row(int max_column, int divisor, bool only_at_tens) {
    begin_margin_line(margin_kind::ruler);
    for (int64_t column = int64_t(m_x_offset) + 1; column <= max_column; column++) {
      if (only_at_tens && column % 10 != 0)
        m_out.add_space();
      else
        m_out.add_char(char('0' + (column / divisor) % 10));
    }
    m_out.end_line();
  }

  void begin_margin_line(margin_kind k) {
    m_out.start_annotation_row(k, m_layout);
    if (k == margin_kind::insertion)
      m_out.add_char('+');
    else
      print_leftmost_column();
    m_out.end_left_margin(k == margin_kind::ruler ? "ruler" : "annotation");
  }

  void print_edge_cell(cell c) {
    m_out.colorize_text_for_cfg_edge();
    m_out.add_code_point(m_layout.get_theme().get_cppchar(c));
    m_out.colorize_text_ensure_normal();
  }

  void print_leftmost_column() {
    if (m_left_edge_state == 0) {
      m_out.add_space();
      return;
    }
    wox_assert(options().show_event_links);
    switch (m_left_edge_state) {
    case 1:
      print_edge_cell(cell::CFG_CORNER_DOWN_RIGHT);
      break;
    case 2:
      print_edge_cell(cell::CFG_LINE_VERTICAL);
      break;
    case 3:
      print_edge_cell(cell::CFG_CORNER_UP_RIGHT);
      break;
    default:
      wox_unreachable();
    }
  }

  // Moves to DEST, starting a fresh line when the output is already past it.
  void move_to_column(int &column, int dest, bool add_left_margin) {
    if (column > dest) {
      m_out.end_line();
      if (add_left_margin)
        begin_margin_line(margin_kind::normal);
      column = m_x_offset + 1;
    }
    while (column < dest) {
      m_out.add_space();
      column++;
    }
  }

  void set_in_range(int layout_idx) {
    const unsigned range_idx = m_layout.get_ranges()[layout_idx].m_original_idx;
    if (!m_in_range) {
      m_out.begin_label(m_is_path, layout_idx, range_idx, false);
      m_in_range = true;
    } else if (layout_idx != m_last_range_idx) {
      m_out.end_label(m_layout.get_ranges()[m_last_range_idx].m_original_idx, false);
      m_out.begin_label(m_is_path, layout_idx, range_idx, false);
    }
    m_last_range_idx = layout_idx;
  }

  void set_outside_range() {
    if (!m_in_range)
      return;
    m_out.end_label(m_layout.get_ranges()[m_last_range_idx].m_original_idx, false);
    m_in_range = false;
  }

  void print_row(linenum_type row) {
    const char_span line =
        m_layout.get_file_cache().read_source_line(m_layout.get_primary_exploc().file, row);
    if (!line)
      return;
    print_any_right_to_left_edge_lines();
    print_leading_fixits(row);
    const source_line_bounds bounds = print_source_line(row, line.get_buffer(), int(line.length()));
    if (m_layout.row_has_annotation(row))
      print_annotation_line(row, bounds);
    if (options().show_labels)
      print_any_labels(row);
    print_trailing_fixits(row);
  }

  // An edge that left the previous quote at the right comes down and runs
  // back to the left column.
  void print_any_right_to_left_edge_lines() {
    if (m_right_edge_column == -1)
      return;
    wox_assert(options().show_event_links);
    begin_margin_line(margin_kind::normal);
    int column = m_x_offset + 1;
    move_to_column(column, m_right_edge_column, false);
    print_edge_cell(cell::CFG_LINE_VERTICAL);
    m_out.end_line();

    m_left_edge_state = 1;
    begin_margin_line(margin_kind::normal);
    m_out.colorize_text_for_cfg_edge();
    for (column = m_x_offset + 1; column < m_right_edge_column; column++)
      m_out.add_code_point(m_layout.get_theme().get_cppchar(cell::CFG_LINE_TO_MARGIN));
    m_out.add_code_point(m_layout.get_theme().get_cppchar(cell::CFG_CORNER_UP_LEFT));
    m_out.colorize_text_ensure_normal();
    m_out.end_line();
    m_left_edge_state = 2;
    m_right_edge_column = -1;
  }

  void print_leading_fixits(linenum_type row) {
    for (const fixit_hint *hint : m_layout.fixits_on_row(row)) {
      if (!hint->text_ends_in_newline_p())
        continue;
      wox_assert(hint->insertion_p());
      m_out.colorize_text_ensure_normal();
      begin_margin_line(margin_kind::insertion);
      m_out.colorize_text_for_fixit_insert();
      m_out.add_text(hint->get_string(), std::size_t(hint->get_length() - 1));
      m_out.end_line();
    }
  }

  // A tab shows as the spaces of its width; any other character as the
  // policy prints it (control bytes never raw).
  void print_char(const cpp_decoded_char &ch, int width) {
    if (*ch.start_byte == '\t') {
      for (int i = 0; i < width; i++)
        m_out.add_space();
      return;
    }
    m_out.print_source_char(m_layout.get_char_policy(), ch);
  }

  // Prints the characters DW has not consumed yet, as the source line does:
  // fix-it texts carry source bytes and are measured with the same policy.
  void print_chars(cpp_display_width_computation &dw) {
    while (!dw.done()) {
      cpp_decoded_char ch;
      const int width = dw.consume_next_char(&ch);
      print_char(ch, width);
    }
  }

  source_line_bounds print_source_line(linenum_type row, const char *line, int line_bytes) {
    m_out.colorize_text_ensure_normal();
    m_out.start_source_row(row, m_layout);
    print_leftmost_column();
    m_out.end_left_margin("source");

    const char_print_policy &policy = m_layout.get_char_policy();
    line_bytes = get_line_bytes_without_trailing_whitespace(line, line_bytes);
    cpp_display_width_computation dw(line, line_bytes, policy);
    source_line_bounds bounds;
    if (m_x_offset > 0) {
      // A character straddling the offset shows as spaces for its
      // visible columns. Unless it is a tab, they are still its columns,
      // so a range over it is marked there.
      const int skipped = dw.skip_display_columns(m_x_offset);
      for (int extra = m_x_offset; extra < skipped; extra++)
        m_out.add_space();
      if (skipped > m_x_offset && line[dw.bytes_processed() - 1] != '\t') {
        bounds.m_first_non_ws = m_x_offset + 1;
        bounds.m_last_non_ws = skipped;
      }
    }

    const bool colorize = options().colorize_source;
    while (!dw.done()) {
      const int start_column = dw.display_cols_processed() + 1;
      cpp_decoded_char ch;
      const int width = dw.consume_next_char(&ch);
      if (colorize) {
        point_status state;
        const int byte_column = int(ch.start_byte - line) + 1;
        if (m_layout.state_at_point(row, byte_column, 0, INT_MAX, CU_BYTES, &state))
          set_in_range(state.m_layout_idx);
        else
          set_outside_range();
      }
      print_char(ch, width);
      if (*ch.start_byte != ' ' && *ch.start_byte != '\t') {
        bounds.m_last_non_ws = dw.display_cols_processed();
        if (bounds.m_first_non_ws == INT_MAX)
          bounds.m_first_non_ws = start_column;
      }
    }
    set_outside_range();
    m_out.end_line();
    return bounds;
  }

  void print_annotation_line(linenum_type row, const source_line_bounds &bounds) {
    const int end_column = m_layout.annotation_end_column(
        row, m_layout.get_primary_display_column(), bounds.m_last_non_ws);
    begin_margin_line(margin_kind::normal);
    // Blanks are written only once a mark follows them, so that a row ends
    // at its last mark wherever the ranges' ends lie.
    int blanks = 0;
    for (int column = m_x_offset + 1; column < end_column; column++) {
      point_status state;
      if (m_layout.state_at_point(row, column, bounds.m_first_non_ws, bounds.m_last_non_ws,
                                  CU_DISPLAY_COLS, &state)) {
        for (; blanks > 0; blanks--)
          m_out.add_space();
        set_in_range(state.m_layout_idx);
        if (!state.m_draw_caret_p)
          m_out.add_char('~');
        else if (state.m_layout_idx < 3)
          m_out.add_char(options().caret_characters[state.m_layout_idx]);
        else
          m_out.add_char('^');
      } else {
        set_outside_range();
        blanks++;
      }
    }
    set_outside_range();
    m_out.end_line();
  }

  std::vector<placed_label> gather_labels(linenum_type row) {
    std::vector<placed_label> labels;
    const std::vector<layout_range> &ranges = m_layout.get_ranges();
    text_art::style_table styles;
    for (unsigned idx : m_layout.ranges_with_caret_on_row(row)) {
      const layout_range &range = ranges[idx];
      if (!range.m_label || range.m_caret.display_column() <= m_x_offset)
        continue;
      const maybe_owned_text given = range.m_label->text_for_range(range.m_original_idx);
      if (!given.get())
        continue;
      // A label may quote the source, so its control bytes show as their
      // pictures, escape sequences included; it is measured as shown.
      maybe_owned_text text =
          maybe_owned_text::owned(strdup_or_die(show_control_bytes(given.get()).c_str()));
      const int width = text_art::styled_string(styles, text.get()).calc_canvas_width();
      placed_label label = {range.m_original_idx, int(idx), range.m_caret.display_column(),
                            std::move(text), width};
      if (const label_edge_effects *effects =
              range.m_label->effects_for_range(range.m_original_idx)) {
        label.m_has_in_edge = effects->has_incoming_edge_p(range.m_original_idx);
        label.m_has_out_edge = effects->has_outgoing_edge_p(range.m_original_idx);
      }
      labels.push_back(std::move(label));
    }
    std::stable_sort(labels.begin(), labels.end(),
                     [](const placed_label &a, const placed_label &b) {
                       if (a.m_column != b.m_column)
                         return a.m_column < b.m_column;
                       return a.m_layout_idx > b.m_layout_idx;
                     });
    return labels;
  }

  void print_any_labels(linenum_type row) {
    std::vector<placed_label> labels = gather_labels(row);
    if (labels.empty())
      return;

    // Lines are given from the rightmost label leftwards: a label that would
    // run into its right neighbour goes one line further down.
    int max_label_line = 1;
    int in_edge_line = -1;
    int next_column = INT_MAX;
    for (size_t i = labels.size(); i-- > 0;) {
      placed_label &label = labels[i];
      if (label.m_column + label.m_display_width >= next_column) {
        max_label_line++;
        if (label.m_column == next_column)
          label.m_has_vbar = false;
      }
      label.m_label_line = max_label_line;
      if (options().show_event_links && label.m_has_in_edge)
        in_edge_line = max_label_line;
      next_column = label.m_column;
    }

    for (int label_line = 0; label_line <= max_label_line; label_line++) {
      if (label_line == in_edge_line)
        m_left_edge_state = 3;
      begin_margin_line(margin_kind::normal);
      int column = m_x_offset + 1;
      for (const placed_label &label : labels) {
        if (label.m_label_line < label_line)
          break;
        if (label.m_label_line == label_line) {
          wox_assert(column <= label.m_column);
          if (label_line == in_edge_line) {
            m_out.colorize_text_for_cfg_edge();
            for (; column < label.m_column - 1; column++)
              m_out.add_code_point(m_layout.get_theme().get_cppchar(cell::CFG_LINE_HORIZONTAL));
            m_out.add_char('>');
            column++;
            m_out.colorize_text_ensure_normal();
            m_left_edge_state = 0;
            in_edge_line = -1;
          }
          move_to_column(column, label.m_column, true);
          m_out.begin_label(m_is_path, label.m_layout_idx, label.m_range_idx, true);
          m_out.add_text(label.m_text.get(), std::strlen(label.m_text.get()));
          m_out.end_label(label.m_range_idx, true);
          column += label.m_display_width;
          if (options().show_event_links && label.m_has_out_edge)
            print_outgoing_edge_start(column);
        } else if (label.m_has_vbar) {
          wox_assert(column <= label.m_column);
          move_to_column(column, label.m_column, true);
          m_out.begin_label(m_is_path, label.m_layout_idx, label.m_range_idx, false);
          m_out.add_char('|');
          m_out.end_label(label.m_range_idx, false);
          column++;
        }
      }
      if (m_right_edge_column != -1 && column <= m_right_edge_column) {
        move_to_column(column, m_right_edge_column, true);
        print_edge_cell(cell::CFG_LINE_VERTICAL);
      }
      m_out.end_line();
    }

    if (m_right_edge_column != -1) {
      begin_margin_line(margin_kind::normal);
      int column = m_x_offset + 1;
      move_to_column(column, m_right_edge_column, true);
      print_edge_cell(cell::CFG_LINE_VERTICAL);
      m_out.end_line();
    }
  }

  // " ->+" after a label whose event leads on: the corner is where the edge
  // turns down towards the next quote.
  void print_outgoing_edge_start(int &column) {
    const text_art::theme &theme = m_layout.get_theme();
    m_out.colorize_text_for_cfg_edge();
    m_out.add_space();
    m_out.add_code_point(theme.get_cppchar(cell::CFG_LINE_HORIZONTAL));
    m_out.add_char('>');
    m_out.add_code_point(theme.get_cppchar(cell::CFG_LINE_HORIZONTAL));
    m_out.add_code_point(theme.get_cppchar(cell::CFG_CORNER_DOWN_LEFT));
    m_out.colorize_text_ensure_normal();
    column += 5;
    m_right_edge_column = column - 1;
  }

  // Where the corrections' lines stand: COLUMN is the next column in the
  // source line's own columns, OUT_COLUMN the next one actually printed.
  struct fixit_line_cursor {
    int column = 1;
    int out_column = 0;
    bool started = false;
  };

  void end_fixit_line(fixit_line_cursor &cursor) {
    if (cursor.started)
      m_out.end_line();
    cursor.started = false;
    cursor.column = 1;
  }

  // Moves to DEST, starting a fresh line when the cursor is already past it.
  void move_fixit_cursor(fixit_line_cursor &cursor, int dest) {
    if (cursor.column > dest)
      end_fixit_line(cursor);
    cursor.column = dest;
  }

  // Prints the part of TEXT (WIDTH columns wide) that lies right of the
  // horizontal scroll, at the cursor, in the colour COLORIZE sets.
  void print_fixit_piece(fixit_line_cursor &cursor, const char *text, std::size_t length, int width,
                         void (Output::*colorize)()) {
    cpp_display_width_computation dw(text, int(length), m_layout.get_char_policy());
    int column = cursor.column;
    if (column <= m_x_offset)
      column += dw.skip_display_columns(m_x_offset + 1 - column);
    cursor.column += width;
    if (dw.done())
      return;
    if (!cursor.started) {
      begin_margin_line(margin_kind::normal);
      cursor.started = true;
      cursor.out_column = m_x_offset + 1;
    }
    // A character straddling the scroll shows as spaces for its visible
    // columns, as in the source line.
    for (; cursor.out_column < column; cursor.out_column++)
      m_out.add_space();
    (m_out.*colorize)();
    print_chars(dw);
    m_out.colorize_text_ensure_normal();
    cursor.out_column = cursor.column;
  }

  // The corrections scroll with the source line: they are laid out in the
  // line's own columns and cut left of the first visible column, and a
  // line left with nothing to show is not printed.
  void print_trailing_fixits(linenum_type row) {
    line_fixit_corrections corrections(m_layout.get_file_cache(), m_layout.get_char_policy(),
                                       m_layout.get_primary_exploc().file, row);
    for (const fixit_hint *hint : m_layout.fixits_on_row(row))
      if (!hint->text_ends_in_newline_p())
        corrections.add_hint(hint);
    if (corrections.m_corrections.empty())
      return;

    fixit_line_cursor cursor;
    for (const std::unique_ptr<fixit_correction> &c : corrections.m_corrections) {
      if (c->insertion_p()) {
        move_fixit_cursor(cursor, c->m_printed_columns.start);
        print_fixit_piece(cursor, c->m_text, c->m_byte_length, c->m_display_cols,
                          &Output::colorize_text_for_fixit_insert);
        continue;
      }
      const column_range &affected = c->m_affected_columns;
      const bool has_text = c->m_byte_length > 0;
      // The underline already marks exactly what is replaced.
      if (!(has_text && m_layout.row_underlined_exactly(row, affected.start, affected.finish))) {
        move_fixit_cursor(cursor, affected.start);
        const std::string dashes(std::size_t(std::max(affected.finish - affected.start + 1, 0)),
                                 '-');
        print_fixit_piece(cursor, dashes.data(), dashes.size(), int(dashes.size()),
                          &Output::colorize_text_for_fixit_delete);
      }
      if (has_text) {
        move_fixit_cursor(cursor, affected.start);
        print_fixit_piece(cursor, c->m_text, c->m_byte_length, c->m_display_cols,
                          &Output::colorize_text_for_fixit_insert);
      }
    }
    end_fixit_line(cursor);
  }

  Output &m_out;
  const source_layout &m_layout;
  const bool m_is_path;
  const int m_x_offset;
  bool m_in_range = false;
  int m_last_range_idx = 0;
  // 0 none, 1 turning down into the left column, 2 running down the left
  // column, 3 turning right towards a label.
  int m_left_edge_state = 0;
  int m_right_edge_column = -1;
};

} // namespace diagnostics
