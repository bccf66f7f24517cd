// State graphs: digraphs whose nodes describe the program state at an event
// of an execution path (memory regions, frames, variables, buffers and
// their values) and whose edges are pointers. Their nodes carry meaning
// through the keys below; a state graph is drawn as DOT with each memory
// object as an HTML-like table and each pointer as an edge between cells.
#pragma once

#include "diagnostics/digraphs.h"
#include "diagnostics/distinct-names.h"
#include "graphviz.h"

#include <map>
#include <memory>
#include <set>
#include <string>

namespace xml {
class printer;
}

namespace diagnostics::state_graphs {

namespace state_node_properties {

enum class kind_t {
  globals,
  code,
  function,
  stack,
  stack_frame,
  heap,
  thread_local_,
  dynalloc_buffer,
  variable,
  field,
  padding,
  element,
  other
};

enum class dynalloc_state_t { unknown, nonnull, unchecked, freed };

extern const digraphs::property_key<kind_t> kind_prop;
extern const digraphs::string_key function;
extern const digraphs::string_key dynamic_extents;
extern const digraphs::string_key name;
extern const digraphs::string_key type;
extern const digraphs::value_key value;
extern const digraphs::string_key value_str;
extern const digraphs::string_key index;
extern const digraphs::string_key bits;
extern const digraphs::string_key num_bits;
extern const digraphs::string_key deallocator;
extern const digraphs::string_key expected_deallocators;
extern const digraphs::property_key<dynalloc_state_t> dynalloc_state_prop;

} // namespace state_node_properties

const char *state_node_kind_to_string(state_node_properties::kind_t kind);
bool state_node_kind_from_string(const char *text, state_node_properties::kind_t &out);
constexpr state_node_properties::kind_t state_node_kind_unknown_value() {
  return state_node_properties::kind_t::other;
}
const char *dynalloc_state_to_string(state_node_properties::dynalloc_state_t state);
bool dynalloc_state_from_string(const char *text, state_node_properties::dynalloc_state_t &out);
constexpr state_node_properties::dynalloc_state_t dynalloc_state_unknown_value() {
  return state_node_properties::dynalloc_state_t::unknown;
}

// The DOT graph of a state graph, built in one pass by its constructor.
class state_dot_graph : public dot::graph {
public:
  state_dot_graph(const digraphs::digraph &state_graph,
                  const logical_location_manager &logical_loc_mgr);

  static int get_tree_depth(const digraphs::digraph_node &node);

private:
  void add_node(dot::stmt_list &stmts, const digraphs::digraph_node &node);
  void on_node_in_table(const dot::id &table_id, xml::printer &xp,
                        const digraphs::digraph_node &node, int depth, int num_columns);
  void add_title_tr(const dot::id &table_id, xml::printer &xp, int num_columns,
                    const digraphs::digraph_node &node, const std::string &title,
                    bool frame_or_buffer, state_node_properties::dynalloc_state_t state);
  void add_value_row(const dot::id &table_id, xml::printer &xp, const digraphs::digraph_node &node,
                     int depth, state_node_properties::kind_t kind, bool *visit_children);
  void maybe_add_src_port(const dot::id &table_id, xml::printer &xp,
                          const digraphs::digraph_node &node);
  void maybe_add_dst_port(const dot::id &table_id, xml::printer &xp,
                          const digraphs::digraph_node &node);
  const std::string &get_port_name(const digraphs::digraph_node &node);

  const digraphs::digraph &m_state_graph;
  const logical_location_manager &m_logical_loc_mgr;
  std::set<const digraphs::digraph_node *> m_src_nodes;
  std::set<const digraphs::digraph_node *> m_dst_nodes;
  // Where edges leave from (a value cell's east side) and arrive at.
  std::map<const digraphs::digraph_node *, dot::node_id> m_src_node_to_port_id;
  std::map<const digraphs::digraph_node *, dot::node_id> m_dst_node_to_port_id;
  // Port names (get_port_name).
  distinct_names m_port_names{[this](const std::string &id) -> const void * {
    return m_state_graph.get_node_by_id(id.c_str());
  }};
};

std::unique_ptr<dot::graph> make_state_dot_graph(const digraphs::digraph &state_graph,
                                                 const logical_location_manager &logical_loc_mgr);

} // namespace diagnostics::state_graphs

namespace diagnostics::digraphs {

template <> struct enum_traits<state_graphs::state_node_properties::kind_t> {
  using E = state_graphs::state_node_properties::kind_t;
  static const char *to_string(E v) { return state_graphs::state_node_kind_to_string(v); }
  static bool from_string(const char *text, E &out) {
    return state_graphs::state_node_kind_from_string(text, out);
  }
  static E unknown_value() { return state_graphs::state_node_kind_unknown_value(); }
};

template <> struct enum_traits<state_graphs::state_node_properties::dynalloc_state_t> {
  using E = state_graphs::state_node_properties::dynalloc_state_t;
  static const char *to_string(E v) { return state_graphs::dynalloc_state_to_string(v); }
  static bool from_string(const char *text, E &out) {
    return state_graphs::dynalloc_state_from_string(text, out);
  }
  static E unknown_value() { return state_graphs::dynalloc_state_unknown_value(); }
};

} // namespace diagnostics::digraphs
