// A quoting context of the test's own file whose one sink keeps an HTML
// report in memory (every option off unless given, the title set to
// "(main input filename)"), and the texts of the report's parts.
#pragma once

#include "../shell-quote.h"
#include "diagnostics/html-sink.h"
#include "diagnostics/metadata.h"
#include "libpreproc/include/rich-location.h"
#include "source-printing-test-support.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

inline diagnostics::html_generation_options all_html_options_off() {
  diagnostics::html_generation_options options;
  options.m_css = false;
  options.m_javascript = false;
  return options;
}

// NODE written as indented XML from depth 0.
inline std::string xml_text(const xml::node &node) {
  text_printer pp(0);
  node.write_as_xml(&pp, 0, true);
  return pp_formatted_text(&pp);
}

class html_test_report {
public:
  explicit html_test_report(
      std::string_view content = "int i;\n",
      const diagnostics::html_generation_options &options = all_html_options_off())
      : file(content) {
    sink = new diagnostics::html_buffered_sink(file.ctx, line_table, options);
    sink->refresh_printer();
    sink->note_main_input_file("(main input filename)");
    file.ctx.set_sink(sink);
  }

  // FORMAT takes the engine's directives, such as %qs.
  bool report(diagnostics::kind k, location_t loc, const char *format, ...) {
    rich_location richloc(line_table, loc);
    va_list ap;
    va_start(ap, format);
    const bool shown = file.ctx.report_in_group(k, &richloc, metadata, 0, format, &ap);
    va_end(ap);
    return shown;
  }

  // A diagnostic of the open group at nesting LEVEL.
  void report_nested(int level, diagnostics::kind k, location_t loc, const char *text) {
    file.ctx.set_nesting_level(level);
    report(k, loc, "%s", text);
    file.ctx.set_nesting_level(0);
  }

  const diagnostics::html_builder &builder() const { return sink->get_builder(); }
  const xml::element &body() const {
    const xml::element *html = builder().get_document().find_child_element("html");
    return *html->find_child_element("body");
  }
  const xml::element &head() const {
    return *builder().get_document().find_child_element("html")->find_child_element("head");
  }
  // The "wox-diagnostic-list" div and what it holds.
  std::string list_text() const { return xml_text(*body().find_child_element("div")); }
  std::vector<std::string> focus_ids() const {
    std::vector<std::string> ids;
    const json::array &array = builder().get_focus_ids();
    for (size_t i = 0; i < array.size(); i++)
      ids.push_back(array[i]->dyn_cast_string()->get_string());
    return ids;
  }

  // Writes the report into a file, which must be well-formed XML, and
  // returns its text.
  std::string write_report() {
    const std::string path = m_dir / "report.html";
    std::FILE *out = std::fopen(path.c_str(), "w");
    EXPECT_TRUE(out);
    if (!out)
      return "";
    sink->get_builder().flush_to_file(out);
    std::fclose(out);
    const std::string command = "xmllint --noout --nonet " + shell_quoted(path);
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  quoted_file file;
  diagnostics::html_buffered_sink *sink;
  const diagnostics::diagnostic_rule_info *metadata = nullptr;

private:
  scratch_directory m_dir;
};

// A rule with a text and an optional URL.
class test_rule_reference : public diagnostics::rule_reference {
public:
  test_rule_reference(const char *text, const char *url) : m_text(text), m_url(url) {}
  char *make_rule_text() const override { return strdup_or_die(m_text); }
  char *make_rule_url() const override { return m_url ? strdup_or_die(m_url) : nullptr; }

private:
  const char *m_text;
  const char *m_url;
};
