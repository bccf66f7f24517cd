// The HTML report builder: the whole document of one diagnostic, message
// markup, metadata and option spans, nesting of a group's diagnostics, the
// element ids and the focus list, the file/line/column rules, and the head
// with style and script.
#include "../probe/probe-run.h"
#include "../shell-quote.h"
#include "diagnostics/event-id.h"
#include "diagnostics/option-query.h"
#include "html-test-support.h"
#include "selftest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {

using diagnostics::kind;

// Checks the HTML report builder by comparing the markup it makes with expected text. Most tests
// build an html_test_report, send diagnostics through its context, then compare or search the
// serialized element tree; the token printer is tried on a bare element, and the page's navigation
// script is run under node. Each report numbers its diagnostics from 0 in the order they are
// reported, so moving a report call changes the ids a test must expect. Where a test calls
// write_report, the file is also put through xmllint.
constexpr location_t unknown_location = 0;

TEST(HtmlBuilder, OneErrorDocument) {
  // Fixes the quote characters to the backquote and apostrophe that the expected text spells out;
  // the closing one appears escaped as an entity. It has to be in place before the message is
  // formatted.
  selftest::auto_ascii_quotes quotes;
  html_test_report r;
  r.report(kind::error, unknown_location, "this is a test: %qs", "foo");
  // The whole document can be compared because the default options leave style and script out, and
  // an unknown location adds no position or quoted source.
  EXPECT_EQ(xml_text(r.builder().get_document()),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE html\n"
            "     PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\"\n"
            "     \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
            "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n"
            "  <head>\n"
            "    <title>(main input filename)</title>\n"
            "  </head>\n"
            "  <body>\n"
            "    <div class=\"wox-diagnostic-list\">\n"
            "      <div class=\"alert alert-danger\" id=\"wox-diag-0\">\n"
            "        <span class=\"pficon pficon-error-circle-o\"> </span>\n"
            "        <div class=\"wox-message\" id=\"wox-diag-0-message\"><strong>error: "
            "</strong> this is a test: `<span class=\"wox-quoted-text\">foo</span>&apos;</div>\n"
            "      </div>\n"
            "    </div>\n"
            "  </body>\n"
            "</html>\n");
  // Called for its own check that the file is well-formed; the text it returns is not needed here.
  r.write_report();
}

TEST(HtmlBuilder, TokenPrinter) {
  selftest::auto_ascii_quotes quotes;
  // Ids count from 0 and print from 1, so this one is expected as "(1)".
  const diagnostics::event_id first_event(0);
  struct row {
    const char *name;
    // A plain function pointer is enough since the lambdas capture nothing; the event id is passed
    // in for the one row that prints it.
    void (*print)(text_printer *pp, const diagnostics::event_id &id);
    const char *expected;
  };
  const row rows[] = {
      {"plain",
       [](text_printer *pp, const diagnostics::event_id &) { pp_printf(pp, "hello world"); },
       "<div>hello world</div>\n"},
      {"quotes",
       [](text_printer *pp, const diagnostics::event_id &) {
         pp_printf(pp, "%qs: %qs", "foo", "bar");
       },
       "<div>`<span class=\"wox-quoted-text\">foo</span>&apos;: `<span "
       "class=\"wox-quoted-text\">bar</span>&apos;</div>\n"},
      {"event id",
       [](text_printer *pp, const diagnostics::event_id &id) { pp_printf(pp, "foo %@ bar", &id); },
       "<div>foo (1) bar</div>\n"},
      {"colour and link",
       [](text_printer *pp, const diagnostics::event_id &) {
         // The colour name and the URL are taken from the arguments in the order of their
         // directives. Both the ampersand in the URL and the "<" in the link text must come out
         // escaped.
         pp_printf(pp, "%rred%R %{a<b%}", "highlight-a", "https://example.com/?a&b");
       },
       "<div><span class=\"highlight-a\">red</span> <a "
       "href=\"https://example.com/?a&amp;b\">a&lt;b</a></div>\n"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.name);
    xml::element div("div", true);
    // Declared before the printer that will point to it, so it outlives that printer. What is
    // printed ends up as children of the div, which is why the div is compared and not the
    // printer's text.
    diagnostics::html_token_printer tokens(div);
    text_printer pp;
    pp.m_token_printer = &tokens;
    r.print(&pp, first_event);
    EXPECT_EQ(xml_text(div), r.expected);
  }
}

TEST(HtmlBuilder, MetadataSpans) {
  const test_rule_reference with_url("MISC-42", "https://example.com/misc-42");
  const test_rule_reference without_url("MISC-42", nullptr);
  const std::string item_start = "<span class=\"wox-metadata-item\">";
  struct row {
    int cwe;
    const diagnostics::rule_reference *rule;
    std::string expected; // after the message text
  };
  // The rows cover a CWE number, whose link is built from the number itself, a rule with a URL,
  // the same rule without one, which gives bare text in the brackets, and no metadata at all.
  const row rows[] = {
      {415, nullptr,
       " <span class=\"wox-metadata\">" + item_start +
           "[<a href=\"https://cwe.mitre.org/data/definitions/415.html\">CWE-415</a>]</span>"
           "</span>"},
      {0, &with_url,
       " <span class=\"wox-metadata\">" + item_start +
           "[<a href=\"https://example.com/misc-42\">MISC-42</a>]</span></span>"},
      {0, &without_url, " <span class=\"wox-metadata\">" + item_start + "[MISC-42]</span></span>"},
      {0, nullptr, ""},
  };
  for (const row &row : rows) {
    html_test_report r;
    diagnostics::diagnostic_rule_info metadata;
    // Called for 0 too: the rows with 0 expect no CWE item, so 0 has to count as none.
    metadata.add_cwe(row.cwe);
    if (row.rule)
      metadata.add_rule(*row.rule);
    // Must be set before the report call, which passes this pointer on to the context.
    r.metadata = &metadata;
    r.report(kind::warning, unknown_location, "msg");
    const std::string text = r.list_text();
    SCOPED_TRACE(text);
    // The closing tag is part of the search so that nothing may follow the expected spans. For the
    // last row this looks for "msg" directly before the tag, which fails if an empty metadata span
    // is written.
    EXPECT_NE(text.find("<strong>warning: </strong> msg" + row.expected + "</div>"),
              std::string::npos);
  }
}

// Answers the same for any option id and kind: enabled, named -Wfoo, with the URL given to the
// constructor. A null URL is passed on as a null text, which the option span must show as a name
// without a link.
class fixed_option_query : public diagnostics::option_query {
public:
  explicit fixed_option_query(const char *url) : m_url(url) {}
  bool enabled_p(option_id) const override { return true; }
  maybe_owned_text option_name(option_id, kind, kind) const override {
    return maybe_owned_text::borrowed("-Wfoo");
  }
  maybe_owned_text option_url(option_id) const override {
    return maybe_owned_text::borrowed(m_url);
  }

private:
  const char *m_url;
};

TEST(HtmlBuilder, OptionSpan) {
  const struct {
    const char *url;
    const char *expected;
  } rows[] = {
      {"https://example.com/Wfoo",
       "msg <span class=\"wox-option\">[<a href=\"https://example.com/Wfoo\">-Wfoo</a>]</span>"},
      {nullptr, "msg <span class=\"wox-option\">[-Wfoo]</span>"},
  };
  for (const auto &row : rows) {
    html_test_report r;
    fixed_option_query query(row.url);
    r.file.ctx.m_option_query = &query;
    r.report(kind::warning, unknown_location, "msg");
    // The query is declared after the report and so is destroyed before it; resetting the pointer
    // keeps the context from holding a dangling one during its own teardown.
    r.file.ctx.m_option_query = nullptr;
    EXPECT_NE(r.list_text().find(row.expected), std::string::npos) << r.list_text();
  }
}

// An error with a note at level 1, then a warning: three ids, the note
// nested in a list inside the error, and the warning after it.
TEST(HtmlBuilder, NestedNoteAndSecondGroup) {
  html_test_report r("int i;\nint j;\n");
  r.file.ctx.begin_group();
  r.report(kind::error, r.file.at(1, 5), "first");
  // Same position as the error, so the expected markup for this note has no File, Line or Column.
  r.report_nested(1, kind::note, r.file.at(1, 5), "the note");
  r.file.ctx.end_group();
  r.report(kind::warning, r.file.at(2, 5), "second");

  const std::string text = r.list_text();
  const std::string error_part =
      "<div class=\"wox-diagnostic-list\">\n"
      "  <div class=\"alert alert-danger\" id=\"wox-diag-0\">\n"
      "    <span class=\"pficon pficon-error-circle-o\"> </span>\n"
      "    <div class=\"wox-message\" id=\"wox-diag-0-message\"><strong>error: </strong> "
      "first</div>\n"
      "    <div id=\"file\"><span>File </span><span>" +
      std::string(r.file.path()) +
      "</span></div>\n"
      "    <div id=\"line\"><span>Line </span><span>1</span></div>\n"
      "    <div id=\"column\"><span>Column </span><span>5</span></div>\n"
      "    <table class=\"locus\">\n";
  // Only the start is compared, up to the opening of the source table, so the test does not depend
  // on how the quoted source is laid out.
  EXPECT_EQ(text.substr(0, error_part.size()), error_part);
  // One unbroken piece from the note's list to the warning's message. It shows that the error's
  // div closes after the list and before the warning, which makes the warning a sibling and not a
  // child. At level 1 the note has neither an icon nor a "note:" prefix.
  const size_t note = text.find("    <ul nesting-level=\"1\">\n"
                                "      <li nesting-level=\"1\">\n"
                                "        <div class=\"wox-diagnostic\" id=\"wox-diag-1\">\n"
                                "          <div class=\"wox-message\" "
                                "id=\"wox-diag-1-message\">the note</div>\n"
                                "        </div>\n"
                                "      </li>\n"
                                "    </ul>\n"
                                "  </div>\n"
                                "  <div class=\"alert alert-warning\" id=\"wox-diag-2\">\n"
                                "    <span class=\"pficon pficon-warning-triangle-o\"> </span>\n"
                                "    <div class=\"wox-message\" id=\"wox-diag-2-message\">"
                                "<strong>warning: </strong> second</div>\n");
  EXPECT_NE(note, std::string::npos) << text;
  // Nested diagnostics take part in the focus list like the others, in reporting order.
  EXPECT_EQ(r.focus_ids(), (std::vector<std::string>{"wox-diag-0-message", "wox-diag-1-message",
                                                     "wox-diag-2-message"}));
  r.write_report();
}

TEST(HtmlBuilder, LevelZeroNoteIsAnAlertInsideTheError) {
  html_test_report r;
  r.file.ctx.begin_group();
  r.report(kind::error, unknown_location, "first");
  // Level 0 inside an open group still puts the note within the error's div, but as an alert with
  // icon and prefix, where level 1 would give a plain entry in a nested list.
  r.report_nested(0, kind::note, unknown_location, "the note");
  r.file.ctx.end_group();
  EXPECT_EQ(r.list_text(),
            "<div class=\"wox-diagnostic-list\">\n"
            "  <div class=\"alert alert-danger\" id=\"wox-diag-0\">\n"
            "    <span class=\"pficon pficon-error-circle-o\"> </span>\n"
            "    <div class=\"wox-message\" id=\"wox-diag-0-message\"><strong>error: </strong> "
            "first</div>\n"
            "    <div class=\"alert alert-info\" id=\"wox-diag-1\">\n"
            "      <span class=\"pficon pficon-info\"> </span>\n"
            "      <div class=\"wox-message\" id=\"wox-diag-1-message\"><strong>note: </strong> "
            "the note</div>\n"
            "    </div>\n"
            "  </div>\n"
            "</div>\n");
}

// Which of File, Line and Column a diagnostic shows after the one before.
TEST(HtmlBuilder, FileLineColumnRules) {
  // Two lines, so that a later position can differ in line while the file stays the same.
  html_test_report r("int i;\nint j;\n");
  r.file.options().enabled = false;
  r.file.ctx.begin_group();
  r.report(kind::error, r.file.at(1, 5), "top");
  r.report_nested(1, kind::note, r.file.at(1, 5), "same place");
  r.report_nested(1, kind::note, r.file.at(2, 3), "next line");
  r.file.ctx.end_group();
  r.report(kind::warning, r.file.at(2, 3), "same place, new group");

  const std::string text = r.list_text();
  // Cuts the text from the end of the given message to the start of the next one and lists which
  // position divs lie between. Including the closing tag in the search keeps "same place" from
  // matching "same place, new group". For the last diagnostic there is no next message, so the
  // rest of the text is taken.
  auto shown = [&](const char *message) {
    const size_t start = text.find(std::string(message) + "</div>");
    const size_t end = text.find("message\">", start);
    const std::string part = text.substr(start, end == std::string::npos ? end : end - start);
    std::string ids;
    for (const char *id : {"file", "line", "column"})
      if (part.find(std::string("<div id=\"") + id + "\">") != std::string::npos)
        ids += std::string(ids.empty() ? "" : ",") + id;
    return ids;
  };
  // The first diagnostic shows everything, and a note at the same position shows nothing. Going
  // from 1:5 to 2:3 keeps the file and repeats line and column. A new group starts over, so 2:3 is
  // shown in full again although the position did not change.
  EXPECT_EQ(shown("top"), "file,line,column");
  EXPECT_EQ(shown("same place"), "");
  EXPECT_EQ(shown("next line"), "line,column");
  EXPECT_EQ(shown("same place, new group"), "file,line,column");
  EXPECT_NE(text.find("<div id=\"column\"><span>Column </span><span>3</span></div>"),
            std::string::npos);

  // Columns follow the context's origin.
  r.file.ctx.m_column_origin = 0;
  // With origin 0, column 5 is shown as 4. The list is serialized again below because the earlier
  // text was taken before this diagnostic.
  r.report(kind::error, r.file.at(1, 5), "origin 0");
  EXPECT_NE(r.list_text().find("<span>Column </span><span>4</span>"), std::string::npos);
}

TEST(HtmlBuilder, HeadWithStyleAndScript) {
  // Unlike the fixture's default, these options leave style and script on.
  diagnostics::html_generation_options options;
  html_test_report r("int i;\n", options);
  r.report(kind::error, unknown_location, "one");
  r.report(kind::warning, unknown_location, "two");

  // Written before the head is read below, so the checks see the head as it stands once the report
  // has been output.
  const std::string written = r.write_report();

  const std::string head = xml_text(r.head());
  // 39 is the length of the XML declaration with its newline.
  EXPECT_EQ(written.substr(0, 39), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  // The file ends with one newline more than the serialized document, hence 9 characters: 7 for
  // the tag and 2 newlines.
  EXPECT_EQ(written.substr(written.size() - 9), "</html>\n\n");
  EXPECT_NE(head.find("<title>(main input filename)</title>\n"
                      "  <link rel=\"stylesheet\" type=\"text/css\" "
                      "href=\"https://cdnjs.cloudflare.com/ajax/libs/patternfly/3.24.0/css/"
                      "patternfly.min.css\"/>\n"
                      "  <link rel=\"stylesheet\" type=\"text/css\" "
                      "href=\"https://cdnjs.cloudflare.com/ajax/libs/patternfly/3.24.0/css/"
                      "patternfly-additions.min.css\"/>\n"
                      "  <style type=\"text/css\">\n"
                      "    .linenum { color: white;\n"
                      "               background-color: #0088ce;\n"),
            std::string::npos)
      << head;
  // Every rule of the style, each closed once.
  const size_t style_start = head.find("<style");
  const std::string style = head.substr(style_start, head.find("</style>") - style_start);
  EXPECT_EQ(std::count(style.begin(), style.end(), '}'), 19);
  const std::string ending = "  <script>\n"
                             "focus_ids = [\"wox-diag-0-message\",\n"
                             " \"wox-diag-1-message\"];\n"
                             "  </script>\n"
                             "</head>\n";
  // Compared at the very end of the head, so the id list has to be the last script, with one id
  // per line.
  EXPECT_EQ(head.substr(head.size() - ending.size()), ending);
  // The navigation script, then the list.
  const size_t first = head.find("<script>");
  // The search starts just past the first script, so it finds the second one. That has to be the
  // list's, whose tag sits 2 characters into the ending, after the indentation; a further script
  // in between would make the positions differ.
  EXPECT_EQ(head.find("<script>", first + 1), head.size() - ending.size() + 2);
}

TEST(HtmlBuilder, NoScriptWithoutJavascript) {
  html_test_report r;
  r.report(kind::error, unknown_location, "one");
  r.write_report();
  // Neither the navigation script nor the id list may appear, even though a diagnostic was
  // reported and the report written.
  EXPECT_EQ(xml_text(r.head()), "<head>\n  <title>(main input filename)</title>\n</head>\n");
}

TEST(HtmlBuilder, BufferedSinkKindName) {
  html_test_report r;
  char *text = nullptr;
  size_t size = 0;
  std::FILE *out = open_memstream(&text, &size);
  ASSERT_TRUE(out);
  r.sink->print_kind_name(out);
  // The stream has to be closed before the text is read, since the buffer and its size are only
  // settled by a flush or close. The buffer then belongs to the test, which frees it.
  std::fclose(out);
  EXPECT_STREQ(text, "html_buffered_sink");
  free(text);
  EXPECT_TRUE(r.sink->writes_machine_readable_stderr_p());
}

// Runs the page's navigation script under a script engine when one is
// installed, with a stand-in document holding elements for EXISTING ids,
// and returns what the page highlighted after loading and after each key.
std::string run_navigation(const std::string &script, const std::string &focus_ids,
                           const std::string &existing, const std::string &keys) {
  scratch_directory dir;
  // The script and the three other arguments are pasted in as JavaScript source, so the caller
  // supplies the brackets and quotes. In the log "+id" is a class added, "-id" a class removed,
  // and "|" ends loading and each key press. The focus list is assigned after the script, as in
  // the page, and only then are the captured load and key listeners called by hand.
  const std::string harness = dir.write(
      "harness.js",
      "var log = [];\n"
      "var listeners = {};\n"
      "function make_element (id) {\n"
      "  return { classList: { add: function (c) { log.push ('+' + id); },\n"
      "                        remove: function (c) { log.push ('-' + id); } },\n"
      "           style: {}, getBoundingClientRect: function () { return { top: 0 }; } };\n"
      "}\n"
      "var elements = {};\n" +
          existing +
          ".forEach (function (id) { elements[id] = make_element (id); });\n"
          "var document = {\n"
          "  getElementById: function (id) { return id in elements ? elements[id] : null; },\n"
          "  addEventListener: function (name, f) { listeners[name] = f; } };\n"
          "var window = { scrollY: 0, innerHeight: 100, scrollTo: function () {},\n"
          "  addEventListener: function (name, f) { listeners['window-' + name] = f; } };\n" +
          script + "\nfocus_ids = " + focus_ids +
          ";\n"
          "listeners['window-load'] ();\n"
          "log.push ('|');\n" +
          keys +
          ".split ('').forEach (function (k) {\n"
          "  listeners['keydown'] ({ key: k }); log.push ('|'); });\n"
          "console.log (log.join (' '));\n");
  const std::string out = dir / "out.txt";
  // Error output goes to the same file, so a failing script's message shows up in the test's
  // failure text.
  const std::string command = "node " + shell_quoted(harness) + " > " + shell_quoted(out) + " 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << probe_run::read_file(out);
  return probe_run::read_file(out);
}

std::string navigation_script(const html_test_report &r) {
  const xml::element *script = r.head().find_child_element("script");
  // The cast is unchecked: it relies on the script element's first child being a raw node. Its
  // markup is taken unescaped, ready to run.
  return static_cast<const xml::raw &>(*script->children().front()).m_markup;
}

// Ids without an element (a diagnostic cleared from a buffer) are skipped
// and an empty list is left alone, when loading and on "j" and "k".
TEST(HtmlBuilder, NavigationSkipsMissingElements) {
  // An assertion rather than an expectation, because the runs below would all fail without node.
  ASSERT_EQ(std::system("command -v node > /dev/null 2>&1"), 0)
      << "node is not on PATH (tools/install-deps installs it)";
  diagnostics::html_generation_options options;
  html_test_report r("int i;\n", options);
  const std::string script = navigation_script(r);
  // Loading skips "gone" and highlights a. The first "j" moves to b; the second passes "gone-too",
  // wraps round, passes "gone" and lands on a. "k" goes backwards over the same two missing ids to
  // b. "x" is not a navigation key and changes nothing, leaving an empty last entry.
  EXPECT_EQ(run_navigation(script, "['gone', 'a', 'b', 'gone-too']", "['a', 'b']", "'jjkx'"),
            "+a | -a +b | -b +a | -a +b | |\n");
  // One bar for loading and one for each of the two keys, with no highlight between them.
  EXPECT_EQ(run_navigation(script, "[]", "[]", "'jk'"), "| | |\n");
  // The list is not empty here, but none of its ids has an element, so the search for the next one
  // must give up instead of going round forever.
  EXPECT_EQ(run_navigation(script, "['gone']", "[]", "'j'"), "| |\n");
}

} // namespace
