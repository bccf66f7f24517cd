// Directed graphs that clients attach to diagnostics, runs, logical
// locations and path events: a graph owns its top-level nodes and its edges,
// a node owns its children, and each carries an optional bag of JSON
// properties under namespaced keys.
#pragma once

#include "diagnostics/client-data-hooks.h"
#include "json.h"
#include "libpreproc/include/line-map.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace diagnostics {
class sarif_properties_object;
}

namespace dot {
class graph;
}

namespace diagnostics::digraphs {

enum class maybe_bool { unknown = 0, yes = 1, no = 2 };

// The key of one property, typed by the kind of value it reads and writes
// (the tag types of json::property). Keys made from literals borrow their
// text and can be constant-initialised; joined keys own theirs.
template <typename ValueType> class property_key {
public:
  constexpr explicit property_key(const char *key) : m_key(key), m_owned(false) {}
  constexpr ~property_key() {
    if (m_owned)
      delete[] m_key;
  }
  property_key(property_key &&other) noexcept : m_key(other.m_key), m_owned(other.m_owned) {
    other.m_owned = false;
  }
  property_key(const property_key &) = delete;
  property_key &operator=(const property_key &) = delete;
  property_key &operator=(property_key &&) = delete;

  // PREFIX followed by SUFFIX, owned by the key.
  static property_key joined(const char *prefix, const char *suffix) {
    size_t a = strlen(prefix), b = strlen(suffix);
    char *text = new char[a + b + 1];
    memcpy(text, prefix, a);
    memcpy(text + a, suffix, b + 1);
    property_key key(text);
    key.m_owned = true;
    return key;
  }

  const char *get_text() const { return m_key; }

private:
  const char *m_key;
  bool m_owned;
};

using string_key = property_key<json::string>;
using integer_key = property_key<json::integer_number>;
using bool_key = property_key<bool>;
using array_key = property_key<json::array>;
using value_key = property_key<json::value>;

namespace digraph_properties {
extern const string_key graph_kind;
} // namespace digraph_properties

namespace cfg_properties {
extern const string_key pass_name;
extern const integer_key pass_number;
extern const string_key node_kind;
extern const integer_key loop_num;
extern const integer_key loop_depth;
extern const string_key bb_kind;
extern const integer_key bb_index;
extern const string_key bb_count;
extern const array_key bb_gimple_phis;
extern const array_key bb_gimple_stmts;
extern const array_key bb_rtl_insns;
extern const array_key edge_flags;
extern const integer_key edge_probability_pc;
} // namespace cfg_properties

// Enumerations stored as their names: a specialisation gives, for E,
//   static const char *to_string(E);
//   static bool from_string(const char *, E &);
//   static E unknown_value();
template <typename E> struct enum_traits;

// What graphs, nodes and edges share: the property bag and its typed access.
// A value of the wrong JSON kind reads as absent.
class property_holder {
public:
  property_holder();
  virtual ~property_holder();
  property_holder(const property_holder &) = delete;
  property_holder &operator=(const property_holder &) = delete;

  const char *get_property(const string_key &key) const;
  bool get_property(const integer_key &key, int64_t &out) const;
  maybe_bool get_property(const bool_key &key) const;
  json::array *get_property(const array_key &key) const;
  json::value *get_property(const value_key &key) const;

  void set_property(const string_key &key, const char *text);
  void set_property(const integer_key &key, int64_t v);
  void set_property(const bool_key &key, bool v);
  void set_property(const value_key &key, std::unique_ptr<json::value> v);

  // An absent value, one that is no string, or a name of no value reads as
  // enum_traits<E>::unknown_value().
  template <typename E>
  requires std::is_enum_v<E> E get_property(const property_key<E> &key)
  const {
    E result;
    const char *name = get_property(string_key(key.get_text()));
    return name && enum_traits<E>::from_string(name, result) ? result
                                                             : enum_traits<E>::unknown_value();
  }
  template <typename E>
  requires std::is_enum_v<E>
  void set_property(const property_key<E> &key, E v) {
    set_property(string_key(key.get_text()), enum_traits<E>::to_string(v));
  }

  sarif_properties_object &ensure_property_bag();
  const json::object *get_property_bag() const;

protected:
  void copy_property_bag_from(const property_holder &other);

private:
  json::value *lookup(const char *key) const;

  std::unique_ptr<sarif_properties_object> m_property_bag;
};

class digraph_node;
class digraph_edge;
using node_map = std::map<const digraph_node *, digraph_node *>;

class digraph : public property_holder {
public:
  digraph();
  ~digraph() override;

  void set_description(const char *text) { m_description = text; }
  const char *get_description() const { return m_description ? m_description->c_str() : nullptr; }

  void add_node(std::unique_ptr<digraph_node> node);
  void add_edge(std::unique_ptr<digraph_edge> edge);
  void add_edge(const char *id, digraph_node &src, digraph_node &dst, const char *label);
  std::string make_edge_id(const char *id);

  const char *get_graph_kind() const { return get_property(digraph_properties::graph_kind); }
  void set_graph_kind(const char *kind) { set_property(digraph_properties::graph_kind, kind); }

  size_t get_num_nodes() const { return m_nodes.size(); }
  digraph_node &get_node(size_t i) const { return *m_nodes[i]; }
  size_t get_num_edges() const { return m_edges.size(); }
  digraph_edge &get_edge(size_t i) const { return *m_edges[i]; }
  // The first node or edge registered under ID, or null.
  digraph_node *get_node_by_id(const char *id) const;
  digraph_edge *get_edge_by_id(const char *id) const;
  // Every node made for this graph, nested ones too, in id order.
  const std::map<std::string, digraph_node *> &get_id_to_node_map() const {
    return m_id_to_node_map;
  }

  std::unique_ptr<json::object> to_sarif_graph_json() const;
  // Never null; a "cfg" graph gets the control-flow styling.
  std::unique_ptr<dot::graph> to_dot_graph() const;
  void dump() const;
  std::unique_ptr<digraph> clone() const;

private:
  friend class digraph_node;
  friend class digraph_edge;

  std::optional<std::string> m_description;
  // std::string orders byte-wise, shorter id first on a common prefix.
  std::map<std::string, digraph_node *> m_id_to_node_map;
  std::map<std::string, digraph_edge *> m_id_to_edge_map;
  std::vector<std::unique_ptr<digraph_node>> m_nodes;
  std::vector<std::unique_ptr<digraph_edge>> m_edges;
  uint64_t m_next_edge_id_index = 0;
};

class digraph_node : public property_holder {
public:
  digraph_node(digraph &graph, const char *id);

  const char *get_id() const { return m_id.c_str(); }
  void set_label(const char *text) { m_label = text; }
  const char *get_label() const { return m_label ? m_label->c_str() : nullptr; }

  void add_child(std::unique_ptr<digraph_node> child);
  size_t get_num_children() const { return m_children.size(); }
  digraph_node &get_child(size_t i) const { return *m_children[i]; }

  location_t m_physical_loc = 0;
  logical_location m_logical_loc = nullptr;

  std::unique_ptr<json::object> to_sarif_node_json() const;
  void dump() const;
  std::unique_ptr<digraph_node> clone(digraph &new_graph, node_map &map) const;

private:
  std::string m_id;
  std::optional<std::string> m_label;
  std::vector<std::unique_ptr<digraph_node>> m_children;
};

class digraph_edge : public property_holder {
public:
  digraph_edge(digraph &graph, const char *id, digraph_node &src, digraph_node &dst);

  const char *get_id() const { return m_id.c_str(); }
  void set_label(const char *text) { m_label = text; }
  const char *get_label() const { return m_label ? m_label->c_str() : nullptr; }
  const digraph_node &get_src_node() const { return m_src; }
  const digraph_node &get_dst_node() const { return m_dst; }

  std::unique_ptr<json::object> to_sarif_edge_json() const;
  void dump() const;
  std::unique_ptr<digraph_edge> clone(digraph &new_graph, const node_map &map) const;

private:
  std::string m_id;
  std::optional<std::string> m_label;
  digraph_node &m_src;
  digraph_node &m_dst;
};

} // namespace diagnostics::digraphs
