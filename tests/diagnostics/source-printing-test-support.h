// A source file of the test's own, mapped line by line into a fresh line
// table, and a quoting context with the settings the quote tests assume:
// colour off, labels on, margin 6, width 80, span headings naming the file
// "FILENAME".
#pragma once

#include "../portability/scratch-directory.h"
#include "diagnostics/source-printing-selftest.h"
#include "diagnostics/source-printing.h"
#include "input.h"
#include "line-table-test.h"
#include "pretty-print.h"
#include "xml.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

// Writes the content to a scratch file, maps each line and column of it up front, and hands out
// those locations for building rich locations. Quoting reads the file back through ctx, so
// settings changed there or through options() take effect at the next quote() or html() call.
// Mapping early matters because a test may later enter another file in the line table, after which
// new positions belong to that file.
class quoted_file {
public:
  // Columns up to this are mapped on every line.
  static constexpr int max_column = 260;

  explicit quoted_file(std::string_view content, const char *name = "test.c",
                       const line_table_variant &variant = {0, 0})
      : m_table(variant), m_path(m_dir.write(name, content)) {
    // The line map keeps this pointer rather than a copy, so the path lives in a member for as
    // long as the table is used.
    linemap_add(line_table, LC_ENTER, 0, m_path.c_str(), 1);
    const size_t lines = std::count(content.begin(), content.end(), '\n') + 1;
    m_locations.resize(lines + 1);
    for (size_t line = 1; line <= lines; line++) {
      linemap_line_start(line_table, linenum_type(line), max_column + 1);
      // Starting at column 0 makes the index equal the column; entry 0 is the location of the line
      // with no column.
      for (int column = 0; column <= max_column; column++)
        m_locations[line].push_back(linemap_position_for_column(line_table, column));
    }
    ctx.m_source_printing.min_margin_width = 6;
    ctx.m_text_start_span = filename_heading;
  }

  const char *path() const { return m_path.c_str(); }
  // Indices are not checked: line runs from 1 to the number of mapped lines, column from 0 to
  // max_column.
  location_t at(int line, int column) const { return m_locations[line][column]; }
  // All three points lie on one line; a range over several lines needs make_location directly.
  location_t range(int line, int caret, int start, int finish) const {
    return make_location(at(line, caret), at(line, start), at(line, finish));
  }

  // Each call uses its own printer, so the result holds this quote alone. The prefix is duplicated
  // because the printer takes ownership of it and frees it.
  std::string quote(rich_location &richloc, diagnostics::kind k = diagnostics::kind::error,
                    diagnostics::cfg_edge_columns *edges = nullptr, const char *prefix = nullptr) {
    text_printer pp;
    pp.m_show_color = show_color;
    pp.m_show_highlight_colors = show_highlight_colors;
    if (prefix)
      pp_replace_prefix(&pp, strdup_or_die(prefix));
    diagnostics::quote_source_as_text(diagnostics::source_quoting_policy(ctx), &pp, richloc, k,
                                      edges);
    // The printer owns this text; the conversion to std::string copies it before the printer goes
    // away.
    return pp_formatted_text(&pp);
  }

  // The root element only collects the output: its children are written one after another, without
  // the root's own tags.
  std::string html(rich_location &richloc, diagnostics::html_event_hooks *hooks = nullptr) {
    xml::element root("root", false);
    xml::printer xp(root);
    diagnostics::print_layout_as_html(diagnostics::source_quoting_policy(ctx), xp, richloc,
                                      diagnostics::kind::error, nullptr, hooks);
    text_printer pp;
    for (const auto &child : root.children())
      child->write_as_xml(&pp, 0, true);
    return pp_formatted_text(&pp);
  }

  diagnostics::source_quote_options &options() { return ctx.m_source_printing; }

  diagnostics::selftest_diagnostic_context ctx;
  bool show_color = false;
  bool show_highlight_colors = false;

private:
  static void filename_heading(const diagnostics::location_print_settings &, text_printer *pp,
                               const expanded_location &exploc) {
    pp_printf(pp, "FILENAME:%d:%d:", exploc.line, exploc.column);
    pp_add_newline(pp);
  }

  line_table_test m_table;
  // Must stay declared before m_path, whose initialiser calls write() on it.
  scratch_directory m_dir;
  std::string m_path;
  std::vector<std::vector<location_t>> m_locations;
};

// A label with a fixed text (null for none).
class text_label : public location_label {
public:
  // Keeps the pointer only, so the text must outlive the label.
  explicit text_label(const char *text) : m_text(text) {}
  maybe_owned_text text_for_range(unsigned) const override {
    return maybe_owned_text::borrowed(m_text);
  }

private:
  const char *m_text;
};
