// Quotes as text: the colour state machine over a printer, the text form of
// each output operation of the walk, and the context's entry point that
// every diagnostic with a location passes through.
#include "diagnostics/color.h"
#include "diagnostics/source-printing-walk.h"
#include "diagnostics/source-printing.h"
#include "pretty-print.h"

#include <cstring>
#include <string>

namespace diagnostics {

namespace {

// Colour states besides the range states 0 and up.
constexpr int STATE_NORMAL_TEXT = -1;
constexpr int STATE_FIXIT_INSERT = -2;
constexpr int STATE_FIXIT_DELETE = -3;
// begin_label enters this state itself and never passes it to set_state, whose default branch
// would take it for a range: -4 % 2 is 0, which gives the range2 colour.
constexpr int STATE_NAMED_COLOR = -4;

// Writes bytes as they are: quote lines never wrap and colour sequences
// take no columns.
void append_raw(text_printer *pp, const char *text, std::size_t length) {
  output_buffer_append_r(pp->m_buffer, text, length);
}

} // namespace

// Tracks which colour is open on the printer, so that changing colour first closes the old one. At
// most one is open at a time, and leaving scope closes it.
class source_colorizer {
public:
  source_colorizer(text_printer *pp, const rich_location &richloc, kind k)
      : m_pp(pp), m_richloc(richloc), m_kind(k),
        m_range1(color_start_sequence(pp->m_show_color, "range1")),
        m_range2(color_start_sequence(pp->m_show_color, "range2")),
        m_fixit_insert(color_start_sequence(pp->m_show_color, "fixit-insert")),
        m_fixit_delete(color_start_sequence(pp->m_show_color, "fixit-delete")),
        m_stop(color_stop_sequence(pp->m_show_color)) {}
  ~source_colorizer() {
    if (m_state != STATE_NORMAL_TEXT)
      write(m_stop);
  }
  source_colorizer(const source_colorizer &) = delete;
  source_colorizer &operator=(const source_colorizer &) = delete;

  // Asking for the current state again writes nothing, so a run in one colour carries a single
  // start sequence. A real change writes the stop sequence before the new start, unless the text
  // was normal.
  void set_state(int state) {
    if (state == m_state)
      return;
    if (m_state != STATE_NORMAL_TEXT)
      write(m_stop);
    m_state = state;
    switch (state) {
    case STATE_NORMAL_TEXT:
      break;
    case STATE_FIXIT_INSERT:
      write(m_fixit_insert);
      break;
    case STATE_FIXIT_DELETE:
      write(m_fixit_delete);
      break;
    // Range 0 takes the colour of the diagnostic's kind. A kind without a colour name writes no
    // start sequence, yet the state still becomes 0.
    case 0:
      if (const char *name = kind_color_name(m_kind))
        write(color_start_sequence(m_pp->m_show_color, name));
      break;
    default:
      // Further ranges alternate between two colours: 1 and 3 get range1, 2 and 4 get range2.
      write(state % 2 == 1 ? m_range1 : m_range2);
      break;
    }
  }

  // RANGE_IDX counts in the rich location and LAYOUT_IDX in the layout's ranges, so the highlight
  // colour is looked up by the first and the fallback state comes from the second. On a path every
  // range falls back to state 0, and label text leaves the current colour as it is.
  void begin_label(bool is_path, int layout_idx, unsigned range_idx, bool is_label_text) {
    if (is_path && is_label_text)
      return;
    const char *name = nullptr;
    if (m_pp->m_show_highlight_colors && range_idx < m_richloc.get_num_locations())
      name = m_richloc.get_range(range_idx)->highlight_colour;
    if (!name) {
      set_state(is_path ? 0 : layout_idx);
      return;
    }
    // Two named colours share one state number, so the name has to match as well. The comparison
    // is by content, since m_named_color is a string.
    if (m_state == STATE_NAMED_COLOR && m_named_color == name)
      return;
    if (m_state != STATE_NORMAL_TEXT)
      write(m_stop);
    write(color_start_sequence(m_pp->m_show_color, name));
    m_state = STATE_NAMED_COLOR;
    m_named_color = name;
  }

private:
  void write(const char *text) { append_raw(m_pp, text, std::strlen(text)); }

  text_printer *m_pp;
  const rich_location &m_richloc;
  kind m_kind;
  int m_state = STATE_NORMAL_TEXT;
  const char *m_range1;
  const char *m_range2;
  const char *m_fixit_insert;
  const char *m_fixit_delete;
  const char *m_stop;
  // Meaningful only while m_state is STATE_NAMED_COLOR; other states leave the old name behind.
  std::string m_named_color;
};

namespace {

// The text form of the walk's output operations. While it lives, the
// printer writes its prefix on every line and does not wrap.
class text_output {
public:
  text_output(text_printer *pp, source_colorizer *colorizer)
      : m_pp(pp), m_colorizer(colorizer), m_saved_rule(pp->m_prefixing_rule),
        m_saved_cutoff(pp->m_line_cutoff) {
    // The destructor puts back both settings saved above, so the printer's own wrapping and prefix
    // rule hold again after the quote.
    pp->m_prefixing_rule = prefixing_rule::every_line;
    pp_set_line_cutoff(pp, 0);
  }
  ~text_output() {
    m_pp->m_prefixing_rule = m_saved_rule;
    pp_set_line_cutoff(m_pp, m_saved_cutoff);
  }
  text_output(const text_output &) = delete;
  text_output &operator=(const text_output &) = delete;

  // Text needs no brackets round a ruler or a span, but the walk calls these on whatever output it
  // is given, so they must exist.
  void begin_ruler() {}
  void end_ruler() {}
  void begin_span() {}
  void end_span() {}

  // The dots run one column past the number field: a width of 3 gives "....".
  void print_gap_line(int linenum_width) {
    pp_output_prefix(m_pp);
    add_repeated('.', linenum_width + 1);
    pp_add_newline(m_pp);
  }

  void print_span_heading(const source_quoting_policy &policy, const expanded_location &exploc) {
    policy.m_text_start_span(policy.m_location_settings, m_pp, exploc);
  }

  void start_annotation_row(margin_kind k, const source_layout &layout) {
    pp_output_prefix(m_pp);
    if (!layout.get_options().show_line_numbers)
      return;
    // At width 5 an insertion row starts "  +++ |" and any other row has blanks there. Below width
    // 3 the padding count is negative, which add_repeated treats as none, and the marks shrink to
    // the width.
    const int width = layout.get_linenum_width();
    const char margin_char = k == margin_kind::insertion ? '+' : ' ';
    add_repeated(' ', width - 3);
    add_repeated(margin_char, std::min(width, 3));
    append(" |");
  }

  void start_source_row(linenum_type row, const source_layout &layout) {
    pp_output_prefix(m_pp);
    if (!layout.get_options().show_line_numbers)
      return;
    // Right-aligns the number: row 42 at width 5 gives "   42 |", which puts the bar in the same
    // column as on annotation rows.
    add_repeated(' ', layout.get_linenum_width() - num_digits(row));
    append(std::to_string(row).c_str());
    append(" |");
  }

  void end_left_margin(const char *) {}

  void add_space() { append_raw(m_pp, " ", 1); }
  void add_char(char c) { append_raw(m_pp, &c, 1); }
  void add_code_point(text_art::cppchar_t c) { pp_add_code_point(m_pp, c); }
  // Labels and inserted lines are the client's text and may quote the
  // source.
  void add_text(const char *text, std::size_t length) {
    pp_append_showing_controls(m_pp, text, length);
  }
  // Tabs do not reach this callback, because the walk has already turned them into spaces.
  void print_source_char(const char_print_policy &policy, const cpp_decoded_char &ch) {
    policy.m_print_text_cb(m_pp, ch);
  }

  // The walk may end a line with a colour still open, as it does after a whole-line insertion.
  // Closing it before the newline keeps it off the next line's prefix.
  void end_line() {
    colorize_text_ensure_normal();
    pp_add_newline(m_pp);
  }

  void begin_label(bool is_path, int layout_idx, unsigned range_idx, bool is_label_text) {
    colorizer().begin_label(is_path, layout_idx, range_idx, is_label_text);
  }
  // The arguments are not needed: the colorizer knows what is open, and any label ends in normal
  // text.
  void end_label(unsigned, bool) { colorize_text_ensure_normal(); }
  void colorize_text_ensure_normal() { colorizer().set_state(STATE_NORMAL_TEXT); }
  // Edges use the state of range 0, and thus the kind's colour, which path ranges without a
  // highlight colour also have.
  void colorize_text_for_cfg_edge() { colorizer().set_state(0); }
  void colorize_text_for_fixit_insert() { colorizer().set_state(STATE_FIXIT_INSERT); }
  void colorize_text_for_fixit_delete() { colorizer().set_state(STATE_FIXIT_DELETE); }

private:
  // The colorizer may be null when the object serves only for its printer settings, as in
  // print_span_start_text. Every colour operation needs one, and so does end_line.
  source_colorizer &colorizer() {
    wox_assert(m_colorizer);
    return *m_colorizer;
  }
  void append(const char *text) { append_raw(m_pp, text, std::strlen(text)); }
  void add_repeated(char c, int count) {
    for (int i = 0; i < count; i++)
      append_raw(m_pp, &c, 1);
  }

  text_printer *m_pp;
  source_colorizer *m_colorizer;
  prefixing_rule m_saved_rule;
  int32_t m_saved_cutoff;
};

} // namespace

void quote_source_as_text(const source_quoting_policy &policy, text_printer *pp,
                          rich_location &richloc, kind k, cfg_edge_columns *edges) {
  source_layout layout(policy, richloc, edges);
  source_colorizer colorizer(pp, richloc, k);
  // Locals are destroyed in reverse order, so the colorizer must be declared before the output
  // that points to it. Its closing stop sequence comes after the printer's settings are back,
  // which does no harm because it is written raw.
  text_output out(pp, &colorizer);
  source_layout_printer<text_output> printer(out, layout, k);
  printer.print(policy);
}

// A repeat of the last quote adds nothing unless the diagnostic brings
// something of its own to show.
bool context::quote_wanted_p(rich_location *richloc, const source_quote_options &opts) const {
  const location_t loc = richloc->get_loc();
  if (!opts.enabled || loc < RESERVED_LOCATION_COUNT)
    return false;
  // A second diagnostic at the same location is skipped if it has one range, no label and no
  // fix-it; a single fix-it is enough to quote the line again. The count is tested before range 0
  // is read.
  return !(loc == m_last_location && richloc->get_num_fixit_hints() == 0 &&
           richloc->get_num_locations() == 1 && !richloc->get_range(0)->label);
}

void context::maybe_quote_source(rich_location *richloc, const source_quote_options &opts, kind k,
                                 text_printer *pp, cfg_edge_columns *edges) {
  if (!quote_wanted_p(richloc, opts))
    return;
  // Recorded only once a quote is certain, so a diagnostic turned down above does not count as the
  // last one quoted.
  m_last_location = richloc->get_loc();
  quote_source_as_text(source_quoting_policy(*this, opts), pp, *richloc, k, edges);
}

void print_span_start_text(const location_print_settings &settings, const context &ctx,
                           text_printer *pp, const expanded_location &exploc) {
  const source_quoting_policy policy(ctx);
  // Used only for its constructor and destructor: the heading gets a prefix on every line and no
  // wrapping, and the printer's settings return afterwards. The heading comes from the same policy
  // callback that the walk uses.
  text_output out(pp, nullptr);
  policy.m_text_start_span(settings, pp, exploc);
}

} // namespace diagnostics
