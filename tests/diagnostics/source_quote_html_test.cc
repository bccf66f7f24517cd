// Quotes as HTML tables, control-flow edges between quotes, and quoting
// through the context: its gate against repeats and its text sink.
#include "diagnostics/paths.h"
#include "diagnostics/sink.h"
#include "source-printing-test-support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

using diagnostics::kind;

// Compares rendered quotes with complete literal output, so a change of one blank or one tag fails
// a test. The usual path is to put source text into a quoted_file, point a rich_location at
// columns of it, and render it with html, with quote or through the file's context. Options set on
// the fixture stay in force for later quotes in the same test, so statement order matters. The
// edge test carries a column from one quote to the next in a shared struct, and the context tests
// depend on the context remembering the location it quoted last.
const char field_line[] = "foo = bar.field;\n";

TEST(QuoteHtml, CaretAndRange) {
  quoted_file f(field_line);
  // The arguments are line, caret, start and finish. Columns 7 to 15 with the caret at 10 give six
  // blanks, three tildes, the caret and five tildes.
  rich_location richloc(line_table, f.range(1, 10, 7, 15));
  EXPECT_EQ(
      f.html(richloc),
      "<table class=\"locus\">\n  <tbody class=\"line-span\">\n"
      "    <tr><td class=\"left-margin\"> </td><td class=\"source\">foo = bar.field;</td></tr>\n"
      "    <tr><td class=\"left-margin\"> </td><td class=\"annotation\">      ~~~^~~~~~</td></tr>\n"
      "  </tbody>\n</table>\n");
  // The annotation row gets a number cell of five blanks, as wide as the padded number, so that
  // both rows stay aligned.
  f.options().show_line_numbers = true;
  EXPECT_EQ(f.html(richloc),
            "<table class=\"locus\">\n  <tbody class=\"line-span\">\n"
            "    <tr><td class=\"linenum\">    1</td><td class=\"left-margin\"> </td>"
            "<td class=\"source\">foo = bar.field;</td></tr>\n"
            "    <tr><td class=\"linenum\">     </td><td class=\"left-margin\"> </td>"
            "<td class=\"annotation\">      ~~~^~~~~~</td></tr>\n"
            "  </tbody>\n</table>\n");
}

TEST(QuoteHtml, StackedLabels) {
  quoted_file f(field_line);
  f.options().show_line_numbers = true;
  text_label l0("label 0"), l1("label 1"), l2("label 2");
  // "label 0" would fill columns 1 to 7 and run into "label 1" at 7, which in turn would reach 13
  // and run into "label 2" at 11. So the rightmost label is printed first, and bars hold the
  // columns of those still to come.
  rich_location richloc(line_table, f.range(1, 1, 1, 3), &l0);
  richloc.push_range(f.range(1, 7, 7, 9), DISPLAY_WITHOUT_CARET, &l1, nullptr);
  richloc.push_range(f.range(1, 11, 11, 15), DISPLAY_WITHOUT_CARET, &l2, nullptr);
  const std::string margin =
      "    <tr><td class=\"linenum\">     </td><td class=\"left-margin\"> </td>"
      "<td class=\"annotation\">";
  EXPECT_EQ(f.html(richloc),
            "<table class=\"locus\">\n  <tbody class=\"line-span\">\n"
            "    <tr><td class=\"linenum\">    1</td><td class=\"left-margin\"> </td>"
            "<td class=\"source\">foo = bar.field;</td></tr>\n" +
                margin + "^~~   ~~~ ~~~~~</td></tr>\n" + margin + "|     |   |</td></tr>\n" +
                margin + "|     |   label 2</td></tr>\n" + margin + "|     label 1</td></tr>\n" +
                margin + "label 0</td></tr>\n" + "  </tbody>\n</table>\n");
}

// Records the hook calls as text.
class recording_hooks : public diagnostics::html_event_hooks {
public:
  void begin_event(unsigned range_idx) override {
    // Joins the calls in the order they arrive, so one string proves order and pairing as well as
    // the range numbers.
    calls += "begin " + std::to_string(range_idx) + ";";
  }
  void end_event(unsigned range_idx) override { calls += "end " + std::to_string(range_idx) + ";"; }
  std::string calls;
};

TEST(QuoteHtml, HighlightSpansAndEventHooks) {
  quoted_file f(field_line);
  // Puts the highlight span around the source text "foo" too, besides the annotation rows.
  f.options().colorize_source = true;
  text_label l0("a"), l1("b");
  // The name becomes the class of the span around the underline, the bar and the label text. The
  // second range passes no name and gets no span.
  rich_location richloc(line_table, f.range(1, 1, 1, 3), &l0, "highlight-a");
  richloc.push_range(f.range(1, 7, 7, 9), DISPLAY_WITHOUT_CARET, &l1, nullptr);
  recording_hooks hooks;
  const std::string row = "    <tr><td class=\"left-margin\"> </td>";
  EXPECT_EQ(
      f.html(richloc, &hooks),
      "<table class=\"locus\">\n  <tbody class=\"line-span\">\n" + row +
          "<td class=\"source\"><span class=\"highlight-a\">foo</span> = bar.field;</td></tr>\n" +
          row +
          "<td class=\"annotation\"><span class=\"highlight-a\">^~~</span>   ~~~</td></tr>\n" +
          row + "<td class=\"annotation\"><span class=\"highlight-a\">|</span>     |</td></tr>\n" +
          row + "<td class=\"annotation\"><span class=\"highlight-a\">a</span>     b</td></tr>\n" +
          "  </tbody>\n</table>\n");
  // Range 0 is drawn in several rows but has one begin and end pair, closed before range 1 opens.
  EXPECT_EQ(hooks.calls, "begin 0;end 0;begin 1;end 1;");
}

TEST(QuoteHtml, SpanGapsAndUndecodableBytes) {
  quoted_file f("x = 1;\n\xff"
                "bad\n\n\n\ny = 2;\n");
  f.options().show_line_numbers = true;
  // Column 2 is the "b": the undecodable byte counts as one column, and its replacement character
  // in the HTML is also one column wide.
  rich_location richloc(line_table, f.at(2, 2));
  richloc.push_range(f.at(6, 1), DISPLAY_WITHOUT_CARET, nullptr, nullptr);
  const std::string margin = "<td class=\"left-margin\"> </td>";
  EXPECT_EQ(f.html(richloc),
            "<table class=\"locus\">\n  <tbody class=\"line-span\">\n"
            "    <tr><td class=\"linenum\">    2</td>" +
                margin +
                "<td class=\"source\">\xef\xbf\xbd"
                "bad</td></tr>\n"
                "    <tr><td class=\"linenum\">     </td>" +
                margin +
                "<td class=\"annotation\"> ^</td></tr>\n  </tbody>\n"
                "<tbody class=\"line-span-jump\">\n"
                "<tr class=\"line-span-jump-row\"><td class=\"linenum-gap\">[...]</td>"
                "<td class=\"source-gap\"/></tr>\n</tbody>\n"
                "  <tbody class=\"line-span\">\n"
                "    <tr><td class=\"linenum\">    6</td>" +
                margin +
                "<td class=\"source\">y = 2;</td></tr>\n"
                "    <tr><td class=\"linenum\">     </td>" +
                margin + "<td class=\"annotation\">~</td></tr>\n  </tbody>\n</table>\n");
}

// A label that also says which control-flow edges meet its range.
class edge_label : public location_label, public label_edge_effects {
public:
  // Keeps only the pointer, and text_for_range lends it on, so the text must outlive the label.
  // String literals do.
  edge_label(const char *text, bool in, bool out) : m_text(text), m_in(in), m_out(out) {}
  maybe_owned_text text_for_range(unsigned) const override {
    return maybe_owned_text::borrowed(m_text);
  }
  // The label is its own effects object and ignores the range index, so one instance describes the
  // edges of one range.
  const label_edge_effects *effects_for_range(unsigned) const override { return this; }
  bool has_incoming_edge_p(unsigned) const override { return m_in; }
  bool has_outgoing_edge_p(unsigned) const override { return m_out; }

private:
  const char *m_text;
  bool m_in, m_out;
};

TEST(QuoteText, EdgesLeaveOneQuoteAndEnterTheNext) {
  quoted_file f(field_line);
  f.options().show_event_links = true;
  f.ctx.set_text_art_charset(1);
  // -1 stands for no edge at that side of the quote.
  diagnostics::cfg_edge_columns edges = {-1, -1};

  edge_label first("first", false, true);
  rich_location leaving(line_table, f.range(1, 1, 1, 3), &first);
  EXPECT_EQ(f.quote(leaving, kind::path, &edges),
            " foo = bar.field;\n ^~~\n |\n first ->-+\n          |\n");
  // Counted with the left margin as column 0: " first ->-+" has its plus sign at 10, and the bar
  // below it is at 10 too.
  EXPECT_EQ(edges.m_trailing_out_edge_column, 10);

  // The next quote has to start its incoming line where this one ended. It comes down at column
  // 10, turns left to the margin and runs down there to the row of "second".
  edges.m_leading_in_edge_column = edges.m_trailing_out_edge_column;
  edge_label second("second", true, false);
  rich_location entering(line_table, f.range(1, 7, 7, 9), &second);
  EXPECT_EQ(f.quote(entering, kind::path, &edges),
            "          |\n+---------+\n|foo = bar.field;\n|      ^~~\n|      |\n+----->second\n");
  // No edge leaves the second range, so the 10 left by the first quote must be overwritten.
  EXPECT_EQ(edges.m_trailing_out_edge_column, -1);
}

// The text sink's stream, captured.
class captured_sink {
public:
  explicit captured_sink(diagnostics::context &ctx) : m_printer(ctx.get_sink(0).get_printer()) {
    // The stream keeps the addresses of m_text and m_size and writes to them later, so this object
    // must stay where it was built. Both members already hold their initial values when this body
    // runs.
    m_stream = open_memstream(&m_text, &m_size);
    m_printer->m_buffer->m_stream = m_stream;
  }
  ~captured_sink() {
    // The printer belongs to the context and lives on, so it is given another stream before this
    // one is closed.
    m_printer->m_buffer->m_stream = stderr;
    std::fclose(m_stream);
    // The buffer is freed last because closing the stream may still write to it or move it.
    std::free(m_text);
  }
  std::string text() {
    // m_text and m_size are only up to date after a flush or a close.
    std::fflush(m_stream);
    return std::string(m_text, m_size);
  }

private:
  text_printer *m_printer;
  FILE *m_stream;
  char *m_text = nullptr;
  size_t m_size = 0;
};

TEST(QuoteThroughContext, TextSinkQuotesAndSkipsRepeats) {
  quoted_file f(field_line);
  // Declared after f and so destroyed before it, while the context's printer still exists.
  captured_sink out(f.ctx);
  rich_location first(line_table, f.at(1, 10));
  f.ctx.report(kind::error, first, "first");
  rich_location again(line_table, f.at(1, 10));
  f.ctx.report(kind::error, again, "again");
  rich_location with_fixit(line_table, f.at(1, 10));
  // The place is the same for the third time, but a fix-it is something new to show, so the source
  // is quoted again.
  with_fixit.add_insertion_before(f.at(1, 10), "x");
  f.ctx.report(kind::note, with_fixit, "fix");
  const std::string where = std::string(f.path()) + ":1:10: ";
  EXPECT_EQ(out.text(), where + "error: first\n foo = bar.field;\n          ^\n" + where +
                            "error: again\n" + where +
                            "note: fix\n foo = bar.field;\n          ^\n          x\n");
  EXPECT_EQ(f.ctx.m_last_location, f.at(1, 10));
}

TEST(QuoteThroughContext, HtmlGate) {
  quoted_file f(field_line);
  xml::element root("root", false);
  xml::printer xp(root);
  // A reserved location with no source line behind it, so nothing is added under root.
  rich_location none(line_table, BUILTINS_LOCATION);
  f.ctx.maybe_quote_source_as_html(&none, f.options(), kind::error, xp, nullptr, nullptr);
  EXPECT_TRUE(root.children().empty());
  rich_location first(line_table, f.at(1, 1));
  f.ctx.maybe_quote_source_as_html(&first, f.options(), kind::error, xp, nullptr, nullptr);
  f.ctx.maybe_quote_source_as_html(&first, f.options(), kind::error, xp, nullptr, nullptr);
  EXPECT_EQ(root.children().size(), 1u);
  // A copy, so that switching quoting off leaves the fixture's own options alone.
  diagnostics::source_quote_options off = f.options();
  off.enabled = false;
  // A place not quoted before, so that only the disabled option, and not the check for repeats,
  // can explain the unchanged count.
  rich_location other(line_table, f.at(1, 5));
  f.ctx.maybe_quote_source_as_html(&other, off, kind::error, xp, nullptr, nullptr);
  EXPECT_EQ(root.children().size(), 1u);
}

TEST(QuoteThroughContext, SpanStartsOfTheContext) {
  quoted_file f(field_line);
  // Filled in by hand: the heading needs just the name, line and column, and no such file is
  // opened.
  const expanded_location exploc = {"foo.c", 3, 7, nullptr, false};
  const diagnostics::location_print_settings settings(f.ctx);
  text_printer pp;
  pp_replace_prefix(&pp, strdup_or_die("PFX: "));
  f.ctx.m_text_start_span = diagnostics::print_span_start_as_text;
  diagnostics::print_span_start_text(settings, f.ctx, &pp, exploc);
  EXPECT_STREQ(pp_formatted_text(&pp), "PFX: foo.c:3:7:\n");
  // Printing the heading must not leave the printer with another prefixing rule.
  EXPECT_EQ(pp.m_prefixing_rule, prefixing_rule::once);

  xml::element root("root", false);
  xml::printer xp(root);
  diagnostics::print_span_start_html(settings, f.ctx, xp, exploc);
  // A fresh printer, since pp still holds the text heading.
  text_printer html;
  root.children()[0]->write_as_xml(&html, 0, true);
  EXPECT_STREQ(pp_formatted_text(&html), "<span class=\"location\">foo.c:3:7:</span>\n");
}

} // namespace

namespace {

TEST(QuoteHtml, RulerAndWholeLineInsertion) {
  quoted_file f("switch (ch) {\n      x = a;\n    case 'b':\n");
  f.options().show_line_numbers = true;
  f.options().show_ruler = true;
  f.options().max_width = 12;
  rich_location richloc(line_table, f.range(3, 5, 5, 13));
  richloc.add_insertion_before(f.at(3, 1), "      break;\n");
  const std::string blank = "<tr><td class=\"linenum\">     </td><td class=\"left-margin\"> </td>";
  EXPECT_EQ(f.html(richloc),
            "<table class=\"locus\">\n  <thead class=\"ruler\">\n    " + blank +
                "<td class=\"ruler\">         1  </td></tr>\n    " + blank +
                "<td class=\"ruler\">123456789012</td></tr>\n  </thead>\n"
                "  <tbody class=\"line-span\">\n"
                "    <tr><td class=\"linenum\">    2</td><td class=\"left-margin\"> </td>"
                "<td class=\"source\">      x = a;</td></tr>\n"
                "    <tr><td class=\"linenum\">  +++</td><td class=\"left-margin\">+</td>"
                "<td class=\"annotation\">      break;</td></tr>\n"
                "    <tr><td class=\"linenum\">    3</td><td class=\"left-margin\"> </td>"
                "<td class=\"source\">    case &apos;b&apos;:</td></tr>\n    " +
                blank + "<td class=\"annotation\">    ^~~~~~~~~</td></tr>\n  </tbody>\n</table>\n");
}

} // namespace
