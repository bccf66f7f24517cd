// The graph model: ownership, id registration, typed properties and copies.
#include "diagnostics/digraphs.h"

#include "diagnostics/sarif-builder.h"
#include "wox-assert.h"

namespace diagnostics::digraphs {

// Constant-initialised, so that no other static constructor can see them
// unmade.
namespace digraph_properties {
constinit const string_key graph_kind("wox/digraphs/graph/kind");
} // namespace digraph_properties

namespace cfg_properties {
// Literal concatenation puts "wox/cfg/" before each text at compile time, so pass_name reads
// "wox/cfg/graph/pass_name". The result is still one literal, which the key can borrow for the
// whole run.
#define WOX_CFG_KEY(TYPE, NAME, TEXT) constinit const TYPE NAME("wox/cfg/" TEXT);
WOX_CFG_KEY(string_key, pass_name, "graph/pass_name")
WOX_CFG_KEY(integer_key, pass_number, "graph/pass_number")
WOX_CFG_KEY(string_key, node_kind, "node/kind")
WOX_CFG_KEY(integer_key, loop_num, "loop/num")
WOX_CFG_KEY(integer_key, loop_depth, "loop/depth")
WOX_CFG_KEY(string_key, bb_kind, "basic_block/kind")
WOX_CFG_KEY(integer_key, bb_index, "basic_block/index")
WOX_CFG_KEY(string_key, bb_count, "basic_block/count")
WOX_CFG_KEY(array_key, bb_gimple_phis, "basic_block/gimple/phis")
WOX_CFG_KEY(array_key, bb_gimple_stmts, "basic_block/gimple/stmts")
WOX_CFG_KEY(array_key, bb_rtl_insns, "basic_block/rtl/insns")
WOX_CFG_KEY(array_key, edge_flags, "edge/flags")
WOX_CFG_KEY(integer_key, edge_probability_pc, "edge/probability_pc")
#undef WOX_CFG_KEY
} // namespace cfg_properties

property_holder::property_holder() = default;
property_holder::~property_holder() = default;

// Every typed getter comes through here. Reading never creates a bag, so a holder without one
// answers null for each key. The value found still belongs to the bag.
json::value *property_holder::lookup(const char *key) const {
  return m_property_bag ? m_property_bag->get(key) : nullptr;
}

const char *property_holder::get_property(const string_key &key) const {
  json::value *v = lookup(key.get_text());
  json::string *s = v ? v->dyn_cast_string() : nullptr;
  return s ? s->get_string() : nullptr;
}

// OUT is written only on success, so a caller can preset a default and ignore the result.
bool property_holder::get_property(const integer_key &key, int64_t &out) const {
  json::value *v = lookup(key.get_text());
  json::integer_number *n = v ? v->dyn_cast_integer() : nullptr;
  if (!n)
    return false;
  out = n->get();
  return true;
}

// The JSON model has separate kinds for true and false, so the answer comes from the kind itself,
// not from a stored flag.
maybe_bool property_holder::get_property(const bool_key &key) const {
  json::value *v = lookup(key.get_text());
  if (!v)
    return maybe_bool::unknown;
  switch (v->get_kind()) {
  case json::JSON_TRUE:
    return maybe_bool::yes;
  case json::JSON_FALSE:
    return maybe_bool::no;
  default:
    return maybe_bool::unknown;
  }
}

json::array *property_holder::get_property(const array_key &key) const {
  json::value *v = lookup(key.get_text());
  return v ? v->dyn_cast_array() : nullptr;
}

json::value *property_holder::get_property(const value_key &key) const {
  return lookup(key.get_text());
}

void property_holder::set_property(const string_key &key, const char *text) {
  ensure_property_bag().set_string(key.get_text(), text);
}

void property_holder::set_property(const integer_key &key, int64_t v) {
  ensure_property_bag().set_integer(key.get_text(), v);
}

void property_holder::set_property(const bool_key &key, bool v) {
  ensure_property_bag().set_bool(key.get_text(), v);
}

void property_holder::set_property(const value_key &key, std::unique_ptr<json::value> v) {
  ensure_property_bag().set(key.get_text(), std::move(v));
}

// Makes the bag on first use. All setters go through here, so a holder that was never written to
// keeps a null bag.
sarif_properties_object &property_holder::ensure_property_bag() {
  if (!m_property_bag)
    m_property_bag = std::make_unique<sarif_properties_object>();
  return *m_property_bag;
}

// Null until something has called ensure_property_bag(), so callers must check it.
const json::object *property_holder::get_property_bag() const {
  return m_property_bag.get();
}

// Adds to the bag that is already here instead of replacing it. Each value is cloned because both
// bags own what they hold.
void property_holder::copy_property_bag_from(const property_holder &other) {
  if (!other.m_property_bag)
    return;
  sarif_properties_object &bag = ensure_property_bag();
  const json::object &from = *other.m_property_bag;
  for (size_t i = 0; i < from.get_num_keys(); i++) {
    const char *key = from.get_key(i);
    bag.set(key, from.get(key)->clone());
  }
}

digraph::digraph() = default;

// Edges refer to nodes, so they go first.
digraph::~digraph() {
  m_edges.clear();
  m_nodes.clear();
}

// Takes ownership only. The id was registered by the node's constructor, in the graph passed
// there, so NODE must have been made for this graph. Nested nodes go to add_child() of their
// parent instead.
void digraph::add_node(std::unique_ptr<digraph_node> node) {
  wox_assert(node);
  m_nodes.push_back(std::move(node));
}

void digraph::add_edge(std::unique_ptr<digraph_edge> edge) {
  wox_assert(edge);
  m_edges.push_back(std::move(edge));
}

// A null ID asks for a generated one, and a null LABEL leaves the edge without a label.
void digraph::add_edge(const char *id, digraph_node &src, digraph_node &dst, const char *label) {
  auto edge = std::make_unique<digraph_edge>(*this, id, src, dst);
  if (label)
    edge->set_label(label);
  add_edge(std::move(edge));
}

// A given id comes back unchanged, even if another edge has it. For null, the counter skips ids in
// use: if "edge0" was given by hand and the counter is 0, the result is "edge1" and the counter
// ends at 2. Registration is left to the edge's constructor.
std::string digraph::make_edge_id(const char *id) {
  if (id)
    return id;
  for (;;) {
    std::string candidate = "edge" + std::to_string(m_next_edge_id_index++);
    if (!m_id_to_edge_map.contains(candidate))
      return candidate;
  }
}

// The lookup builds a std::string from ID, so ID must not be null.
digraph_node *digraph::get_node_by_id(const char *id) const {
  auto found = m_id_to_node_map.find(id);
  return found == m_id_to_node_map.end() ? nullptr : found->second;
}

digraph_edge *digraph::get_edge_by_id(const char *id) const {
  auto found = m_id_to_edge_map.find(id);
  return found == m_id_to_edge_map.end() ? nullptr : found->second;
}

std::unique_ptr<json::object> digraph::to_sarif_graph_json() const {
  return make_sarif_graph_object(*this, nullptr, nullptr);
}

void digraph::dump() const {
  to_sarif_graph_json()->dump_to_stderr();
}

std::unique_ptr<digraph> digraph::clone() const {
  auto result = std::make_unique<digraph>();
  result->copy_property_bag_from(*this);
  // Filled by the node clones with old-to-new pairs and read by the edge clones, so all nodes,
  // nested ones included, must be copied before the first edge.
  node_map map;
  for (const auto &node : m_nodes)
    result->add_node(node->clone(*result, map));
  for (const auto &edge : m_edges)
    result->add_edge(edge->clone(*result, map));
  return result;
}

// Registers a raw pointer that nothing here removes again, so the node should live as long as the
// graph's lookups are used. With a duplicate id, try_emplace keeps the earlier node in the map.
digraph_node::digraph_node(digraph &graph, const char *id) : m_id(id) {
  graph.m_id_to_node_map.try_emplace(m_id, this);
}

// The child is found by id through the graph, but get_num_nodes() doesn't count it, since only
// this node holds it.
void digraph_node::add_child(std::unique_ptr<digraph_node> child) {
  wox_assert(child);
  m_children.push_back(std::move(child));
}

std::unique_ptr<json::object> digraph_node::to_sarif_node_json() const {
  return make_sarif_node_object(*this, nullptr, nullptr);
}

void digraph_node::dump() const {
  to_sarif_node_json()->dump_to_stderr();
}

// Copies the subtree depth first. The constructor registers each copy in NEW_GRAPH, and MAP gains
// an entry per node, so that edges can end at nested nodes too.
std::unique_ptr<digraph_node> digraph_node::clone(digraph &new_graph, node_map &map) const {
  auto result = std::make_unique<digraph_node>(new_graph, m_id.c_str());
  map.try_emplace(this, result.get());
  result->m_logical_loc = m_logical_loc;
  result->copy_property_bag_from(*this);
  for (const auto &child : m_children)
    result->add_child(child->clone(new_graph, map));
  return result;
}

// SRC and DST are kept as references, so both nodes must outlive the edge. Here too, the first
// edge registered under an id keeps it.
digraph_edge::digraph_edge(digraph &graph, const char *id, digraph_node &src, digraph_node &dst)
    : m_id(graph.make_edge_id(id)), m_src(src), m_dst(dst) {
  graph.m_id_to_edge_map.try_emplace(m_id, this);
}

std::unique_ptr<json::object> digraph_edge::to_sarif_edge_json() const {
  return make_sarif_edge_object(*this, nullptr);
}

void digraph_edge::dump() const {
  to_sarif_edge_json()->dump_to_stderr();
}

// Both ends must have been cloned into MAP already; an end outside the copied graph fails the
// assertion. Passing the old id, which is not null, makes make_edge_id() return it as it is, so
// the copy keeps its id and the new graph's counter doesn't move.
std::unique_ptr<digraph_edge> digraph_edge::clone(digraph &new_graph, const node_map &map) const {
  auto src = map.find(&m_src);
  wox_assert(src != map.end());
  auto dst = map.find(&m_dst);
  wox_assert(dst != map.end());
  auto result = std::make_unique<digraph_edge>(new_graph, m_id.c_str(), *src->second, *dst->second);
  result->copy_property_bag_from(*this);
  return result;
}

} // namespace diagnostics::digraphs
