// The structured outputs take texts from everywhere: messages, file names,
// source lines and graph texts. Whatever their bytes, the SARIF log must be
// strict JSON in UTF-8 carrying the texts as the writer promises, the HTML
// report well-formed XML, every quoted DOT id one DOT string of characters
// XML admits, and the SVG guard must leave only such characters.
//
// Readers tell artifacts, rules and a graph's nodes and edges apart by the
// names the log writes, so those must be unique as written.
//
// Input: four pieces separated by the byte 0xF5 (which UTF-8 never uses):
// a message, a file name, a source line and a graph text.
#include "diagnostics/context.h"
#include "diagnostics/digraphs.h"
#include "diagnostics/file-cache.h"
#include "diagnostics/html-sink.h"
#include "diagnostics/location-text.h"
#include "diagnostics/sarif-sink.h"
#include "graphviz.h"
#include "input.h"
#include "lazily-created.h"
#include "libpreproc/include/rich-location.h"
#include "pretty-print.h"
#include "structured-output-checks.h"
#include "xml.h"

#include "../tests/libpreproc/fresh-line-table.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace structured_checks;

[[noreturn]] void fail(const char *what) {
  fprintf(stderr, "structured-outputs: %s\n", what);
  abort();
}

class graph_holder : public lazily_created<diagnostics::digraphs::digraph> {
public:
  explicit graph_holder(const std::string &text) : m_text(text) {}

private:
  std::unique_ptr<diagnostics::digraphs::digraph> create_object() const override {
    auto g = std::make_unique<diagnostics::digraphs::digraph>();
    g->set_description(m_text.c_str());
    auto a = std::make_unique<diagnostics::digraphs::digraph_node>(*g, m_text.c_str());
    a->set_label(m_text.c_str());
    auto &a_ref = *a;
    g->add_node(std::move(a));
    auto b = std::make_unique<diagnostics::digraphs::digraph_node>(*g, "b");
    auto &b_ref = *b;
    g->add_node(std::move(b));
    // Ids that the log writes alike, or that are equal to the text's.
    for (const char *suffix : {"\xff", "\xfe", ""})
      g->add_node(
          std::make_unique<diagnostics::digraphs::digraph_node>(*g, (m_text + suffix).c_str()));
    g->add_edge(nullptr, a_ref, b_ref, m_text.c_str());
    g->set_property(diagnostics::digraphs::string_key(m_text.c_str()), m_text.c_str());
    return g;
  }
  std::string m_text;
};

// Whether TEXT is one quoted DOT id of characters XML admits: quoted
// strings joined by " + ", each shorter than the 16384 bytes "dot" reads,
// in which a backslash takes the next byte with it and no other double
// quote occurs before the closing one.
bool one_admitted_dot_string(const std::string &text) {
  size_t pos = 0;
  for (;;) {
    if (pos >= text.size() || text[pos] != '"')
      return false;
    const size_t start = ++pos;
    while (pos < text.size() && text[pos] != '"')
      pos += text[pos] == '\\' ? 2 : 1;
    if (pos >= text.size() || pos - start >= 16384)
      return false;
    const std::string_view inner(text.data() + start, pos - start);
    uint32_t c;
    for (size_t i = 0; i < inner.size();)
      if (!next_utf8(inner, &i, &c) || !xml_char_p(c))
        return false;
    if (++pos == text.size())
      return true;
    if (text.compare(pos, 3, " + ") != 0)
      return false;
    pos += 3;
  }
}

// PATH as a URI path, as RFC 3986 allows it: what the log's "uri" is to
// hold for a file name.
std::string percent_encoded(const std::string &path) {
  static const char unreserved_or_allowed[] = "-._~!$&'()*+,;=@/";
  std::string out;
  for (size_t i = 0; i < path.size(); i++) {
    const unsigned char c = path[i];
    const bool keep = std::isalnum(c) || (c && std::strchr(unreserved_or_allowed, c));
    if (keep && !(i == 1 && c == '/' && path[0] == '/')) {
      out += char(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// The written form of a string of the log.
std::string written(json::value *v) {
  json::string *s = v ? v->dyn_cast_string() : nullptr;
  return s ? replace_ill_formed(s->get_string()) : "(not a string)";
}

json::value *member(json::value *v, const char *key) {
  json::object *obj = v ? v->dyn_cast_object() : nullptr;
  return obj ? obj->get(key) : nullptr;
}

json::array *array_member(json::value *v, const char *key) {
  json::value *m = member(v, key);
  return m ? m->dyn_cast_array() : nullptr;
}

// Adds the written ids of NODES and of their children to IDS; false when
// one was there already.
bool add_node_ids(json::array *nodes, std::set<std::string> &ids) {
  for (size_t i = 0; nodes && i < nodes->length(); i++) {
    if (!ids.insert(written(member((*nodes)[i], "id"))).second)
      return false;
    if (!add_node_ids(array_member((*nodes)[i], "children"), ids))
      return false;
  }
  return true;
}

// Artifacts, rules, and each graph's node and edge ids are told apart by
// readers as the log writes them.
void check_unique_names(json::value &log) {
  json::array *runs = array_member(&log, "runs");
  json::value *run = runs && runs->length() ? (*runs)[0] : nullptr;
  std::set<std::string> artifacts;
  json::array *arts = array_member(run, "artifacts");
  for (size_t i = 0; arts && i < arts->length(); i++) {
    json::value *location = member((*arts)[i], "location");
    json::value *base = member(location, "uriBaseId");
    if (!artifacts.insert(written(member(location, "uri")) + "\n" + (base ? written(base) : "-"))
             .second)
      fail("two artifacts have one location");
  }
  std::set<std::string> rules;
  json::array *rule_array = array_member(member(member(run, "tool"), "driver"), "rules");
  for (size_t i = 0; rule_array && i < rule_array->length(); i++)
    if (!rules.insert(written(member((*rule_array)[i], "id"))).second)
      fail("two rules have one id");
  json::array *graphs = array_member(run, "graphs");
  for (size_t k = 0; graphs && k < graphs->length(); k++) {
    std::set<std::string> nodes, edges;
    if (!add_node_ids(array_member((*graphs)[k], "nodes"), nodes))
      fail("two nodes of a graph have one id");
    json::array *edge_array = array_member((*graphs)[k], "edges");
    for (size_t i = 0; edge_array && i < edge_array->length(); i++) {
      json::value *edge = (*edge_array)[i];
      if (!edges.insert(written(member(edge, "id"))).second)
        fail("two edges of a graph have one id");
      if (!nodes.contains(written(member(edge, "sourceNodeId"))) ||
          !nodes.contains(written(member(edge, "targetNodeId"))))
        fail("an edge names a node the graph does not have");
    }
  }
}

std::string printed_id(const std::string &text) {
  text_printer pp;
  dot_writer writer(&pp);
  dot::id(text).print(writer);
  return pp_formatted_text(&pp);
}

std::string without_nul(std::string text) {
  std::erase(text, '\0');
  return text;
}

// The SARIF message text of TEXT: braces doubled.
std::string doubled_braces(const std::string &text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '{' || c == '}')
      out += c;
  }
  return out;
}

bool report(diagnostics::context &ctx, rich_location &richloc, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  const bool shown =
      ctx.report_in_group(diagnostics::kind::warning, &richloc, nullptr, 0, format, &ap);
  va_end(ap);
  return shown;
}

bool contains(const std::vector<std::string> &strings, const std::string &s) {
  return std::find(strings.begin(), strings.end(), s) != strings.end();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string input(reinterpret_cast<const char *>(data), size);
  std::vector<std::string> pieces;
  size_t start = 0;
  for (int k = 0; k < 3; k++) {
    const size_t sep = input.find('\xF5', start);
    if (sep == std::string::npos)
      break;
    pieces.push_back(input.substr(start, sep - start));
    start = sep + 1;
  }
  pieces.push_back(input.substr(start));
  pieces.resize(4);
  const std::string message = without_nul(pieces[0]);
  std::string file_name = without_nul(pieces[1]);
  if (file_name.empty())
    file_name = "f";
  std::string source_line = pieces[2];
  std::replace(source_line.begin(), source_line.end(), '\n', ' ');
  std::replace(source_line.begin(), source_line.end(), '\r', ' ');
  const std::string &graph_text = pieces[3];

  // DOT ids and the SVG guard are pure functions.
  if (!one_admitted_dot_string(printed_id(graph_text.empty() ? " " : graph_text + " ")))
    fail("a quoted DOT id holds more than one string or a refused character");
  const std::string guarded = make_svg_text_xml_admitted(input);
  uint32_t c;
  for (size_t i = 0; i < guarded.size();)
    if (!next_utf8(guarded, &i, &c) || !xml_char_p(c))
      fail("the SVG guard left a refused character");
  // The input as the text of an element, its markup characters escaped
  // as "dot" escapes them and everything else, entity-like text included,
  // left to the guard.
  std::string as_text;
  for (char ch : input)
    as_text += ch == '<' ? "&lt;" : ch == '>' ? "&gt;" : std::string(1, ch);
  if (!xml_well_formed("<t>" + make_svg_text_xml_admitted(as_text) + "</t>"))
    fail("the SVG guard left text that is not well-formed XML");

  // Both outputs over one diagnostic.
  fresh_line_table table;
  line_map_table *saved = line_table;
  line_table = table.get();
  progname = "fuzz";
  {
    diagnostics::context ctx;
    ctx.initialize(0);
    const std::string content = source_line + "\n";
    // The file, and two names the log would write alike were they not
    // percent-encoded.
    const std::string names[] = {file_name, file_name + "\xff", file_name + "\xfe"};
    location_t locs[3];
    for (size_t k = 0; k < 3; k++) {
      ctx.get_file_cache()->add_buffered_content(names[k].c_str(), content.data(), content.size());
      linemap_add(line_table, LC_ENTER, 0, names[k].c_str(), 1);
      linemap_line_start(line_table, 1, 300);
      locs[k] = linemap_position_for_column(line_table, 1);
    }
    const location_t loc = locs[0];

    auto sarif = std::make_unique<diagnostics::sarif_buffered_sink>(
        ctx, line_table, std::make_unique<diagnostics::sarif_serialization_format_json>(false),
        diagnostics::sarif_generation_options());
    diagnostics::sarif_buffered_sink *sarif_sink = sarif.get();
    diagnostics::init_sarif_sink(ctx, std::move(sarif));
    diagnostics::html_generation_options html_options;
    html_options.m_css = false;
    html_options.m_javascript = false;
    auto *html = new diagnostics::html_buffered_sink(ctx, line_table, html_options);
    html->refresh_printer();
    ctx.add_sink(html);

    rich_location richloc(line_table, loc);
    report(ctx, richloc, "%s", message.c_str());
    for (size_t k = 1; k < 3; k++) {
      rich_location other(line_table, locs[k]);
      report(ctx, other, "%s", message.c_str());
    }
    const graph_holder graph(graph_text);
    sarif_sink->report_global_graph(graph);

    std::unique_ptr<diagnostics::sarif_log> log = sarif_sink->flush_to_object();
    text_printer pp;
    log->print(&pp, false);
    json_checker json(pp_formatted_text(&pp));
    if (!json.parse())
      fail("the SARIF log is not strict JSON in UTF-8");
    const std::vector<std::string> &strings = json.strings();
    if (!contains(strings, doubled_braces(replace_ill_formed(message))))
      fail("the message does not come back as written");
    if (!contains(strings, percent_encoded(file_name)))
      fail("the file name does not come back percent-encoded");
    check_unique_names(*log);
    const std::string graph_text_seen = replace_ill_formed(graph_text.c_str());
    if (!contains(strings, graph_text_seen))
      fail("the graph text does not come back as written");
    if (valid_utf8(content) && !contains(strings, content))
      fail("the source line does not come back whole in the snippet");

    text_printer html_pp;
    html->get_builder().get_document().write_as_xml(&html_pp, 0, true);
    if (!xml_well_formed(pp_formatted_text(&html_pp)))
      fail("the HTML report is not well-formed XML");
    ctx.finish();
    // finish leaves the emptied vector of sinks to its owner.
    ctx.m_sinks.free_storage();
  }
  line_table = saved;
  progname = "";
  return 0;
}
