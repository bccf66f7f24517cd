// Directed graphs as SARIF graph, node and edge objects, and the graphs
// that a run gathers.
#include "diagnostics/digraphs.h"
#include "diagnostics/distinct-names.h"
#include "diagnostics/metadata.h"
#include "diagnostics/sarif-builder.h"
#include "lazily-created.h"
#include "libpreproc/include/rich-location.h"

namespace diagnostics {

// The ids of a graph's nodes and edges as the log writes them. A reader
// finds nodes by id, and JSON writes every byte that is not UTF-8 as
// U+FFFD, so such an id could meet another one, as could two nodes
// created under one id: all but the node registered under an id that is
// written as it stands get a name of their own (distinct_names).
class sarif_graph_ids {
public:
  explicit sarif_graph_ids(const digraphs::digraph &g)
      : m_nodes(
            [&g](const std::string &id) -> const void * { return g.get_node_by_id(id.c_str()); }),
        m_edges(
            [&g](const std::string &id) -> const void * { return g.get_edge_by_id(id.c_str()); }) {}

  const std::string &node_id(const digraphs::digraph_node &n) {
    return name(m_nodes, &n, n.get_id());
  }
  const std::string &edge_id(const digraphs::digraph_edge &e) {
    return name(m_edges, &e, e.get_id());
  }

private:
  static const std::string &name(distinct_names &names, const void *object, const char *id) {
    const std::string text = id;
    const std::string written = json::written_form(text.data(), text.size());
    return names.get(object, text, written == text, written);
  }

  distinct_names m_nodes;
  distinct_names m_edges;
};

std::unique_ptr<sarif_graph> make_sarif_graph_object(const digraphs::digraph &g,
                                                     sarif_builder *builder,
                                                     sarif_location_manager *mgr) {
  auto result = std::make_unique<sarif_graph>();
  if (builder)
    if (const char *description = g.get_description())
      result->set("description", builder->make_message_for_text(description));
  result->set_properties_from_bag(g.get_property_bag());
  sarif_graph_ids ids(g);
  auto nodes = std::make_unique<json::array>();
  for (size_t i = 0; i < g.get_num_nodes(); i++)
    nodes->append(make_sarif_node_object(g.get_node(i), builder, mgr, &ids).release());
  result->set("nodes", std::move(nodes));
  auto edges = std::make_unique<json::array>();
  for (size_t i = 0; i < g.get_num_edges(); i++)
    edges->append(make_sarif_edge_object(g.get_edge(i), builder, &ids).release());
  result->set("edges", std::move(edges));
  return result;
}

std::unique_ptr<sarif_node> make_sarif_node_object(const digraphs::digraph_node &n,
                                                   sarif_builder *builder,
                                                   sarif_location_manager *mgr,
                                                   sarif_graph_ids *ids) {
  auto result = std::make_unique<sarif_node>();
  result->set_string("id", ids ? ids->node_id(n).c_str() : n.get_id());
  result->set_properties_from_bag(n.get_property_bag());
  if (builder) {
    if (const char *label = n.get_label())
      result->set("label", builder->make_message_for_text(label));
    if (n.m_physical_loc || n.m_logical_loc) {
      rich_location richloc(builder->get_line_maps(), n.m_physical_loc);
      result->set("location",
                  builder->make_location_for_rich_location(mgr, richloc, n.m_logical_loc,
                                                           sarif_artifact_role::scanned_file));
    }
  }
  if (n.get_num_children() > 0) {
    auto children = std::make_unique<json::array>();
    for (size_t i = 0; i < n.get_num_children(); i++)
      children->append(make_sarif_node_object(n.get_child(i), builder, mgr, ids).release());
    result->set("children", std::move(children));
  }
  return result;
}

std::unique_ptr<sarif_edge> make_sarif_edge_object(const digraphs::digraph_edge &e,
                                                   sarif_builder *builder, sarif_graph_ids *ids) {
  auto result = std::make_unique<sarif_edge>();
  result->set_string("id", ids ? ids->edge_id(e).c_str() : e.get_id());
  result->set_properties_from_bag(e.get_property_bag());
  if (builder)
    if (const char *label = e.get_label())
      result->set("label", builder->make_message_for_text(label));
  result->set_string("sourceNodeId",
                     ids ? ids->node_id(e.get_src_node()).c_str() : e.get_src_node().get_id());
  result->set_string("targetNodeId",
                     ids ? ids->node_id(e.get_dst_node()).c_str() : e.get_dst_node().get_id());
  return result;
}

void set_graph_property(json::object &obj, const char *name, sarif_builder &builder,
                        sarif_location_manager *mgr, const digraphs::digraph &g) {
  obj.set(name, make_sarif_graph_object(g, &builder, mgr));
}

// A graph reported twice is written once: the run's graphs, like a
// result's, are to be unique.
void sarif_builder::report_global_graph(const lazily_created<digraphs::digraph> &lazy) {
  m_run_graphs->insert_unique(make_sarif_graph_object(lazy.get_or_create(), this, nullptr));
}

void sarif_builder::report_graph_for_logical_location(const lazily_created<digraphs::digraph> &lazy,
                                                      logical_location key) {
  auto graph = make_sarif_graph_object(lazy.get_or_create(), this, nullptr);
  graph->get_or_create_properties().set("logicalLocation",
                                        make_minimal_sarif_logical_location(key));
  m_run_graphs->insert_unique(std::move(graph));
}

// The graphs of the diagnostic's metadata, or null when it has none.
std::unique_ptr<json::array> sarif_builder::make_result_graphs(const diagnostic_record &diagnostic,
                                                               sarif_result &result) {
  const diagnostic_rule_info *meta = diagnostic.m_metadata;
  const digraphs::lazy_digraphs *lazy = meta ? meta->get_lazy_digraphs() : nullptr;
  if (!lazy)
    return nullptr;
  const auto &graphs = lazy->get_or_create();
  if (graphs.is_empty())
    return nullptr;
  auto arr = std::make_unique<sarif_array_of_unique>();
  for (const digraphs::digraph *g : graphs) {
    const size_t mark = result.worklist_mark();
    const size_t before = arr->length();
    arr->insert_unique(make_sarif_graph_object(*g, this, &result));
    // A copy of a graph already written is deleted, and with it the
    // locations its nodes queued work for.
    if (arr->length() == before)
      result.withdraw_work_since(mark);
  }
  return arr;
}

} // namespace diagnostics
