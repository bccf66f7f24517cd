// Quoting source lines under a diagnostic: the layout of what to show (the
// ranges that can be drawn, the fix-it hints of the primary file, the line
// spans, the margin and the horizontal scroll), and its printing as text or
// as an HTML table.
#pragma once

#include "diagnostics/context.h"
#include "diagnostics/kinds.h"
#include "diagnostics/location-text.h"
#include "diagnostics/source-printing-options.h"
#include "libpreproc/charset-width.h"
#include "libpreproc/include/rich-location.h"
#include "text-art/theme.h"

#include <climits>
#include <cstdint>
#include <vector>

class file_cache;
class text_printer;
namespace xml {
class printer;
}

namespace diagnostics {

class html_event_hooks;

// Which column of a position a query means.
enum layout_column_unit { CU_BYTES = 0, CU_DISPLAY_COLS = 1 };

// How one source character is measured and printed: the width rules plus a
// printer for each output form.
struct char_print_policy : cpp_char_column_policy {
  using text_print_fn = void (*)(text_printer *pp, const cpp_decoded_char &ch);
  using html_print_fn = void (*)(xml::printer &xp, const cpp_decoded_char &ch);

  char_print_policy(int tab_width, int (*width_cb)(std::uint32_t), text_print_fn text_cb,
                    html_print_fn html_cb)
      : cpp_char_column_policy(tab_width, width_cb), m_print_text_cb(text_cb),
        m_print_html_cb(html_cb) {}

  text_print_fn m_print_text_cb;
  html_print_fn m_print_html_cb;
};

// What quoting needs of a context, gathered once per quote.
class source_quoting_policy {
public:
  explicit source_quoting_policy(const context &ctx);
  source_quoting_policy(const context &ctx, const source_quote_options &opts);

  const source_quote_options &m_options;
  location_print_settings m_location_settings;
  text_start_span_fn m_text_start_span;
  html_start_span_fn m_html_start_span;
  file_cache &m_file_cache;
  const text_art::theme *m_theme;
  // 0 code points, 1 bytes.
  int32_t m_escape_format;
};

char_print_policy make_char_policy(const source_quoting_policy &policy,
                                   const rich_location &richloc);
char_print_policy make_char_policy(const context &ctx, const rich_location &richloc);

struct layout_position {
  linenum_type m_line;
  int m_columns[2]; // indexed by layout_column_unit

  int byte_column() const { return m_columns[CU_BYTES]; }
  int display_column() const { return m_columns[CU_DISPLAY_COLS]; }
};

// A range to draw; columns are inclusive.
struct layout_range {
  bool contains_point(linenum_type row, int column, layout_column_unit unit) const;
  bool intersects_line_p(linenum_type row) const {
    return m_start.m_line <= row && row <= m_finish.m_line;
  }

  layout_position m_start;
  layout_position m_finish;
  range_display_kind m_range_display_kind;
  layout_position m_caret;
  unsigned m_original_idx;
  const location_label *m_label;
};

// A run of consecutive lines shown together.
struct line_span {
  linenum_type get_first_line() const { return m_first_line; }
  linenum_type get_last_line() const { return m_last_line; }
  bool contains_line_p(linenum_type line) const {
    return m_first_line <= line && line <= m_last_line;
  }
  static int comparator(const void *a, const void *b);

  linenum_type m_first_line;
  linenum_type m_last_line;
};

// Inclusive columns; FINISH == START - 1 is the empty range before START.
struct column_range {
  column_range(int start, int finish);
  bool operator==(const column_range &) const = default;
  int get_length() const { return finish - start + 1; }

  int start;
  int finish;
};

// Control-flow edge columns carried from one quote of a path to the next.
struct cfg_edge_columns {
  // The column an edge comes down into this quote at; -1 (or 0) for none.
  int32_t m_leading_in_edge_column;
  // Where an edge leaves this quote downwards; -1 for none.
  int32_t m_trailing_out_edge_column;
};

struct point_status {
  int m_layout_idx;
  bool m_draw_caret_p;
};

class source_layout {
public:
  // What a layout takes from its rich location: everything, or (to check
  // one more range that need not lie in the shown lines) the ranges only
  // up to the first one kept, as a further range is checked against the
  // kept ones only through whether there are any.
  enum class scope { whole, first_range };

  source_layout(const source_quoting_policy &policy, rich_location &richloc,
                cfg_edge_columns *edges, scope what = scope::whole);

  bool maybe_add_location_range(const location_range *loc_range, unsigned original_idx,
                                bool restrict_to_current_line_spans);
  bool line_is_shown(linenum_type line) const;
  expanded_location get_expanded_location(const line_span &span) const;
  bool span_needs_heading(unsigned span_idx) const;
  bool row_has_annotation(linenum_type row) const;
  bool state_at_point(linenum_type row, int column, int first_non_ws, int last_non_ws,
                      layout_column_unit unit, point_status *out) const;
  int annotation_end_column(linenum_type row, int caret_column, int last_non_ws) const;
  bool row_underlined_exactly(linenum_type row, int start_column, int finish_column) const;
  // Indexes into get_ranges() of the ranges that cross ROW, ascending.
  const std::vector<unsigned> &ranges_on_row(linenum_type row) const;
  // Indexes into get_ranges() of the ranges whose caret is on ROW,
  // ascending.
  std::vector<unsigned> ranges_with_caret_on_row(linenum_type row) const;
  // The hints on ROW, in the order of get_fixits().
  std::vector<const fixit_hint *> fixits_on_row(linenum_type row) const;

  int get_linenum_width() const { return m_linenum_width; }
  int get_x_offset_display() const { return m_x_offset_display; }
  unsigned get_num_line_spans() const { return unsigned(m_line_spans.size()); }
  const line_span &get_line_span(unsigned idx) const { return m_line_spans[idx]; }
  const std::vector<layout_range> &get_ranges() const { return m_layout_ranges; }
  const std::vector<const fixit_hint *> &get_fixits() const { return m_fixit_hints; }
  const source_quote_options &get_options() const { return m_options; }
  const char_print_policy &get_char_policy() const { return m_char_policy; }
  const text_art::theme &get_theme() const { return *m_theme; }
  file_cache &get_file_cache() const { return m_file_cache; }
  line_map_table *get_line_table() const { return m_line_table; }
  const expanded_location &get_primary_exploc() const { return m_exploc; }
  int get_primary_display_column() const { return m_primary_display_column; }
  cfg_edge_columns *get_edge_columns() const { return m_edges; }
  bool escape_on_output_p() const { return m_escape_on_output; }

private:
  expanded_location expand(location_t loc, expansion_aspect aspect) const;
  bool zero_width_char_p(const expanded_location &exploc, int *base_first, int *base_last) const;
  int first_display_column(const expanded_location &exploc) const;
  int last_display_column(const expanded_location &exploc) const;
  bool validate_fixit_hint_p(const fixit_hint *hint) const;
  void calculate_line_spans();
  void calculate_linenum_width();
  void calculate_x_offset_display();
  void ensure_row_index() const;

  // An item (a range or a hint, by index) keyed by a row.
  struct row_entry {
    linenum_type m_row;
    unsigned m_idx;
    bool operator<(const row_entry &other) const {
      return m_row != other.m_row ? m_row < other.m_row : m_idx < other.m_idx;
    }
  };
  // Indexes by row, built once for all rows when first needed, so that a
  // row looks only at what lies on it: printing stays linear in the rows,
  // ranges and hints rather than their product.
  struct row_index {
    std::vector<row_entry> m_one_line_ranges;
    std::vector<unsigned> m_multi_line_ranges;
    std::vector<row_entry> m_range_starts;
    std::vector<row_entry> m_range_carets;
    std::vector<row_entry> m_one_line_fixits;
    std::vector<row_entry> m_fixit_starts;
    // Hints by index with their first and last rows.
    std::vector<std::pair<row_entry, linenum_type>> m_multi_line_fixits;
    // Ranges from the first shown as lines only never draw on a row.
    unsigned m_first_lines_only = 0;
    std::size_t m_num_ranges = 0;
    bool m_built = false;
  };

  const source_quote_options &m_options;
  line_map_table *m_line_table;
  file_cache &m_file_cache;
  text_art::ascii_box_theme m_fallback_theme;
  const text_art::theme *m_theme;
  cfg_edge_columns *m_edges;
  char_print_policy m_char_policy;
  location_t m_primary_loc;
  expanded_location m_exploc;
  int m_primary_display_column;
  std::vector<layout_range> m_layout_ranges;
  std::vector<const fixit_hint *> m_fixit_hints;
  std::vector<line_span> m_line_spans;
  int m_linenum_width = 0;
  int m_x_offset_display = 0;
  bool m_escape_on_output;
  mutable row_index m_row_index;
  mutable linenum_type m_cached_row = 0;
  mutable std::vector<unsigned> m_cached_row_ranges;
};

bool compatible_locations_p(line_map_table *table, location_t a, location_t b);

// LENGTH without the spaces, tabs and carriage returns that end LINE.
int get_line_bytes_without_trailing_whitespace(const char *line, int length);

// The quote as text into PP.
void quote_source_as_text(const source_quoting_policy &policy, text_printer *pp,
                          rich_location &richloc, kind k, cfg_edge_columns *edges);

// The quote as one "table" element at XP's current position.
void print_layout_as_html(const source_quoting_policy &policy, xml::printer &xp,
                          rich_location &richloc, kind k, cfg_edge_columns *edges,
                          html_event_hooks *hooks);

// The default HTML span heading: the location text in a "location" span.
void print_span_start_as_html(const location_print_settings &settings, xml::printer &xp,
                              const expanded_location &exploc);

// The context's span headings, for the headings of event runs.
void print_span_start_text(const location_print_settings &settings, const context &ctx,
                           text_printer *pp, const expanded_location &exploc);
void print_span_start_html(const location_print_settings &settings, const context &ctx,
                           xml::printer &xp, const expanded_location &exploc);

} // namespace diagnostics
