// The text sink: prefixes, include chains, nesting, suffixes, verbatim text,
// diagrams, the "treated as errors" line and its share of diagnostic
// buffers.
#include "../input-test-support.h"
#include "diagnostics/buffering.h"
#include "diagnostics/metadata.h"
#include "diagnostics/option-query.h"
#include "line-table-test.h"
#include "portability/alloc-or-die.h"
#include "string-slice.h"
#include "text-art/canvas.h"
#include "text-sink-test-support.h"

#include <gtest/gtest.h>

using diagnostics::kind;

namespace {

TEST(TextSink, LocationlessErrorAndWarning) {
  text_sink_context t;
  // Location 0 has no file or line, so the program name serves as the prefix. %qs puts its
  // argument in quotes.
  t.report(kind::error, 0, "missing %qs", "thing");
  t.report(kind::warning, 0, "careful");
  EXPECT_EQ(t.output(), "PROGNAME: error: missing 'thing'\nPROGNAME: warning: careful\n");
  EXPECT_EQ(t.ctx.diagnostic_count(kind::error), 1);
}

TEST(TextSink, PrefixWithAndWithoutColumns) {
  line_table_test fixture;
  const location_t loc = source_positions("foo.c").at(42, 10);
  text_sink_context t;
  t.report(kind::error, loc, "one");
  t.ctx.m_show_column = true;
  t.report(kind::error, loc, "two");
  EXPECT_EQ(t.output(), "foo.c:42: error: one\nfoo.c:42:10: error: two\n");
}

// a.c line 1 includes a.h; a.h includes b.h at 3:10 and c.h at 4:10.
struct include_scenario {
  location_t in_b, in_b_again, in_c;

  include_scenario() {
    linemap_add(line_table, LC_ENTER, 0, "a.c", 1);
    linemap_line_start(line_table, 1, 80);
    linemap_position_for_column(line_table, 1);
    linemap_add(line_table, LC_ENTER, 0, "a.h", 1);
    linemap_line_start(line_table, 3, 80);
    // Taken while a.h is the current file; once b.h is entered, new positions belong to that one.
    const location_t a_h_3_10 = linemap_position_for_column(line_table, 10);
    linemap_add(line_table, LC_ENTER, 0, "b.h", 1);
    linemap_line_start(line_table, 1, 80);
    in_b = linemap_position_for_column(line_table, 2);
    in_b_again = linemap_position_for_column(line_table, 5);
    // Records the exact include point, so the chain can print a.h:3:10. The map of a.h gets no
    // such call, and its includer prints as a.c:1, without a column even when columns are on.
    linemap_set_included_from(line_table, in_b, a_h_3_10);
    linemap_add(line_table, LC_LEAVE, 0, nullptr, 0);
    linemap_line_start(line_table, 4, 80);
    const location_t a_h_4_10 = linemap_position_for_column(line_table, 10);
    linemap_add(line_table, LC_ENTER, 0, "c.h", 1);
    linemap_line_start(line_table, 1, 80);
    in_c = linemap_position_for_column(line_table, 2);
    linemap_set_included_from(line_table, in_c, a_h_4_10);
  }
};

TEST(TextSink, IncludeChainsAreShownOnce) {
  line_table_test fixture;
  include_scenario s;
  text_sink_context t;
  t.ctx.m_show_column = true;
  // The first report prints the whole chain. The second lies in the same b.h map and prints none.
  // The third comes through a new include point, so a.h:4:10 is shown, but the step from a.h to
  // a.c was printed already and is left out.
  t.report(kind::error, s.in_b, "first");
  t.report(kind::error, s.in_b_again, "second");
  t.report(kind::error, s.in_c, "third");
  EXPECT_EQ(t.output(), "In file included from a.h:3:10,\n"
                        "                 from a.c:1:\n"
                        "b.h:1:2: error: first\n"
                        "b.h:1:5: error: second\n"
                        "In file included from a.h:4:10:\n"
                        "c.h:1:2: error: third\n");
}

// File names (a line directive may give any bytes) and message arguments
// show their control bytes as pictures: in the include chain, the prefix
// and the message.
TEST(TextSink, ControlBytesInNamesAndMessages) {
  line_table_test fixture;
  // Control bytes become Unicode control pictures, U+2400 plus the byte: ESC is 0x1b, so U+241B,
  // which is e2 90 9b in UTF-8. BEL gives U+2407 and NUL gives U+2400.
  linemap_add(line_table, LC_ENTER, 0, "a\33[2J.c", 1);
  linemap_line_start(line_table, 1, 80);
  const location_t include_at = linemap_position_for_column(line_table, 10);
  linemap_add(line_table, LC_ENTER, 0, "b\33]0;t\7.h", 1);
  linemap_line_start(line_table, 1, 80);
  const location_t in_b = linemap_position_for_column(line_table, 2);
  linemap_set_included_from(line_table, in_b, include_at);
  text_sink_context t;
  // A byte slice may carry a NUL, which shows as its picture; the rest of
  // the message and the next diagnostic follow it whole.
  const string_slice with_nul("a\0b", 3);
  // The slice has an explicit length of 3, so the NUL does not end it as it would end a %s
  // argument.
  t.report(kind::error, in_b, "m%s %B!", "\33[0m", &with_nul);
  t.report(kind::warning, in_b, "next");
  EXPECT_EQ(t.output(), "In file included from a\xe2\x90\x9b[2J.c:1:\n"
                        "b\xe2\x90\x9b]0;t\xe2\x90\x87.h:1: error: m\xe2\x90\x9b[0m "
                        "a\xe2\x90\x80"
                        "b!\n"
                        "b\xe2\x90\x9b]0;t\xe2\x90\x87.h:1: warning: next\n");
  // DEL is 0x7f, so adding it to U+2400 does not work; its picture is U+2421. The caller owns the
  // returned text.
  char *text = t.sink->file_name_prefix_text("\x7f.c");
  EXPECT_STREQ(text, "\xe2\x90\xa1.c: ");
  free(text);
}

TEST(TextSink, NestingPrefixes) {
  struct row {
    // 2 gives the Unicode bullet, 0 the ASCII star.
    int charset;
    bool levels;
    kind k;
    // Nested lines carry no program name. Errors and warnings keep their kind word, while the note
    // drops it and shows its text right after the level.
    const char *expected;
  };
  const row rows[] = {
      {2, true, kind::error, "  \u2022 (level 1):error: inner\n"},
      {0, true, kind::error, "  * (level 1):error: inner\n"},
      {2, false, kind::warning, "  \u2022 warning: inner\n"},
      {2, true, kind::note, "  \u2022 (level 1):inner\n"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.expected);
    text_sink_context t;
    t.ctx.set_text_art_charset(r.charset);
    t.sink->set_show_nesting(true);
    t.sink->set_show_nesting_levels(r.levels);
    // One level indents the bullet by two spaces. After the pop, "outer" is back at level 0 and
    // has its usual prefix again.
    t.ctx.push_nesting_level();
    t.report(r.k, 0, "inner");
    t.ctx.pop_nesting_level();
    t.report(kind::error, 0, "outer");
    EXPECT_EQ(t.output(), std::string(r.expected) + "PROGNAME: error: outer\n");
  }
}

TEST(TextSink, NestingLocationsOncePerLocation) {
  line_table_test fixture;
  const location_t loc = source_positions("foo.c").at(7, 3);
  text_sink_context t;
  t.ctx.set_text_art_charset(1);
  t.sink->set_show_nesting(true);
  t.sink->set_show_locations_in_nesting(true);
  t.sink->set_show_nesting_levels(true);
  // Two levels give four spaces before the bullet. The location goes on a line of its own,
  // indented by six so that it sits under the text and not under the bullet.
  t.ctx.push_nesting_level();
  t.ctx.push_nesting_level();
  t.report(kind::error, loc, "a");
  // Same location as "a", so the foo.c:7 line is not printed again.
  t.report(kind::error, loc, "b");
  t.ctx.set_nesting_level(0);
  EXPECT_EQ(t.output(), "    * (level 2):error: a\n"
                        "      (level 2):foo.c:7:\n"
                        "    * (level 2):error: b\n");
}

class cwe_metadata : public diagnostics::diagnostic_rule_info {};

TEST(TextSink, CweSuffixWithAndWithoutUrls) {
  cwe_metadata metadata;
  metadata.add_cwe(415);
  text_sink_context t;
  t.report_with(kind::warning, 0, &metadata, 0, "double free");
  t.ctx.m_show_cwe = true;
  t.report_with(kind::warning, 0, &metadata, 0, "double free");
  // With links on, CWE-415 is wrapped in an OSC 8 sequence: an opener with the address, the text,
  // then an opener with an empty address to close it. The st format ends each opener with ESC and
  // a backslash, bel with the BEL byte.
  t.sink->get_printer()->m_url_format = diagnostics::url_format::st;
  t.report_with(kind::warning, 0, &metadata, 0, "double free");
  char *url = diagnostics::cwe_url(415);
  EXPECT_EQ(t.output(), std::string("PROGNAME: warning: double free\n"
                                    "PROGNAME: warning: double free [CWE-415]\n"
                                    "PROGNAME: warning: double free [\33]8;;") +
                            url + "\33\\CWE-415\33]8;;\33\\]\n");
  free(url);
}

// A rule with an optional name and link. The make_ methods hand out a new copy that the caller
// frees, or null for a missing part. The given strings are kept as pointers, so they must outlive
// the rule.
class test_rule : public diagnostics::rule_reference {
public:
  test_rule(const char *text, const char *url) : m_text(text), m_url(url) {}
  char *make_rule_text() const override { return m_text ? strdup_or_die(m_text) : nullptr; }
  char *make_rule_url() const override { return m_url ? strdup_or_die(m_url) : nullptr; }

private:
  const char *m_text;
  const char *m_url;
};

TEST(TextSink, RuleSuffixes) {
  const test_rule linked("MISRA 1.2", "https://example.org/r12");
  // A rule without text leaves no brackets at all, even though it has a link. In the expected
  // output [MISRA 1.2] is followed directly by [R7], in the order they were added.
  const test_rule nameless(nullptr, "https://example.org/none");
  const test_rule plain("R7", nullptr);
  cwe_metadata metadata;
  metadata.add_rule(linked);
  metadata.add_rule(nameless);
  metadata.add_rule(plain);
  text_sink_context t;
  t.ctx.m_show_rules = true;
  t.report_with(kind::error, 0, &metadata, 0, "bad");
  // Turning links on changes the first rule; R7 has no address and stays plain text.
  t.sink->get_printer()->m_url_format = diagnostics::url_format::bel;
  t.report_with(kind::error, 0, &metadata, 0, "bad");
  EXPECT_EQ(t.output(), "PROGNAME: error: bad [MISRA 1.2] [R7]\n"
                        "PROGNAME: error: bad [\33]8;;https://example.org/r12\aMISRA 1.2"
                        "\33]8;;\a] [R7]\n");
}

// Answers the context's questions about options. Owned and borrowed names are both returned, so
// both ways of releasing them get used.
class test_option_query : public diagnostics::option_query {
public:
  bool enabled_p(option_id) const override { return true; }
  maybe_owned_text option_name(option_id option, kind initial, kind final_kind) const override {
    // Option 0 means that no option controls the diagnostic; the empty name leaves the suffix out.
    if (option == 0)
      return maybe_owned_text();
    // A warning that ends up as an error names the -Werror= form. That is how "unused y" gets
    // [-Werror=unused] while "unused x" gets [-Wunused].
    if (initial == kind::warning && final_kind == kind::error)
      return maybe_owned_text::owned(strdup_or_die("-Werror=unused"));
    return maybe_owned_text::borrowed("-Wunused");
  }
  maybe_owned_text option_url(option_id) const override {
    return maybe_owned_text::borrowed("https://example.org/Wunused");
  }
};

TEST(TextSink, OptionSuffix) {
  text_sink_context t;
  t.ctx.set_option_query(new test_option_query, 1);
  t.ctx.m_show_option_requested = true;
  t.report_with(kind::warning, 0, nullptr, 7, "unused x");
  t.report_with(kind::error, 0, nullptr, 0, "no option");
  // From here a warning is turned into an error, so "unused y" starts as one kind and ends as the
  // other. This is switched off again before "unused z".
  t.ctx.set_warning_as_error_requested(true);
  t.report_with(kind::warning, 0, nullptr, 7, "unused y");
  t.sink->get_printer()->m_url_format = diagnostics::url_format::st;
  t.ctx.set_warning_as_error_requested(false);
  t.report_with(kind::warning, 0, nullptr, 7, "unused z");
  EXPECT_EQ(t.output(), "PROGNAME: warning: unused x [-Wunused]\n"
                        "PROGNAME: error: no option\n"
                        "PROGNAME: error: unused y [-Werror=unused]\n"
                        "PROGNAME: warning: unused z [\33]8;;https://example.org/Wunused\33\\"
                        "-Wunused\33]8;;\33\\]\n");
}

TEST(TextSink, WarningsTreatedAsErrorsLine) {
  struct row {
    bool werror_for_all;
    const char *expected;
  };
  const row rows[] = {{true, "PROGNAME: all warnings being treated as errors\n"},
                      {false, "PROGNAME: some warnings being treated as errors\n"}};
  for (const row &r : rows) {
    text_sink_context t;
    // Two ways to turn the warning into an error: for warnings in general, or for option 5 alone.
    // The diagnostic prints the same either way, and the closing line tells them apart.
    if (r.werror_for_all)
      t.ctx.set_warning_as_error_requested(true);
    else
      t.ctx.classify_diagnostics(5, kind::error, 0);
    t.report_with(kind::warning, 0, nullptr, 5, "w");
    // The closing line is written when the context finishes, so this must come before the output
    // is read.
    t.finish();
    EXPECT_EQ(t.output(), std::string("PROGNAME: error: w\n") + r.expected);
  }
  // A genuine error is not a converted warning, so finishing adds no line.
  text_sink_context plain;
  plain.report(kind::error, 0, "e");
  plain.finish();
  EXPECT_EQ(plain.output(), "PROGNAME: error: e\n");
}

// Packs variable arguments into the format_call_info that the context takes. The list is ended
// after the call, since the info points at it.
void report_verbatim(diagnostics::context &ctx, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  format_call_info info = {format, &ap, 0, nullptr, nullptr};
  ctx.report_verbatim(info);
  va_end(ap);
}

TEST(TextSink, DiagramVerbatimAndNote) {
  text_sink_context t;
  t.ctx.set_text_art_charset(1);
  t.ctx.begin_group();
  t.report(kind::warning, 0, "see below");
  text_art::style_table styles;
  // Seven columns by two rows, while the text fills four. The unused columns on the right are not
  // printed; each row gets two spaces in front, and a blank line goes before and after the
  // diagram.
  text_art::canvas canvas({7, 2}, styles);
  canvas.put_text({0, 0}, text_art::styled_string(styles, "+--+"));
  canvas.put_text({0, 1}, text_art::styled_string(styles, "|ab|"));
  t.ctx.report_diagram(diagnostics::diagram(canvas, "alt"));
  t.ctx.end_group();
  report_verbatim(t.ctx, "raw %s", "text");
  t.sink->emit_note(0, "a note %i", 3);
  pp_flush_output(t.sink->get_printer());
  EXPECT_EQ(t.output(), "PROGNAME: warning: see below\n\n  +--+\n  |ab|\n\nraw text\n"
                        "PROGNAME: note: a note 3\n");
}

// Diagrams keep their styles and links, each row ending in the plain style.
TEST(TextSink, DiagramInColourWithLinks) {
  text_sink_context t;
  t.ctx.set_text_art_charset(2);
  t.sink->get_printer()->m_show_color = true;
  t.sink->get_printer()->m_url_format = diagnostics::url_format::bel;
  text_art::style_table styles;
  text_art::canvas canvas({5, 2}, styles);
  // The escape sequences become cell styles and take no columns: the string is four cells, a
  // space, "ab" in bold and a space. On output the last space is dropped and the style is written
  // anew as 00;01.
  canvas.put_text({0, 0}, text_art::styled_string(styles, " \33[01mab\33[m "));
  text_art::styled_string link(styles, "link");
  link.set_url(styles, "http://u");
  // Column 1 plus the diagram's indent of two gives the three spaces in front of the link.
  canvas.put_text({1, 1}, link);
  t.ctx.report_diagram(diagnostics::diagram(canvas, "alt"));
  EXPECT_EQ(t.output(), "\n   \33[00;01m\33[Kab\33[00m\33[K\n"
                        "   \33]8;;http://u\alink\33]8;;\a\n\n");
}

TEST(TextSink, NoDiagramWithoutTheme) {
  text_sink_context t;
  // Character set 0 leaves no theme to draw with, so the diagram is dropped whole, its blank lines
  // included.
  t.ctx.set_text_art_charset(0);
  text_art::style_table styles;
  text_art::canvas canvas({1, 1}, styles);
  canvas.put_text({0, 0}, text_art::styled_string(styles, "x"));
  t.ctx.report_diagram(diagnostics::diagram(canvas, "alt"));
  EXPECT_EQ(t.output(), "");
}

TEST(TextSink, InhibitedNotesAreNotEmitted) {
  text_sink_context t;
  t.ctx.m_inhibit_notes_p = true;
  t.sink->emit_note(0, "hidden");
  // Without the flush, an empty output could also mean text still waiting in the printer.
  pp_flush_output(t.sink->get_printer());
  EXPECT_EQ(t.output(), "");
}

TEST(TextSink, FileNamePrefixText) {
  text_sink_context t;
  char *text = t.sink->file_name_prefix_text("foo.c");
  EXPECT_STREQ(text, "foo.c: ");
  free(text);
}

TEST(TextSink, NestingSettingsReachFollowingTextSinksOnly) {
  text_sink_context t;
  // Made with false where the fixture passes true: this sink keeps its own settings, and the
  // apply_ calls below pass it by.
  auto *own = new diagnostics::text_sink(t.ctx, false);
  t.ctx.add_sink(own);
  t.ctx.apply_show_nesting(true);
  t.ctx.apply_show_nesting_locations(true);
  t.ctx.apply_show_nesting_levels(true);
  EXPECT_TRUE(t.sink->show_nesting_p());
  EXPECT_FALSE(own->show_nesting_p());
  t.ctx.push_nesting_level();
  // False leaves out the bullet but keeps its width: two spaces for level 1, two in place of the
  // bullet, then the level. The caller frees the text.
  char *indent = t.sink->nesting_indent_text(false);
  EXPECT_STREQ(indent, "    (level 1):");
  free(indent);
  t.ctx.pop_nesting_level();
}

TEST(TextSink, SpanStartIsTheLocationText) {
  text_sink_context t;
  t.ctx.m_show_column = true;
  const diagnostics::location_print_settings settings(*t.sink);
  text_printer pp;
  t.ctx.m_text_start_span(settings, &pp, {"foo.c", 3, 7, nullptr, false});
  EXPECT_STREQ(pp_formatted_text(&pp), "foo.c:3:7:\n");
}

// The column settings come from the sink's context when the location is
// printed, not from when the sink was made: the options that set them are
// applied after the context's set-up.
TEST(TextSink, LocationPrintSettingsFollowTheContext) {
  text_sink_context t;
  t.ctx.m_show_column = true;
  t.ctx.m_column_unit = diagnostics::column_unit::byte;
  // The column passed below counts from 1, so with origin 0 column 7 prints as 6.
  t.ctx.m_column_origin = 0;
  t.ctx.m_tabstop = 4;
  const diagnostics::location_print_settings settings(*t.sink);
  EXPECT_EQ(settings.m_column_converter.m_column_unit, diagnostics::column_unit::byte);
  EXPECT_EQ(settings.m_column_converter.m_tabstop, 4);
  text_printer pp;
  t.ctx.m_text_start_span(settings, &pp, {"foo.c", 3, 7, nullptr, false});
  EXPECT_STREQ(pp_formatted_text(&pp), "foo.c:3:6:\n");
}

// Buffers.

// Reports TEXT as K while BUFFER is active.
void hold(text_sink_context &t, diagnostics::diagnostic_buffer &buffer, kind k, const char *text) {
  // Reports are held just while the buffer is set; resetting it sends later ones straight to the
  // sink. The text goes through %s so that a percent sign in it is not read as a directive.
  t.ctx.set_diagnostic_buffer(&buffer);
  t.report(k, 0, "%s", text);
  t.ctx.set_diagnostic_buffer(nullptr);
}

TEST(TextSinkBuffer, HeldFlushedAndCounted) {
  text_sink_context t;
  diagnostics::diagnostic_buffer buffer(t.ctx);
  EXPECT_TRUE(buffer.empty_p());
  t.report(kind::error, 0, "direct");
  hold(t, buffer, kind::error, "held");
  EXPECT_EQ(t.output(), "PROGNAME: error: direct\n");
  // A held error is counted in the buffer and not yet in the context. The flush moves the count:
  // the context goes from 1 to 2, the buffer from 1 to 0.
  EXPECT_EQ(t.ctx.diagnostic_count(kind::error), 1);
  EXPECT_EQ(buffer.diagnostic_count(kind::error), 1);
  EXPECT_FALSE(buffer.empty_p());

  // The buffer's text goes to the buffer's own stream, standard error; aim
  // it at the test's stream.
  auto &shares = *buffer.get_per_sink_buffers();
  // The context has one sink and it is a text sink, so share 0 is its share and the cast holds.
  static_cast<diagnostics::text_sink_buffer *>(shares[0])->get_output_buffer().m_stream =
      t.sink->get_printer()->m_buffer->m_stream;
  buffer.flush();
  EXPECT_EQ(t.output(), "PROGNAME: error: direct\nPROGNAME: error: held\n");
  EXPECT_EQ(t.ctx.diagnostic_count(kind::error), 2);
  EXPECT_EQ(buffer.diagnostic_count(kind::error), 0);
  EXPECT_TRUE(buffer.empty_p());
}

TEST(TextSinkBuffer, ClearedNeverShown) {
  text_sink_context t;
  diagnostics::diagnostic_buffer buffer(t.ctx);
  hold(t, buffer, kind::error, "held");
  // An arbitrary non-zero value, so that the reset to 0 by clear() can be seen.
  t.ctx.m_last_location = 5;
  buffer.clear();
  EXPECT_TRUE(buffer.empty_p());
  EXPECT_EQ(buffer.diagnostic_count(kind::error), 0);
  EXPECT_EQ(t.ctx.diagnostic_count(kind::error), 0);
  EXPECT_EQ(t.ctx.m_last_location, 0u);
  buffer.flush();
  EXPECT_EQ(t.output(), "");
}

TEST(TextSinkBuffer, MovedBetweenBuffers) {
  text_sink_context t;
  diagnostics::diagnostic_buffer a(t.ctx), b(t.ctx), c(t.ctx);
  // A buffer that never held anything moves nothing.
  c.move_to(a);
  // Nothing was reported into a yet, so it has no shares, and an empty move must not create them.
  EXPECT_EQ(a.get_per_sink_buffers(), nullptr);

  // One buffer is active at a time: setting b replaces a, so "one" lands in a and the other two in
  // b.
  t.ctx.set_diagnostic_buffer(&a);
  t.report(kind::warning, 0, "one");
  t.ctx.set_diagnostic_buffer(&b);
  t.report(kind::error, 0, "two");
  t.report(kind::warning, 0, "three");
  t.ctx.set_diagnostic_buffer(nullptr);

  // Into a buffer with shares of its own: the text is appended.
  b.move_to(a);
  EXPECT_TRUE(b.empty_p());
  EXPECT_EQ(b.diagnostic_count(kind::warning), 0);
  // Counts add up by kind: one warning from each buffer makes two, and the single error comes from
  // b.
  EXPECT_EQ(a.diagnostic_count(kind::warning), 2);
  EXPECT_EQ(a.diagnostic_count(kind::error), 1);
  auto *share = static_cast<diagnostics::text_sink_buffer *>((*a.get_per_sink_buffers())[0]);
  output_buffer &out = share->get_output_buffer();
  // The text growing in the obstack has no closing NUL, so it is read by base and size.
  EXPECT_EQ(std::string(static_cast<const char *>(obstack_current_base(out.m_obstack)),
                        obstack_current_size(out.m_obstack)),
            "PROGNAME: warning: one\nPROGNAME: error: two\nPROGNAME: warning: three\n");
  EXPECT_EQ(out.m_line_length, 0);

  // Into a buffer without shares: it takes them over.
  a.move_to(c);
  // Null and not just empty: a gave its shares away. The counts and text went with them, and
  // nothing was printed on the way.
  EXPECT_EQ(a.get_per_sink_buffers(), nullptr);
  EXPECT_EQ(c.diagnostic_count(kind::warning), 2);
  EXPECT_FALSE(c.empty_p());
  EXPECT_EQ(t.output(), "");
}

TEST(TextSinkBuffer, MoveKeepsLineLengthOfPartialLine) {
  text_sink_context t;
  diagnostics::text_sink_buffer from(*t.sink), to(*t.sink);
  // Six bytes whose last line is "cde", so the line length is 3. Appended to "x", the last line is
  // still "cde", so the target's length becomes 3 and not 1 plus 3.
  output_buffer_append_r(&from.get_output_buffer(), "ab\ncde", 6);
  output_buffer_append_r(&to.get_output_buffer(), "x", 1);
  from.move_to(to);
  EXPECT_TRUE(from.empty_p());
  EXPECT_EQ(from.get_output_buffer().m_line_length, 0);
  EXPECT_EQ(to.get_output_buffer().m_line_length, 3);
}

// Replacing the reference printer, or refreshing the sinks' printers,
// while a buffer is active keeps what is reported in the buffer; once the
// buffer is gone the sink writes through the fresh printer's own buffer.
TEST(TextSinkBuffer, PrinterReplacedWhileBuffering) {
  text_sink_context t;
  FILE *out = t.sink->get_printer()->m_buffer->m_stream;
  diagnostics::diagnostic_buffer buffer(t.ctx);
  t.ctx.set_diagnostic_buffer(&buffer);
  t.report(kind::error, 0, "one");
  // The new printer must take up the active buffer, or "two" would go straight to its own stream.
  t.ctx.replace_reference_printer(new text_printer());
  t.report(kind::error, 0, "two");
  t.ctx.refresh_sink_printers();
  t.report(kind::warning, 0, "three");
  t.ctx.set_diagnostic_buffer(nullptr);
  EXPECT_EQ(t.output(), "");
  // A fresh printer's own buffer writes to standard error; aim it at the
  // test's stream.
  t.sink->get_printer()->m_buffer->m_stream = out;
  // Sent after the three held ones but written first, as they wait for the flush.
  t.report(kind::note, 0, "direct");
  EXPECT_EQ(t.output(), "PROGNAME: note: direct\n");

  auto &shares = *buffer.get_per_sink_buffers();
  static_cast<diagnostics::text_sink_buffer *>(shares[0])->get_output_buffer().m_stream = out;
  buffer.flush();
  EXPECT_EQ(t.output(), "PROGNAME: note: direct\nPROGNAME: error: one\nPROGNAME: error: two\n"
                        "PROGNAME: warning: three\n");
  EXPECT_EQ(t.ctx.diagnostic_count(kind::error), 2);
}

// EXPECT_EXIT runs the block in a child process and matches its standard error. The buffer writes
// there by default, so its stream is not redirected as in the tests above. Holding the error does
// not end the process; the flush does.
TEST(TextSinkBuffer, FatalErrorsActOnFlush) {
  EXPECT_EXIT(
      {
        text_sink_context t;
        t.ctx.m_fatal_errors = true;
        diagnostics::diagnostic_buffer buffer(t.ctx);
        hold(t, buffer, kind::error, "held");
        buffer.flush();
      },
      testing::ExitedWithCode(1),
      "PROGNAME: error: held\ncompilation terminated due to -Wfatal-errors.\n");
}

TEST(TextSinkBuffer, WarningsFlushWithoutTermination) {
  text_sink_context t;
  t.ctx.m_fatal_errors = true;
  diagnostics::diagnostic_buffer buffer(t.ctx);
  // m_fatal_errors acts on errors; a held warning is flushed and counted, and the process goes on
  // to the check below.
  hold(t, buffer, kind::warning, "held");
  buffer.flush();
  EXPECT_EQ(t.ctx.diagnostic_count(kind::warning), 1);
}

// The error limit reached while buffering ends the process the same way
// at a flush and inside a nesting level with the buffer still active (the
// context is finished from either state).
TEST(TextSinkBuffer, ErrorLimitReachedWhileBuffering) {
  for (bool nested : {false, true}) {
    EXPECT_EXIT(
        {
          text_sink_context t;
          t.ctx.m_max_errors = 1;
          diagnostics::diagnostic_buffer buffer(t.ctx);
          if (nested) {
            // Goes to the fixture's memory stream, so it does not appear in the standard error
            // matched below. It uses up the limit of one before buffering starts.
            t.report(kind::error, 0, "direct");
            t.ctx.set_diagnostic_buffer(&buffer);
            t.ctx.push_nesting_level();
            t.report(kind::error, 0, "over the limit");
          } else {
            // The held error counts only when the flush moves it over.
            hold(t, buffer, kind::error, "held");
            buffer.flush();
          }
        },
        testing::ExitedWithCode(1),
        nested ? "^compilation terminated due to -fmax-errors=1.\n$"
               : "^PROGNAME: error: held\ncompilation terminated due to -fmax-errors=1.\n$")
        << (nested ? "nested" : "at a flush");
  }
}

} // namespace
