// wox-probe graph-json: a graph model's own JSON form.
// Words and output: docs/probe.md, section "Graphs".
#include "probe-graph-script.h"
#include "probe.h"

#include "json.h"
#include "portability/alloc-or-die.h"
#include "pretty-print.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

using namespace diagnostics::digraphs;

// An empty string counts as no text; otherwise the result owns a copy and does not depend on the
// entry.
maybe_owned_text text_or_none(const std::string &s) {
  return s.empty() ? maybe_owned_text() : maybe_owned_text::owned(strdup_or_die(s.c_str()));
}

// The location has to be a pointer that find gave out, and not null, as it is dereferenced
// unchecked.
const probe_logical_locations::entry &as_entry(diagnostics::logical_location loc) {
  return *static_cast<const probe_logical_locations::entry *>(loc);
}

// KEY=VALUE words after the positional ones; false for an unknown key.
bool named_words(const std::vector<std::string> &words, size_t first,
                 std::initializer_list<const char *> keys, std::map<std::string, std::string> *out,
                 size_t *n_positional) {
  // The positional words end at the first one containing an equals sign, so a positional word
  // cannot contain one itself.
  size_t i = first;
  while (i < words.size() && words[i].find('=') == std::string::npos)
    i++;
  *n_positional = i - first;
  for (; i < words.size(); i++) {
    // Splits at the first equals sign, so a value may contain more: "label=a=b" gives the value
    // "a=b".
    size_t eq = words[i].find('=');
    if (eq == std::string::npos)
      return false;
    std::string key = words[i].substr(0, eq);
    bool known = false;
    for (const char *k : keys)
      known = known || key == k;
    // A key given twice is refused like an unknown one.
    if (!known || out->contains(key))
      return false;
    (*out)[key] = words[i].substr(eq + 1);
  }
  return true;
}

// Accepts a whole decimal number and nothing after it. A number beyond the range of long long
// comes out as the nearest limit, so callers that need a range check it themselves.
bool integer_text(const std::string &text, long long *out) {
  if (text.empty())
    return false;
  char *end;
  *out = std::strtoll(text.c_str(), &end, 10);
  return *end == '\0';
}

} // namespace

// Returns the stored entry itself, not a copy. Parents and graph nodes keep this pointer, so
// entries must stay in place in m_entries.
const probe_logical_locations::entry *probe_logical_locations::find(const std::string &key) const {
  auto found = m_entries.find(key);
  return found == m_entries.end() ? nullptr : &found->second;
}

bool probe_logical_locations::define(const std::vector<std::string> &words) {
  std::map<std::string, std::string> named;
  size_t n;
  // The count runs from words[1]: key, kind and name are required, full and decorated name
  // optional. A key can be defined just once.
  if (!named_words(words, 1, {"parent"}, &named, &n) || n < 3 || n > 5 ||
      m_entries.contains(words[1]))
    return false;
  long long kind;
  if (!integer_text(words[2], &kind) || kind < 0 || kind > 19)
    return false;
  entry e;
  e.kind = int(kind);
  e.name = words[3];
  e.full_name = n > 3 ? words[4] : "";
  e.decorated_name = n > 4 ? words[5] : "";
  // The parent has to be defined on an earlier line, so a chain of parents cannot form a loop.
  if (named.contains("parent") && !(e.parent = find(named["parent"])))
    return false;
  // Stored last, so a refused line leaves no entry behind.
  m_entries.emplace(words[1], std::move(e));
  return true;
}

maybe_owned_text probe_logical_locations::get_short_name(diagnostics::logical_location loc) const {
  return text_or_none(as_entry(loc).name);
}
maybe_owned_text probe_logical_locations::get_full_name(diagnostics::logical_location loc) const {
  return text_or_none(as_entry(loc).full_name);
}
maybe_owned_text
probe_logical_locations::get_decorated_name(diagnostics::logical_location loc) const {
  return text_or_none(as_entry(loc).decorated_name);
}
diagnostics::logical_location_kind
probe_logical_locations::get_location_kind(diagnostics::logical_location loc) const {
  return diagnostics::logical_location_kind(as_entry(loc).kind);
}
maybe_owned_text
probe_logical_locations::get_path_display_name(diagnostics::logical_location loc) const {
  // The full name is preferred, with the short one in its place when it is empty.
  return text_or_none(as_entry(loc).full_name.empty() ? as_entry(loc).name
                                                      : as_entry(loc).full_name);
}
diagnostics::logical_location
probe_logical_locations::get_parent_location(diagnostics::logical_location loc) const {
  return as_entry(loc).parent;
}

namespace {

// The node or edge a prop line names, or the graph itself for "-".
property_holder *find_target(digraph &g, const std::string &target) {
  if (target == "-")
    return &g;
  // Searching backwards from position 0 can match just at the start, which makes this a prefix
  // test; 5 is the length of the prefix.
  if (target.rfind("node:", 0) == 0)
    return g.get_node_by_id(target.c_str() + 5);
  if (target.rfind("edge:", 0) == 0)
    return g.get_edge_by_id(target.c_str() + 5);
  return nullptr;
}

bool set_prop(property_holder &holder, const std::string &key, const std::string &type,
              const std::string &value) {
  const value_key k(key.c_str());
  if (type == "str") {
    holder.set_property(k, std::make_unique<json::string>(value.c_str()));
  } else if (type == "int") {
    long long n;
    if (!integer_text(value, &n))
      return false;
    holder.set_property(k, std::make_unique<json::integer_number>(n));
  } else if (type == "float") {
    char *end;
    double d = std::strtod(value.c_str(), &end);
    if (value.empty() || *end)
      return false;
    holder.set_property(k, std::make_unique<json::float_number>(d));
  } else if (type == "bool") {
    if (value != "true" && value != "false")
      return false;
    holder.set_property(
        k, std::make_unique<json::literal>(value == "true" ? json::JSON_TRUE : json::JSON_FALSE));
  } else if (type == "strs") {
    auto arr = std::make_unique<json::array>();
    // An empty value gives an empty array. Otherwise empty pieces count, so "a," gives "a" and an
    // empty string.
    for (size_t start = 0; !value.empty() && start <= value.size();) {
      size_t comma = value.find(',', start);
      if (comma == std::string::npos)
        comma = value.size();
      arr->append_string(value.substr(start, comma - start).c_str());
      start = comma + 1;
    }
    holder.set_property(k, std::move(arr));
  } else {
    return false;
  }
  return true;
}

} // namespace

// Applies one stored line to g. On failure g may be partly changed, so build throws it away.
bool probe_graph_script::replay(const std::vector<std::string> &words, digraph &g) const {
  const std::string &cmd = words[0];
  std::map<std::string, std::string> named;
  size_t n;
  if (cmd == "graph") {
    if (words.size() > 3)
      return false;
    if (words.size() == 3)
      g.set_description(words[2].c_str());
    // The graph already exists by now, so a line without a description has nothing to do.
    return true;
  }
  if (cmd == "node") {
    if (!named_words(words, 2, {"parent", "label", "loc", "logical"}, &named, &n) || n != 1)
      return false;
    // The node belongs to this function until it is added, so a failure further down simply drops
    // it.
    auto node = std::make_unique<digraph_node>(g, words[2].c_str());
    if (named.contains("label"))
      node->set_label(named["label"].c_str());
    // A "loc" word needs the parser given to the graph script; without one the line is refused.
    if (named.contains("loc") &&
        (!m_parse_loc || !m_parse_loc(named["loc"], &node->m_physical_loc)))
      return false;
    if (named.contains("logical") && !(node->m_logical_loc = m_logical.find(named["logical"])))
      return false;
    if (!named.contains("parent")) {
      g.add_node(std::move(node));
      return true;
    }
    // The parent has to come from an earlier line, because lines are replayed in script order.
    digraph_node *parent = g.get_node_by_id(named["parent"].c_str());
    if (!parent)
      return false;
    parent->add_child(std::move(node));
    return true;
  }
  if (cmd == "edge") {
    if (!named_words(words, 2, {"id", "label"}, &named, &n) || n != 2)
      return false;
    digraph_node *src = g.get_node_by_id(words[2].c_str());
    digraph_node *dst = g.get_node_by_id(words[3].c_str());
    if (!src || !dst)
      return false;
    g.add_edge(named.contains("id") ? named["id"].c_str() : nullptr, *src, *dst,
               named.contains("label") ? named["label"].c_str() : nullptr);
    return true;
  }
  if (cmd == "prop") {
    // The words are prop, graph, target, key, type and value.
    if (words.size() != 6)
      return false;
    property_holder *target = find_target(g, words[2]);
    return target && set_prop(*target, words[3], words[4], words[5]);
  }
  return false;
}

// Keeps a script line for later replay. True with handled false means the command is not one of
// these, and the caller decides what to do; false means a bad line.
bool probe_graph_script::line(const std::vector<std::string> &words, bool *handled) {
  *handled = false;
  if (words.empty())
    return true;
  const std::string &cmd = words[0];
  if (cmd == "logical") {
    *handled = true;
    return m_logical.define(words);
  }
  if (cmd != "graph" && cmd != "node" && cmd != "edge" && cmd != "prop")
    return true;
  *handled = true;
  if (words.size() < 2)
    return false;
  if (cmd == "graph") {
    // The word count is checked here because this line is stored without a trial build.
    if (m_graphs.contains(words[1]) || words.size() > 3)
      return false;
    m_graphs[words[1]].push_back(words);
    return true;
  }
  auto found = m_graphs.find(words[1]);
  if (found == m_graphs.end())
    return false;
  // A line is kept only when the graph still builds with it.
  found->second.push_back(words);
  // Replays the graph from its first line each time, so the work grows with the square of the line
  // count, but a refused line leaves no trace.
  if (!build(words[1])) {
    found->second.pop_back();
    return false;
  }
  return true;
}

// Makes a new graph on each call, owned by the caller. Null means an unknown name or a line that
// fails. Nodes can point into this object's logical locations, so it has to outlive the graph.
std::unique_ptr<digraph> probe_graph_script::build(const std::string &name) const {
  auto found = m_graphs.find(name);
  if (found == m_graphs.end())
    return nullptr;
  auto g = std::make_unique<digraph>();
  for (const auto &words : found->second)
    if (!replay(words, *g))
      return nullptr;
  return g;
}

PROBE_NAMED_COMMAND(graph_json, "graph-json", "SCRIPT G") {
  if (args.size() != 2)
    return probe::usage_error("graph-json");
  std::ifstream script(args[0]);
  if (!script) {
    std::perror(args[0]);
    return 2;
  }
  // No files are mapped here: only the reserved locations 0 and 1.
  probe_graph_script graphs([](const std::string &word, location_t *out) {
    if (word != "0" && word != "1")
      return false;
    *out = location_t(word[0] - '0');
    return true;
  });
  for (std::string line; std::getline(script, line);) {
    std::vector<std::string> words;
    bool handled = false;
    // A blank line passes; a command that nobody handled is as bad as a refused one.
    if (!split_script_words(line, &words) || !graphs.line(words, &handled) ||
        (!words.empty() && !handled)) {
      std::fprintf(stderr, "wox-probe: graph-json: bad script line '%s'\n", line.c_str());
      return 2;
    }
  }
  std::unique_ptr<digraph> g = graphs.build(args[1]);
  if (!g) {
    std::fprintf(stderr, "wox-probe: graph-json: no graph '%s'\n", args[1]);
    return 2;
  }
  text_printer pp;
  g->to_sarif_graph_json()->print(&pp, true);
  std::printf("%s\n", pp_formatted_text(&pp));
  return 0;
}
