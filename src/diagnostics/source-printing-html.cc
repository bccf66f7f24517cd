// Quotes as HTML: the same walk as the text form, writing one table whose
// rows are the quote's lines; ranges with a highlight colour become spans
// of that class, and event labels are wrapped by the report writer's hooks.
#include "diagnostics/paths.h"
#include "diagnostics/source-printing-walk.h"
#include "diagnostics/source-printing.h"
#include "pretty-print.h"
#include "xml.h"

#include <string>

namespace diagnostics {

namespace {

// Receives the walk's calls and turns them into table markup. A row takes three steps in a fixed
// order: a start call opens the tr and the margin cell, end_left_margin swaps that cell for the
// content cell, and end_line closes both. Calling them out of order would unbalance the tags.
class html_output {
public:
  html_output(xml::printer &xp, const rich_location *richloc, html_event_hooks *hooks)
      : m_xp(xp), m_richloc(richloc), m_hooks(hooks) {}

  void begin_ruler() { m_xp.push_tag_with_class_attr("thead", "ruler"); }
  void end_ruler() { m_xp.pop_tag("thead"); }
  void begin_span() { m_xp.push_tag_with_class_attr("tbody", "line-span"); }
  void end_span() { m_xp.pop_tag("tbody"); }

  // The gap is a complete tbody of its own, so it belongs between end_span and the next
  // begin_span. The int is ignored.
  void print_gap_line(int) {
    m_xp.add_raw("<tbody class=\"line-span-jump\">\n"
                 "<tr class=\"line-span-jump-row\"><td class=\"linenum-gap\">[...]</td>"
                 "<td class=\"source-gap\"/></tr>\n"
                 "</tbody>\n");
  }

  void print_span_heading(const source_quoting_policy &policy, const expanded_location &exploc) {
    policy.m_html_start_span(policy.m_location_settings, m_xp, exploc);
  }

  void start_annotation_row(margin_kind k, const source_layout &layout) {
    m_xp.push_tag("tr", true);
    if (layout.get_options().show_line_numbers) {
      const int width = layout.get_linenum_width();
      const char margin_char = k == margin_kind::insertion ? '+' : ' ';
      // The marker takes at most the three rightmost columns: an insertion at width 5 gives two
      // spaces and "+++", at width 2 just "++".
      std::string text(std::size_t(std::max(width - 3, 0)), ' ');
      text.append(std::size_t(std::min(width, 3)), margin_char);
      add_cell("linenum", std::move(text));
    }
    m_xp.push_tag_with_class_attr("td", "left-margin", true);
  }

  void start_source_row(linenum_type row, const source_layout &layout) {
    m_xp.push_tag("tr", true);
    if (layout.get_options().show_line_numbers) {
      std::string number = std::to_string(row);
      // The number can be wider than the margin, since calculate_linenum_width counts no digits
      // for lines above INT_MAX. Clamping keeps a negative pad from turning into a huge size_t.
      const int pad = layout.get_linenum_width() - int(number.size());
      add_cell("linenum", std::string(std::size_t(std::max(pad, 0)), ' ') + number);
    }
    m_xp.push_tag_with_class_attr("td", "left-margin", true);
  }

  void end_left_margin(const char *cell_class) {
    // Closes the margin cell opened by the row's start call; the cell opened next stays open until
    // end_line.
    m_xp.pop_tag("td");
    m_xp.push_tag_with_class_attr("td", cell_class, true);
  }

  void add_space() { m_xp.add_text(" "); }
  void add_char(char c) { m_xp.add_text(std::string(1, c)); }
  void add_code_point(text_art::cppchar_t c) {
    // A scratch printer encodes the code point, so that the XML printer receives it as ordinary
    // text.
    text_printer scratch;
    pp_add_code_point(&scratch, c);
    m_xp.add_text_from_pp(&scratch);
  }
  void add_text(const char *text, std::size_t length) { m_xp.add_text(std::string(text, length)); }
  void print_source_char(const char_print_policy &policy, const cpp_decoded_char &ch) {
    policy.m_print_html_cb(m_xp, ch);
  }

  void end_line() {
    m_xp.pop_tag("td");
    m_xp.pop_tag("tr");
  }

  // Unlike text, event labels of paths are decorated too: the hooks give
  // each event its anchor.
  void begin_label(bool, int, unsigned range_idx, bool is_label_text) {
    // The event opens outside the colour span, so end_label has to close the span first.
    if (is_label_text && m_hooks)
      m_hooks->begin_event(range_idx);
    if (const char *colour = highlight_colour(range_idx))
      m_xp.push_tag_with_class_attr("span", colour);
  }
  void end_label(unsigned range_idx, bool is_label_text) {
    // The colour is looked up again, not remembered from begin_label, so both calls must get the
    // same range index for the tags to balance.
    if (highlight_colour(range_idx))
      m_xp.pop_tag("span");
    if (is_label_text && m_hooks)
      m_hooks->end_event(range_idx);
  }
  // The walk's colour switches have no effect here; colour comes from the class of the span that
  // begin_label opens.
  void colorize_text_ensure_normal() {}
  void colorize_text_for_cfg_edge() {}
  void colorize_text_for_fixit_insert() {}
  void colorize_text_for_fixit_delete() {}

private:
  const char *highlight_colour(unsigned range_idx) const {
    // An index beyond the location's ranges has no colour, and neither has any index when there is
    // no location; the label then gets no span.
    if (!m_richloc || range_idx >= m_richloc->get_num_locations())
      return nullptr;
    return m_richloc->get_range(range_idx)->highlight_colour;
  }

  void add_cell(const char *cell_class, std::string text) {
    m_xp.push_tag_with_class_attr("td", cell_class);
    m_xp.add_text(std::move(text));
    m_xp.pop_tag("td");
  }

  xml::printer &m_xp;
  const rich_location *m_richloc;
  html_event_hooks *m_hooks;
};

} // namespace

void print_layout_as_html(const source_quoting_policy &policy, xml::printer &xp,
                          rich_location &richloc, kind k, cfg_edge_columns *edges,
                          html_event_hooks *hooks) {
  source_layout layout(policy, richloc, edges);
  // Declared before the table is opened, so its scope ends after the table has been closed.
  auto_check_tag_nesting nesting(xp);
  xp.push_tag_with_class_attr("table", "locus");
  html_output out(xp, &richloc, hooks);
  source_layout_printer<html_output> printer(out, layout, k);
  printer.print(policy);
  xp.pop_tag("table");
}

void context::maybe_quote_source_as_html(rich_location *richloc, const source_quote_options &opts,
                                         kind k, xml::printer &xp, cfg_edge_columns *edges,
                                         html_event_hooks *hooks) {
  if (!quote_wanted_p(richloc, opts))
    return;
  // Recorded only once a quote is going to be written; a declined one leaves the previous location
  // in place.
  m_last_location = richloc->get_loc();
  print_layout_as_html(source_quoting_policy(*this, opts), xp, *richloc, k, edges, hooks);
}

void print_span_start_as_html(const location_print_settings &settings, xml::printer &xp,
                              const expanded_location &exploc) {
  maybe_owned_text text =
      format_location_text(settings.m_column_converter, exploc, settings.m_show_column, false);
  xp.push_tag_with_class_attr("span", "location", true);
  xp.add_text(text.get());
  xp.pop_tag("span");
}

void print_span_start_html(const location_print_settings &settings, const context &ctx,
                           xml::printer &xp, const expanded_location &exploc) {
  // The policy is built just to reach the context's own heading callback, which need not be
  // print_span_start_as_html.
  const source_quoting_policy policy(ctx);
  // The caller's settings are passed on, not those the policy took from the context, unlike in
  // print_span_heading.
  policy.m_html_start_span(settings, xp, exploc);
}

} // namespace diagnostics
