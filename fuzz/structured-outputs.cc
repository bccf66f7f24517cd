// The structured outputs take texts from everywhere: messages, file names,
// source lines and graph texts. Whatever their bytes, the SARIF log must be
// strict JSON in UTF-8 carrying the texts as the writer promises, the HTML
// report well-formed XML, every quoted DOT id one DOT string of characters
// XML admits, and the SVG guard must leave only such characters.
//
// Readers tell artifacts, rules and a graph's nodes and edges apart by the
// names the log writes, so those must be unique as written; every array
// the schema declares unique must be, every region's lines and columns
// count from 1, every relationship names a location of its result, and two
// SARIF outputs of one run write one log (but for its times). A socket
// sink sends each result on its own, its worklist undone, through a
// socket pair: one notification per result of the log, each strict JSON
// whose result passes the same checks.
//
// Input: five pieces separated by the byte 0xF5 (which UTF-8 never uses):
// a message, a file name, a source line, a graph text and a script (see
// run_script).
#include "diagnostics/client-data-hooks.h"
#include "diagnostics/client-version-info.h"
#include "diagnostics/context.h"
#include "diagnostics/digraphs.h"
#include "diagnostics/file-cache.h"
#include "diagnostics/html-sink.h"
#include "diagnostics/location-text.h"
#include "diagnostics/metadata.h"
#include "diagnostics/sarif-sink.h"
#include "graphviz.h"
#include "input.h"
#include "lazily-created.h"
#include "libpreproc/include/rich-location.h"
#include "pretty-print.h"
#include "structured-output-checks.h"
#include "text-art/canvas.h"
#include "text-art/styled-string.h"
#include "xml.h"

#include "../tests/diagnostics/fake-logical-locations.h"
#include "../tests/diagnostics/flow-test-path.h"
#include "../tests/libpreproc/fresh-line-table.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace structured_checks;

[[noreturn]] void fail(const char *what) {
  fprintf(stderr, "structured-outputs: %s\n", what);
  abort();
}

using diagnostics::digraphs::digraph;
using diagnostics::digraphs::digraph_node;

// A graph made afresh for every request, and held once made for the run.
class graph_maker : public lazily_created<digraph> {
public:
  virtual std::unique_ptr<digraph> make() const = 0;

private:
  std::unique_ptr<digraph> create_object() const override { return make(); }
};

class graph_holder : public graph_maker {
public:
  explicit graph_holder(const std::string &text) : m_text(text) {}

  std::unique_ptr<digraph> make() const override {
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

private:
  std::string m_text;
};

// A graph whose nodes lie in the files, some of them included: node
// locations of a result's graph relate to their include sites.
class located_graph_holder : public graph_maker {
public:
  explicit located_graph_holder(std::vector<location_t> locs) : m_locs(std::move(locs)) {}

  std::unique_ptr<digraph> make() const override {
    auto g = std::make_unique<digraph>();
    std::vector<digraph_node *> nodes;
    for (size_t k = 0; k < m_locs.size(); k++) {
      auto n = std::make_unique<digraph_node>(*g, ("n" + std::to_string(k)).c_str());
      n->m_physical_loc = m_locs[k];
      nodes.push_back(n.get());
      g->add_node(std::move(n));
    }
    if (nodes.size() > 1)
      g->add_edge(nullptr, *nodes[0], *nodes[1], nullptr);
    return g;
  }

private:
  std::vector<location_t> m_locs;
};

// A result's graphs: each made afresh, so that one graph may stand twice.
class graph_list : public diagnostics::digraphs::lazy_digraphs {
public:
  explicit graph_list(std::vector<const graph_maker *> makers) : m_makers(std::move(makers)) {}

private:
  std::unique_ptr<auto_delete_vec<digraph>> create_object() const override {
    auto graphs = std::make_unique<auto_delete_vec<digraph>>();
    for (const graph_maker *maker : m_makers)
      graphs->safe_push(maker->make().release());
    return graphs;
  }
  std::vector<const graph_maker *> m_makers;
};

class fuzz_plugin : public diagnostics::client_plugin_info {
public:
  explicit fuzz_plugin(std::string name) : m_name(std::move(name)) {}
  const char *get_short_name() const override { return m_name.c_str(); }
  const char *get_full_name() const override { return nullptr; }
  const char *get_version() const override { return "1"; }

private:
  std::string m_name;
};

// Tool information with the plug-ins a script names, repeats included, and
// the manager of the paths' logical locations (there are none).
class fuzz_hooks : public diagnostics::client_data_hooks, public diagnostics::client_version_info {
public:
  const client_version_info *get_tool_info() const override { return this; }
  const diagnostics::logical_location_manager *find_logical_location_manager() const override {
    return &m_manager;
  }
  diagnostics::logical_location get_current_logical_location() const override { return nullptr; }
  const char *get_source_language(const char *) const override { return nullptr; }
  void add_invocation_properties(json::object &) const override {}

  const char *get_tool_name() const override { return "fuzz"; }
  char *maybe_make_full_name() const override { return nullptr; }
  const char *get_version_string() const override { return nullptr; }
  char *maybe_make_version_url() const override { return nullptr; }
  void for_each_plugin(plugin_visitor &visitor) const override {
    for (const fuzz_plugin &plugin : m_plugins)
      visitor.on_plugin(plugin);
  }

  fake_logical_location_manager m_manager;
  std::deque<fuzz_plugin> m_plugins;
};

class fixed_label : public location_label {
public:
  explicit fixed_label(const std::string &text) : m_text(text) {}
  maybe_owned_text text_for_range(unsigned) const override {
    return maybe_owned_text::borrowed(m_text.c_str());
  }

private:
  const std::string &m_text;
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

bool report(diagnostics::context &ctx, diagnostics::kind k, rich_location &richloc,
            const diagnostics::diagnostic_rule_info *metadata, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  const bool shown = ctx.report_in_group(k, &richloc, metadata, 0, format, &ap);
  va_end(ap);
  return shown;
}

bool contains(const std::vector<std::string> &strings, const std::string &s) {
  return std::find(strings.begin(), strings.end(), s) != strings.end();
}

// The files of one input: each one line, the second included from the
// first and the third from the second.
struct fuzz_files {
  // Indices, since adding a map may move the others.
  uint64_t maps[3];

  location_t at(unsigned file, unsigned column) const {
    return linemap_position_for_line_and_column(
        line_table, LINEMAPS_ORDINARY_MAP_AT(line_table, maps[file]), 1, column);
  }
  // Where a script's parameter byte P points: the reserved location 0 or
  // 1, or a point or a range of three bytes in file ((P >> 3) & 3) % 3 at
  // byte column P >> 5 (0: no column).
  location_t script_location(uint8_t p) const {
    const unsigned file = ((p >> 3) & 3) % 3, column = p >> 5;
    switch (p & 3) {
    case 0:
      return 0;
    case 1:
      return 1;
    case 2:
      return at(file, column);
    default:
      return make_location(at(file, column), at(file, column), at(file, column + 2));
    }
  }
};

// What the script has set up for its next diagnostics, and what must live
// until the context is finished.
struct script_state {
  script_state(diagnostics::context &ctx_, const fuzz_files &files_, const std::string &message_,
               const graph_maker &text_graph_, const graph_maker &located_graph_,
               fuzz_hooks &hooks_, const std::vector<diagnostics::sarif_sink *> &sarif_sinks_)
      : ctx(ctx_), files(files_), message(message_), text_graph(text_graph_),
        located_graph(located_graph_), hooks(hooks_), sarif_sinks(sarif_sinks_) {}

  diagnostics::context &ctx;
  const fuzz_files &files;
  const std::string &message;
  const graph_maker &text_graph;
  const graph_maker &located_graph;
  fuzz_hooks &hooks;
  // Those that take diagrams.
  const std::vector<diagnostics::sarif_sink *> &sarif_sinks;

  location_t primary = 0;
  std::vector<std::pair<location_t, bool>> ranges;
  std::vector<std::pair<unsigned, location_t>> fixits;
  std::vector<const graph_maker *> graphs;
  flow_test_path *path = nullptr;
  bool reported_in_group = false;
  // The HTML report draws every graph it is given through "dot", a
  // process of its own that costs more than all the rest of an input; a
  // graph drawn again draws the same picture, so few are asked for.
  size_t pictures_left = 2;

  std::deque<flow_test_path> paths;
  std::deque<graph_list> graph_lists;
  std::deque<diagnostics::diagnostic_rule_info> metadata;
  text_art::style_table styles;
};

void script_report(script_state &s, diagnostics::kind k) {
  const fixed_label label(s.message);
  rich_location richloc(line_table, s.primary);
  for (const auto &[loc, labelled] : s.ranges)
    richloc.push_range(loc, range_display_kind(0), labelled ? &label : nullptr, nullptr);
  for (const auto &[kind, loc] : s.fixits) {
    if (kind == 0)
      richloc.add_insertion_before(loc, "{x}");
    else if (kind == 1)
      richloc.add_replacement_at(loc, s.message.c_str());
    else
      richloc.add_removal(loc);
  }
  richloc.set_path(s.path);
  const diagnostics::diagnostic_rule_info *metadata = nullptr;
  if (!s.graphs.empty() && s.graphs.size() <= s.pictures_left) {
    s.pictures_left -= s.graphs.size();
    diagnostics::diagnostic_rule_info &m = s.metadata.emplace_back();
    m.set_lazy_digraphs(&s.graph_lists.emplace_back(s.graphs));
    metadata = &m;
  }
  report(s.ctx, k, richloc, metadata, "%s", s.message.c_str());
  if (s.ctx.get_group_depth() > 0)
    s.reported_in_group = true;
}

// Runs SCRIPT, two bytes an instruction: an operation and its parameter P.
// Ranges, fix-it hints, path events and result graphs gather until a
// "clear", so that reports may repeat word for word; every count is kept
// small, so that an input's cost stays bounded. A report whose graphs
// would go beyond the pictures left carries none.
void run_script(script_state &s, const std::string &script) {
  constexpr size_t max_instructions = 64;
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(script.data());
  static const diagnostics::kind kinds[] = {diagnostics::kind::warning, diagnostics::kind::error,
                                            diagnostics::kind::note};
  for (size_t i = 0; i + 1 < script.size() && i < 2 * max_instructions; i += 2) {
    const uint8_t p = bytes[i + 1];
    switch (bytes[i] % 12) {
    case 0: // A range, labelled with the message when P's bit 2 is set.
      if (s.ranges.size() < 6)
        s.ranges.push_back({s.files.script_location(p), (p & 4) != 0});
      break;
    case 1:
      s.primary = s.files.script_location(p);
      break;
    case 2:
      script_report(s, kinds[p % 3]);
      break;
    case 3:
      s.ranges.clear();
      s.fixits.clear();
      s.graphs.clear();
      s.path = nullptr;
      s.primary = 0;
      break;
    case 4:
      if (s.ctx.get_group_depth() < 4) {
        if (s.ctx.get_group_depth() == 0)
          s.reported_in_group = false;
        s.ctx.begin_group();
      }
      break;
    case 5:
      if (s.ctx.get_group_depth() > 0)
        s.ctx.end_group();
      break;
    case 6: // A diagram, once a group's result stands open.
      if (s.ctx.get_group_depth() > 0 && s.reported_in_group) {
        text_art::canvas canvas({2, 1}, s.styles);
        canvas.put_text({0, 0}, text_art::styled_string(s.styles, "ab"));
        const diagnostics::diagram diagram(canvas, s.message.c_str());
        for (diagnostics::sarif_sink *sink : s.sarif_sinks)
          sink->report_diagram(diagram);
      }
      break;
    case 7:
      if (s.pictures_left > 0) {
        s.pictures_left--;
        s.ctx.report_global_graph(p & 1 ? s.located_graph : s.text_graph);
      }
      break;
    case 8:
      if (s.graphs.size() < 2)
        s.graphs.push_back(p & 1 ? &s.located_graph : &s.text_graph);
      break;
    case 9:
      if (s.hooks.m_plugins.size() < 6)
        s.hooks.m_plugins.emplace_back(p & 1 ? s.message : "p");
      break;
    case 10: // A fix-it hint in a file: an insertion, a replacement or a removal.
      if (s.fixits.size() < 4)
        s.fixits.push_back({p % 3, s.files.script_location(p | 2)});
      break;
    default: // An event of the path, made on first use.
      if (!s.path) {
        s.path = &s.paths.emplace_back(s.hooks.m_manager);
        s.path->add_thread("main");
      }
      if (s.path->num_events() < 6)
        s.path->add_event(s.files.script_location(p), 0, p >> 6, {{"ev", -1}});
      break;
    }
  }
}

// The log's text as its checker parsed it, after every check of its
// structure.
json_checker checked_log(diagnostics::sarif_log &log, std::string &text) {
  text_printer pp;
  log.print(&pp, false);
  text = pp_formatted_text(&pp);
  json_checker json(text);
  if (!json.parse())
    fail("the SARIF log is not strict JSON in UTF-8");
  if (const char *fault = sarif_structure_fault(json.root()))
    fail(fault);
  check_unique_names(log);
  return json;
}

// The bytes the socket sink sends to FD, read by a thread of their own
// until the sink closes its end, so that no notification waits for room.
class socket_reader {
public:
  explicit socket_reader(int fd)
      : m_thread([this, fd] {
          char buffer[4096];
          for (;;) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n > 0)
              m_received.append(buffer, size_t(n));
            else if (n == 0 || errno != EINTR)
              break;
          }
          close(fd);
        }) {}
  ~socket_reader() {
    if (m_thread.joinable())
      m_thread.join();
  }
  socket_reader(const socket_reader &) = delete;
  socket_reader &operator=(const socket_reader &) = delete;

  // All that was sent, once the sending end is closed.
  const std::string &received() {
    m_thread.join();
    return m_received;
  }

private:
  std::string m_received;
  std::thread m_thread;
};

// Checks the notifications in STREAM, as the socket sink frames them, and
// returns how many there were: a header with the body's length, a body of
// strict JSON, and in it a result that passes the checks of a log's
// results.
size_t checked_socket_results(const std::string &stream) {
  static const std::string header = "Content-Length: ";
  size_t count = 0;
  for (size_t at = 0; at < stream.size(); count++) {
    const size_t end = stream.find("\n\n", at);
    if (stream.compare(at, header.size(), header) != 0 || end == std::string::npos)
      fail("a socket notification has no header");
    const std::string digits = stream.substr(at + header.size(), end - at - header.size());
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
      fail("a socket notification's length is not a number");
    const size_t length = std::strtoul(digits.c_str(), nullptr, 10);
    if (length > stream.size() - end - 2)
      fail("a socket notification is shorter than its header says");
    // The checker reads the text where it stands.
    const std::string body = stream.substr(end + 2, length);
    json_checker json(body);
    if (!json.parse())
      fail("a socket notification is not strict JSON in UTF-8");
    const json_node *params = json.root().get("params");
    const json_node *result = params ? params->get("result") : nullptr;
    if (!result || result->kind != json_node::type::object)
      fail("a socket notification holds no result");
    if (const char *fault = sarif_result_fault(*result))
      fail(fault);
    at = end + 2 + length;
  }
  return count;
}

// What two logs of one run are to share: everything but their times.
std::string timeless(const json_node &log) {
  return canonical(without_members(without_members(log, "startTimeUtc"), "endTimeUtc"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string input(reinterpret_cast<const char *>(data), size);
  std::vector<std::string> pieces;
  size_t start = 0;
  for (int k = 0; k < 4; k++) {
    const size_t sep = input.find('\xF5', start);
    if (sep == std::string::npos)
      break;
    pieces.push_back(input.substr(start, sep - start));
    start = sep + 1;
  }
  pieces.push_back(input.substr(start));
  pieces.resize(5);
  const std::string message = without_nul(pieces[0]);
  std::string file_name = without_nul(pieces[1]);
  if (file_name.empty())
    file_name = "f";
  std::string source_line = pieces[2];
  std::replace(source_line.begin(), source_line.end(), '\n', ' ');
  std::replace(source_line.begin(), source_line.end(), '\r', ' ');
  const std::string &graph_text = pieces[3];
  const std::string &script = pieces[4];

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

  // The outputs over the same diagnostics: a second SARIF output when
  // there is a script.
  fresh_line_table table;
  line_map_table *saved = line_table;
  line_table = table.get();
  progname = "fuzz";
  {
    diagnostics::context ctx;
    ctx.initialize(0);
    auto *hooks = new fuzz_hooks;
    delete ctx.set_client_data_hooks(hooks);
    const std::string content = source_line + "\n";
    // The file, and two names the log would write alike were they not
    // percent-encoded.
    const std::string names[] = {file_name, file_name + "\xff", file_name + "\xfe"};
    fuzz_files files;
    location_t locs[3];
    for (size_t k = 0; k < 3; k++) {
      ctx.get_file_cache()->add_buffered_content(names[k].c_str(), content.data(), content.size());
      linemap_add(line_table, LC_ENTER, 0, names[k].c_str(), 1);
      linemap_line_start(line_table, 1, 300);
      locs[k] = linemap_position_for_column(line_table, 1);
      files.maps[k] = LINEMAPS_ORDINARY_USED(line_table) - 1;
    }
    const location_t loc = locs[0];

    std::vector<diagnostics::sarif_buffered_sink *> sarif_sinks;
    for (size_t k = 0; k < (script.empty() ? 1u : 2u); k++) {
      auto sarif = std::make_unique<diagnostics::sarif_buffered_sink>(
          ctx, line_table, std::make_unique<diagnostics::sarif_serialization_format_json>(false),
          diagnostics::sarif_generation_options());
      sarif_sinks.push_back(sarif.get());
      if (k == 0) {
        diagnostics::init_sarif_sink(ctx, std::move(sarif));
      } else {
        sarif->refresh_printer();
        ctx.add_sink(sarif.release());
      }
    }
    // Its socket's other end is read while the script runs.
    int socket_ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, socket_ends) != 0)
      fail("no socket pair");
    socket_reader socket_results(socket_ends[1]);
    auto *socket_sink = new diagnostics::sarif_socket_sink(
        ctx, line_table, std::make_unique<diagnostics::sarif_serialization_format_json>(true),
        diagnostics::sarif_generation_options(), socket_ends[0]);
    socket_sink->refresh_printer();
    ctx.add_sink(socket_sink);
    std::vector<diagnostics::sarif_sink *> diagram_sinks(sarif_sinks.begin(), sarif_sinks.end());
    diagram_sinks.push_back(socket_sink);

    diagnostics::html_generation_options html_options;
    html_options.m_css = false;
    html_options.m_javascript = false;
    auto *html = new diagnostics::html_buffered_sink(ctx, line_table, html_options);
    html->refresh_printer();
    ctx.add_sink(html);

    rich_location richloc(line_table, loc);
    report(ctx, diagnostics::kind::warning, richloc, nullptr, "%s", message.c_str());
    for (size_t k = 1; k < 3; k++) {
      rich_location other(line_table, locs[k]);
      report(ctx, diagnostics::kind::warning, other, nullptr, "%s", message.c_str());
    }
    const graph_holder graph(graph_text);
    for (diagnostics::sarif_buffered_sink *sink : sarif_sinks)
      sink->report_global_graph(graph);

    const located_graph_holder located_graph({locs[0], locs[1], locs[2]});
    script_state state(ctx, files, message, graph, located_graph, *hooks, diagram_sinks);
    run_script(state, script);
    while (ctx.get_group_depth() > 0)
      ctx.end_group();

    std::string first_text;
    std::unique_ptr<diagnostics::sarif_log> log = sarif_sinks[0]->flush_to_object();
    const json_checker json = checked_log(*log, first_text);
    const std::vector<std::string> &strings = json.strings();
    if (!contains(strings, doubled_braces(replace_ill_formed(message))))
      fail("the message does not come back as written");
    if (!contains(strings, percent_encoded(file_name)))
      fail("the file name does not come back percent-encoded");
    const std::string graph_text_seen = replace_ill_formed(graph_text.c_str());
    if (!contains(strings, graph_text_seen))
      fail("the graph text does not come back as written");
    if (valid_utf8(content) && !contains(strings, content))
      fail("the source line does not come back whole in the snippet");
    for (size_t k = 1; k < sarif_sinks.size(); k++) {
      std::string text;
      std::unique_ptr<diagnostics::sarif_log> other = sarif_sinks[k]->flush_to_object();
      if (timeless(checked_log(*other, text).root()) != timeless(json.root()))
        fail("two SARIF outputs of one run wrote different logs");
    }

    text_printer html_pp;
    html->get_builder().get_document().write_as_xml(&html_pp, 0, true);
    if (!xml_well_formed(pp_formatted_text(&html_pp)))
      fail("the HTML report is not well-formed XML");
    ctx.finish();
    // finish leaves the emptied vector of sinks to its owner.
    ctx.m_sinks.free_storage();
    const json_node *runs = json.root().get("runs");
    const json_node *results =
        runs && !runs->elements.empty() ? runs->elements[0].get("results") : nullptr;
    if (checked_socket_results(socket_results.received()) !=
        (results ? results->elements.size() : 0))
      fail("the socket sink did not send one result for each result of the log");
  }
  line_table = saved;
  progname = "";
  return 0;
}
