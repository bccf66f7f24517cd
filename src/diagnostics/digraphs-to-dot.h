// Conversion of directed graphs into DOT syntax trees: a plain converter
// that maps nodes to DOT nodes or clusters and edges to DOT edges, and one
// that styles control-flow graphs from their "wox/cfg/..." properties.
#pragma once

#include "diagnostics/digraphs.h"
#include "graphviz.h"

#include <memory>
#include <unordered_set>

namespace json {
class array;
}
namespace xml {
class printer;
}

namespace diagnostics::digraphs {

class digraph_to_dot_converter {
public:
  virtual ~digraph_to_dot_converter() {}

  virtual std::unique_ptr<dot::graph> make_dot_graph(const digraph &g);

  // Called on each cluster, node and edge statement as it is made, before
  // the statements of a cluster's children are added.
  virtual void on_cluster(const digraph_node &, dot::subgraph &) {}
  virtual void on_node(const digraph_node &, dot::node_stmt &) {}
  virtual void on_edge(const digraph_edge &, dot::edge_stmt &) {}

  bool node_in_edges_p(const digraph_node &node) const { return m_edge_endpoints.contains(&node); }
  // Nodes that are edge endpoints are DOT nodes; the others are clusters.
  dot::id get_dot_id_for_node(const digraph_node &node) const;
  // COMPASS is ignored unless it names a compass point.
  dot::node_id make_dot_node_id(const digraph_node &node, const char *compass) const;
  std::unique_ptr<dot::stmt> make_dot_stmt_for_node(const digraph_node &node);
  std::unique_ptr<dot::edge_stmt> make_dot_edge_stmt(const digraph_edge &edge);

private:
  std::unordered_set<const digraph_node *> m_edge_endpoints;
};

class cfg_digraph_to_dot_converter : public digraph_to_dot_converter {
public:
  std::unique_ptr<dot::graph> make_dot_graph(const digraph &g) override;
  void on_cluster(const digraph_node &node, dot::subgraph &cluster) override;
  void on_node(const digraph_node &node, dot::node_stmt &stmt) override;
  void on_edge(const digraph_edge &edge, dot::edge_stmt &stmt) override;
};

// The control-flow converter for graphs of kind "cfg", else the plain one.
std::unique_ptr<digraph_to_dot_converter> make_digraph_to_dot_converter(const digraph &g);

// One left-aligned row per string of ARR, in order; other elements are
// skipped.
void add_rows_for_string_array(const json::array &arr, xml::printer &xp);

} // namespace diagnostics::digraphs
