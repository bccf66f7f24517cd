/*
 * Turns a digraph into a DOT syntax tree, from which Graphviz can draw it. The base converter
 * first records which nodes are endpoints of edges, then makes a statement for each node and its
 * nested children, then one for each edge. That record decides whether a node becomes a DOT node
 * or a cluster, and so which id it gets, which is why it must be filled before any id is made. As
 * each statement is built it goes to a hook, which does nothing in the base class. For
 * control-flow graphs the derived converter uses the hooks to add colours, block tables and edge
 * styles read from properties.
 */
#include "diagnostics/digraphs-to-dot.h"

#include "json.h"
#include "xml.h"

#include <cstring>
#include <string>

namespace diagnostics::digraphs {

namespace {

// A missing property counts as a mismatch, so strcmp never gets a null value.
bool property_is(const property_holder &holder, const string_key &key, const char *expected) {
  const char *value = holder.get_property(key);
  return value && std::strcmp(value, expected) == 0;
}

// One row holding one left-aligned cell with TEXT.
void add_row(xml::printer &xp, std::string text) {
  xp.push_tag("tr", true);
  xp.push_tag("td", true);
  xp.set_attr("align", "left");
  xp.add_text(std::move(text));
  xp.pop_tag("td");
  xp.pop_tag("tr");
}

// The table of a basic block: its number, then its statements or
// instructions, one per row.
std::unique_ptr<xml::element> make_basic_block_table(const digraph_node &node) {
  auto table = std::make_unique<xml::element>("table", false);
  table->set_attr("border", "0");
  table->set_attr("cellborder", "1");
  table->set_attr("cellspacing", "0");
  xml::printer xp(*table);
  int64_t index;
  if (node.get_property(cfg_properties::bb_index, index))
    add_row(xp, "<bb " + std::to_string(index) + ">:");
  // Phis come before the statements, and an array the node lacks adds no rows.
  for (const array_key *key : {&cfg_properties::bb_gimple_phis, &cfg_properties::bb_gimple_stmts,
                               &cfg_properties::bb_rtl_insns})
    if (const json::array *rows = node.get_property(*key))
      add_rows_for_string_array(*rows, xp);
  return table;
}

// Compares whole strings, length first, so "TRUE" does not match "TRUE_VALUE". Elements that are
// not strings are passed over, and a null FLAGS holds no flag.
bool has_flag(const json::array *flags, const char *name) {
  if (!flags)
    return false;
  const size_t length = std::strlen(name);
  for (size_t i = 0; i < flags->size(); i++) {
    const json::string *s = (*flags)[i]->dyn_cast_string();
    if (s && s->get_length() == length && std::memcmp(s->get_string(), name, length) == 0)
      return true;
  }
  return false;
}

// The first basic block of kind BB_KIND in id order, or null.
const digraph_node *find_block(const digraph &g, const char *bb_kind) {
  for (const auto &[id, node] : g.get_id_to_node_map())
    if (property_is(*node, cfg_properties::node_kind, "basic_block") &&
        property_is(*node, cfg_properties::bb_kind, bb_kind))
      return node;
  return nullptr;
}

} // namespace

void add_rows_for_string_array(const json::array &arr, xml::printer &xp) {
  for (size_t i = 0; i < arr.size(); i++)
    if (const json::string *s = arr[i]->dyn_cast_string())
      add_row(xp, s->get_string());
}

// Graphviz draws a subgraph as a box only if its name starts with "cluster", hence the prefix: a
// node "a" that no edge touches gets the id "cluster_a". The answer depends on the endpoints
// recorded by make_dot_graph, so it is meaningful only for nodes of the graph converted last.
dot::id digraph_to_dot_converter::get_dot_id_for_node(const digraph_node &node) const {
  if (node_in_edges_p(node))
    return dot::id(node.get_id());
  return dot::id(std::string("cluster_") + node.get_id());
}

dot::node_id digraph_to_dot_converter::make_dot_node_id(const digraph_node &node,
                                                        const char *compass) const {
  dot::compass_pt pt;
  if (compass && parse_compass_pt(compass, pt))
    return dot::node_id(get_dot_id_for_node(node), dot::port(pt));
  return dot::node_id(get_dot_id_for_node(node));
}

// Recurses through the children of clusters only; an endpoint returns early as a single DOT node,
// without a visit to its children.
std::unique_ptr<dot::stmt>
digraph_to_dot_converter::make_dot_stmt_for_node(const digraph_node &node) {
  if (node_in_edges_p(node)) {
    auto stmt = std::make_unique<dot::node_stmt>(get_dot_id_for_node(node));
    if (const char *label = node.get_label())
      stmt->set_label(label);
    on_node(node, *stmt);
    return stmt;
  }
  auto cluster = std::make_unique<dot::subgraph>(std::string("cluster_") + node.get_id());
  if (const char *label = node.get_label())
    cluster->add_assignment("label", label);
  // The hook runs before the children are added because DOT subgraphs inherit attributes set
  // earlier in their parent.
  on_cluster(node, *cluster);
  for (size_t i = 0; i < node.get_num_children(); i++)
    cluster->add_stmt(make_dot_stmt_for_node(node.get_child(i)));
  return cluster;
}

std::unique_ptr<dot::edge_stmt>
digraph_to_dot_converter::make_dot_edge_stmt(const digraph_edge &edge) {
  auto stmt = std::make_unique<dot::edge_stmt>(make_dot_node_id(edge.get_src_node(), nullptr),
                                               make_dot_node_id(edge.get_dst_node(), nullptr));
  if (const char *label = edge.get_label())
    stmt->set_label(label);
  on_edge(edge, *stmt);
  return stmt;
}

std::unique_ptr<dot::graph> digraph_to_dot_converter::make_dot_graph(const digraph &g) {
  auto result = std::make_unique<dot::graph>();
  if (const char *description = g.get_description())
    result->m_stmt_list.add_assignment("label", description);
  // The set holds node addresses, so entries from a graph converted earlier must not linger.
  m_edge_endpoints.clear();
  for (size_t i = 0; i < g.get_num_edges(); i++) {
    m_edge_endpoints.insert(&g.get_edge(i).get_src_node());
    m_edge_endpoints.insert(&g.get_edge(i).get_dst_node());
  }
  for (size_t i = 0; i < g.get_num_nodes(); i++)
    result->m_stmt_list.add_stmt(make_dot_stmt_for_node(g.get_node(i)));
  for (size_t i = 0; i < g.get_num_edges(); i++)
    result->m_stmt_list.add_stmt(make_dot_edge_stmt(g.get_edge(i)));
  return result;
}

// The base conversion has to run first, since the ids of the extra edge below come from the
// endpoint set it fills. A graph lacking either an entry or an exit block is returned without that
// edge.
std::unique_ptr<dot::graph> cfg_digraph_to_dot_converter::make_dot_graph(const digraph &g) {
  std::unique_ptr<dot::graph> result = digraph_to_dot_converter::make_dot_graph(g);
  const digraph_node *entry = find_block(g, "entry");
  if (!entry)
    return result;
  const digraph_node *exit = find_block(g, "exit");
  if (!exit)
    return result;
  // An invisible edge keeps the exit below the entry in the layout.
  auto edge =
      std::make_unique<dot::edge_stmt>(make_dot_node_id(*entry, "s"), make_dot_node_id(*exit, "n"));
  edge->m_attrs.add("style", "invis");
  edge->m_attrs.add("constraint", "true");
  result->m_stmt_list.add_stmt(std::move(edge));
  return result;
}

// The entry and exit blocks get a fixed label and return early; other basic blocks get an
// HTML-like table as their label. The shape "none" and zero margin leave that table as the block's
// only outline.
void cfg_digraph_to_dot_converter::on_node(const digraph_node &node, dot::node_stmt &stmt) {
  if (!property_is(node, cfg_properties::node_kind, "basic_block"))
    return;
  static const struct {
    const char *bb_kind, *label;
  } ends[] = {{"entry", "ENTRY"}, {"exit", "EXIT"}};
  for (const auto &end : ends)
    if (property_is(node, cfg_properties::bb_kind, end.bb_kind)) {
      stmt.m_attrs.add("shape", "Mdiamond");
      stmt.m_attrs.add("fillcolor", "white");
      stmt.set_label(end.label);
      return;
    }
  stmt.m_attrs.add("shape", "none");
  stmt.m_attrs.add("margin", "0");
  const char *fill = property_is(node, cfg_properties::bb_kind, "hot")    ? "lightpink"
                     : property_is(node, cfg_properties::bb_kind, "cold") ? "lightblue"
                                                                          : "lightgrey";
  stmt.m_attrs.add("fillcolor", fill);
  stmt.set_label(dot::id(*make_basic_block_table(node)));
}

void cfg_digraph_to_dot_converter::on_cluster(const digraph_node &node, dot::subgraph &cluster) {
  if (!property_is(node, cfg_properties::node_kind, "loop"))
    return;
  int64_t num;
  // The node's own label, if any, has already been assigned by make_dot_stmt_for_node; in DOT the
  // later of two assignments wins.
  if (node.get_property(cfg_properties::loop_num, num))
    cluster.add_assignment("label", "loop " + std::to_string(num));
  // Nested loops get darker in turn; depths below 1 do not occur in the
  // graphs clients make, and get no fill.
  static const char *const fills[] = {"grey88", "grey77", "grey66"};
  int64_t depth;
  // Depths 1, 2 and 3 pick grey88, grey77 and grey66, and depth 4 starts again at grey88. The
  // lower bound also guards the index: depth 0 would give -1 % 3, which is -1 in C++.
  if (node.get_property(cfg_properties::loop_depth, depth) && depth >= 1)
    cluster.add_assignment("fillcolor", fills[(depth - 1) % 3]);
  cluster.add_assignment("style", "filled");
  cluster.add_assignment("color", "darkgreen");
  cluster.add_assignment("labeljust", "l");
  cluster.add_assignment("penwidth", "2");
}

// Later tests override earlier ones, so their order matters. For example, FAKE with FALLTHRU stays
// dotted and green but has its weight raised from 0 to 100, while DFS_BACK hides FALLTHRU and
// keeps weight 10.
void cfg_digraph_to_dot_converter::on_edge(const digraph_edge &edge, dot::edge_stmt &stmt) {
  const json::array *flags = edge.get_property(cfg_properties::edge_flags);
  const char *style = "solid,bold";
  const char *color = "black";
  int weight = 10;
  const bool fake = has_flag(flags, "FAKE");
  const bool dfs_back = has_flag(flags, "DFS_BACK");
  if (fake) {
    style = "dotted";
    color = "green";
    weight = 0;
  }
  if (dfs_back) {
    style = "dotted,bold";
    color = "blue";
    weight = 10;
  } else if (has_flag(flags, "FALLTHRU"))
    weight = 100;
  else if (has_flag(flags, "TRUE_VALUE"))
    color = "forestgreen";
  else if (has_flag(flags, "FALSE_VALUE"))
    color = "darkorange";
  // Changes the colour alone, after all the other flags, so an abnormal back edge is red but still
  // dotted and bold.
  if (has_flag(flags, "ABNORMAL"))
    color = "red";
  stmt.m_attrs.add("style", style);
  stmt.m_attrs.add("color", color);
  stmt.m_attrs.add("weight", std::to_string(weight));
  // Without a constraint the edge does not affect the ranking of nodes, so back edges and fake
  // edges do not pull blocks out of their top-down order.
  stmt.m_attrs.add("constraint", fake || dfs_back ? "false" : "true");
  int64_t probability;
  if (edge.get_property(cfg_properties::edge_probability_pc, probability))
    stmt.set_label("[" + std::to_string(probability) + "%]");
}

// A graph with no kind gets the plain converter.
std::unique_ptr<digraph_to_dot_converter> make_digraph_to_dot_converter(const digraph &g) {
  const char *kind = g.get_graph_kind();
  if (kind && std::strcmp(kind, "cfg") == 0)
    return std::make_unique<cfg_digraph_to_dot_converter>();
  return std::make_unique<digraph_to_dot_converter>();
}

// Each call makes its own converter, which lives until the conversion returns, so no endpoint set
// is shared between graphs.
std::unique_ptr<dot::graph> digraph::to_dot_graph() const {
  return make_digraph_to_dot_converter(*this)->make_dot_graph(*this);
}

} // namespace diagnostics::digraphs
