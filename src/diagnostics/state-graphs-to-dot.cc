/*
 * Turns a graph of program state into a DOT graph: memory regions become nested clusters, stacks,
 * buffers and variables become HTML-like tables, and pointers become edges between table cells.
 * The constructor does all the work. It first collects the nodes at either end of an edge, then
 * walks the node tree with add_node and on_node_in_table, which record a port for each such node
 * they give a row, and last draws the edges whose two ends both have ports. The port maps are the
 * link between the walk and the edges, so that order matters. The string conversions for the two
 * enums are here as well.
 */
#include "diagnostics/state-graphs-to-dot.h"

#include "utf8.h"
#include "wox-assert.h"
#include "xml.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace diagnostics::state_graphs {

namespace state_node_properties {

// TEXT is given apart from NAME because the two often differ: kind_prop is stored as "kind", and
// both "dynamic-extents" and "num_bits" occur, so a key can't be worked out from its variable.
// constinit makes the compiler reject a key that would need run-time construction, so the keys can
// be used during other static initialisation.
#define WOX_STATE_KEY(TYPE, NAME, TEXT)                                                            \
  constinit const TYPE NAME("wox/diagnostic_state_node/" TEXT);
WOX_STATE_KEY(digraphs::property_key<kind_t>, kind_prop, "kind")
WOX_STATE_KEY(digraphs::string_key, function, "function")
WOX_STATE_KEY(digraphs::string_key, dynamic_extents, "dynamic-extents")
WOX_STATE_KEY(digraphs::string_key, name, "name")
WOX_STATE_KEY(digraphs::string_key, type, "type")
WOX_STATE_KEY(digraphs::value_key, value, "value")
WOX_STATE_KEY(digraphs::string_key, value_str, "value_str")
WOX_STATE_KEY(digraphs::string_key, index, "index")
WOX_STATE_KEY(digraphs::string_key, bits, "bits")
WOX_STATE_KEY(digraphs::string_key, num_bits, "num_bits")
WOX_STATE_KEY(digraphs::string_key, deallocator, "deallocator")
WOX_STATE_KEY(digraphs::string_key, expected_deallocators, "expected-deallocators")
WOX_STATE_KEY(digraphs::property_key<dynalloc_state_t>, dynalloc_state_prop, "dynalloc-state")
#undef WOX_STATE_KEY

} // namespace state_node_properties

using namespace state_node_properties;
using digraphs::digraph;
using digraphs::digraph_node;

namespace {

// Names in value order.
constexpr std::array<const char *, 13> kind_names = {
    "globals",         "code",     "function", "stack",   "stack-frame", "heap", "thread-local",
    "dynalloc-buffer", "variable", "field",    "padding", "element",     "other"};
// Catches a name left out or an enumerator added before the last one. It can't see two names
// swapped, so the order has to be kept by hand.
static_assert(kind_names.size() == size_t(kind_t::other) + 1);

constexpr std::array<const char *, 4> dynalloc_state_names = {"unknown", "nonnull", "unchecked",
                                                              "freed"};
static_assert(dynalloc_state_names.size() == size_t(dynalloc_state_t::freed) + 1);

// The index of the match becomes the enum value, so E must count up from 0 without gaps. The match
// is exact and case-sensitive, and when nothing matches OUT keeps its old value.
template <typename E, size_t N>
bool enum_from_string(const std::array<const char *, N> &names, const char *text, E &out) {
  for (size_t i = 0; i < N; i++)
    if (std::strcmp(names[i], text) == 0) {
      out = E(i);
      return true;
    }
  return false;
}

// Null for the states that draw in the default colour.
const char *get_color_for_dynalloc_state(dynalloc_state_t state) {
  switch (state) {
  case dynalloc_state_t::unknown:
  case dynalloc_state_t::nonnull:
    return nullptr;
  case dynalloc_state_t::unchecked:
    return "#ec7a08";
  case dynalloc_state_t::freed:
    return "#cc0000";
  }
  wox_unreachable();
}

// With type "int[4]" and extents "16", a live buffer reads "int[4] (16 byte allocation)", and with
// extents alone "16 byte allocation". The result is empty when neither is set and the state isn't
// freed; add_title_tr copes with that. A freed buffer has the same title whatever its type and
// size.
std::string buffer_title(const digraph_node &node, dynalloc_state_t state) {
  const char *type_text = node.get_property(type);
  const char *extents = node.get_property(dynamic_extents);
  const std::string t = type_text ? type_text : "";
  const std::string x = extents ? extents : "";
  switch (state) {
  case dynalloc_state_t::unknown:
  case dynalloc_state_t::nonnull:
    if (type_text && extents)
      return t + " (" + x + " byte allocation)";
    if (extents)
      return x + " byte allocation";
    return t;
  case dynalloc_state_t::unchecked:
    if (type_text && extents)
      return t + " (unchecked " + x + " byte allocation)";
    if (extents)
      return "Unchecked " + x + " byte allocation";
    // The type alone, as for the other states, rather than a blank title.
    return t;
  case dynalloc_state_t::freed:
    return "Freed buffer";
  }
  wox_unreachable();
}

// TEXT in a blue "font" element.
void add_blue_text(xml::printer &xp, std::string text) {
  xp.push_tag("font", true);
  xp.set_attr("color", "blue");
  xp.add_text(std::move(text));
  xp.pop_tag("font");
}

} // namespace

// at() throws std::out_of_range for a value outside the table instead of reading past its end.
const char *state_node_kind_to_string(kind_t kind) {
  return kind_names.at(size_t(kind));
}

bool state_node_kind_from_string(const char *text, kind_t &out) {
  return enum_from_string(kind_names, text, out);
}

const char *dynalloc_state_to_string(dynalloc_state_t state) {
  return dynalloc_state_names.at(size_t(state));
}

bool dynalloc_state_from_string(const char *text, dynalloc_state_t &out) {
  return enum_from_string(dynalloc_state_names, text, out);
}

// Levels in the subtree, counting NODE itself, so a leaf gives 1 and a struct variable with plain
// fields gives 2. add_node derives the table's width from it.
int state_dot_graph::get_tree_depth(const digraph_node &node) {
  int deepest = 0;
  for (size_t i = 0; i < node.get_num_children(); i++)
    deepest = std::max(deepest, get_tree_depth(node.get_child(i)));
  return deepest + 1;
}

state_dot_graph::state_dot_graph(const digraph &state_graph,
                                 const logical_location_manager &logical_loc_mgr)
    : m_state_graph(state_graph), m_logical_loc_mgr(logical_loc_mgr) {
  auto node_defaults = std::make_unique<dot::attr_stmt>(dot::attr_stmt::kind::node);
  node_defaults->m_attrs.add("shape", "plaintext");
  // DOT applies node defaults only to nodes that come later in the text, so this statement has to
  // precede the regions.
  m_stmt_list.add_stmt(std::move(node_defaults));

  // Filled before the regions are built, since maybe_add_src_port and maybe_add_dst_port look here
  // to decide whether a node needs a port at all. The sets hold addresses, so a node is recognised
  // by identity and not by its id.
  for (size_t i = 0; i < state_graph.get_num_edges(); i++) {
    m_src_nodes.insert(&state_graph.get_edge(i).get_src_node());
    m_dst_nodes.insert(&state_graph.get_edge(i).get_dst_node());
  }

  // Graphviz draws a subgraph as a box only if its name begins with "cluster", which is why this
  // name and those made in add_node do.
  auto regions = std::make_unique<dot::subgraph>("cluster_memory_regions");
  for (size_t i = 0; i < state_graph.get_num_nodes(); i++)
    add_node(regions->m_stmt_list, state_graph.get_node(i));
  m_stmt_list.add_stmt(std::move(regions));

  // Only pointers whose both ends were given ports can be drawn.
  for (size_t i = 0; i < state_graph.get_num_edges(); i++) {
    const digraphs::digraph_edge &edge = state_graph.get_edge(i);
    auto src = m_src_node_to_port_id.find(&edge.get_src_node());
    auto dst = m_dst_node_to_port_id.find(&edge.get_dst_node());
    // An end lacks a port when its node never got a row that could carry one: it became a cluster,
    // lies under a node that is shown by its value, or is padding. A source also needs a value
    // cell. Such an edge is left out without notice.
    if (src == m_src_node_to_port_id.end() || dst == m_dst_node_to_port_id.end())
      continue;
    auto stmt = std::make_unique<dot::edge_stmt>(src->second, dst->second);
    // The colour follows the state of the buffer pointed to, not of the pointer, so an edge to a
    // freed buffer has the same red as that buffer's title row. With no colour the attribute is
    // omitted and the default applies.
    if (const char *color =
            get_color_for_dynalloc_state(edge.get_dst_node().get_property(dynalloc_state_prop)))
      stmt->m_attrs.add("color", color);
    m_stmt_list.add_stmt(std::move(stmt));
  }
}

// A stack, buffer or variable ends the recursion here: its whole subtree goes into one table.
// Every other kind becomes a cluster and its children come back through this function, so a heap
// is a cluster holding one table per buffer.
void state_dot_graph::add_node(dot::stmt_list &stmts, const digraph_node &node) {
  const kind_t kind = node.get_property(kind_prop);
  switch (kind) {
  case kind_t::stack:
  case kind_t::dynalloc_buffer:
  case kind_t::variable: {
    xml::element table("table", false);
    table.set_attr("border", "0");
    table.set_attr("cellborder", "1");
    table.set_attr("cellspacing", "0");
    // Names the DOT node for the whole table. Nodes nested in the table have no DOT node of their
    // own, so their edges refer to this id plus a port.
    const dot::id table_id(node.get_id());
    {
      xml::printer xp(table);
      // The width fits the widest possible row. In a tree of D levels the deepest node is at depth
      // D - 1 and has an indentation of D - 1 columns plus name, type and value: D + 2 in all. A
      // variable without children gives 1 + 2 = 3 columns.
      on_node_in_table(table_id, xp, node, 0, get_tree_depth(node) + 2);
    }
    auto stmt = std::make_unique<dot::node_stmt>(table_id);
    stmt->m_attrs.add("shape", "plaintext");
    stmt->m_attrs.add("label", dot::id(table));
    stmts.add_stmt(std::move(stmt));
    return;
  }
  default:
    break;
  }
  auto cluster = std::make_unique<dot::subgraph>(std::string("cluster_") + node.get_id());
  // Any other kind, such as a function, gets a cluster without a label.
  if (kind == kind_t::globals)
    cluster->add_assignment("label", "Globals");
  else if (kind == kind_t::code)
    cluster->add_assignment("label", "Code");
  else if (kind == kind_t::heap)
    cluster->add_assignment("label", "Heap");
  for (size_t i = 0; i < node.get_num_children(); i++)
    add_node(cluster->m_stmt_list, node.get_child(i));
  stmts.add_stmt(std::move(cluster));
}

// Adds the rows of NODE and then of its children, one level deeper, all to the table TABLE_ID.
// DEPTH is counted from the table's own node, which is at 0, and NUM_COLUMNS stays the same
// throughout so that each title spans the full width.
void state_dot_graph::on_node_in_table(const dot::id &table_id, xml::printer &xp,
                                       const digraph_node &node, int depth, int num_columns) {
  const kind_t kind = node.get_property(kind_prop);
  switch (kind) {
  case kind_t::dynalloc_buffer: {
    const dynalloc_state_t state = node.get_property(dynalloc_state_prop);
    maybe_add_dst_port(table_id, xp, node);
    add_title_tr(table_id, xp, num_columns, node, buffer_title(node, state), true, state);
    break;
  }
  case kind_t::padding:
  // Returning here drops the children too, so nothing below such a node gets a row or a port.
  case kind_t::other:
    return;
  case kind_t::stack:
    add_title_tr(table_id, xp, num_columns, node, "Stack", false, dynalloc_state_t::unknown);
    break;
  case kind_t::stack_frame:
    // A frame without a location or a short name has no title row, but its children are still
    // listed.
    if (node.m_logical_loc) {
      maybe_owned_text frame_name = m_logical_loc_mgr.get_short_name(node.m_logical_loc);
      if (frame_name.get())
        add_title_tr(table_id, xp, num_columns, node, std::string("Frame: ") + frame_name.get(),
                     true, dynalloc_state_t::unknown);
    }
    break;
  default: {
    bool visit_children;
    add_value_row(table_id, xp, node, depth, kind, &visit_children);
    // Children hidden behind a value get no ports either, so pointers to or from them aren't
    // drawn.
    if (!visit_children)
      return;
    break;
  }
  }
  for (size_t i = 0; i < node.get_num_children(); i++)
    on_node_in_table(table_id, xp, node.get_child(i), depth + 1, num_columns);
}

// The one row of a variable, field, element or region: indentation, name,
// type and value. A node shown with its value hides its children.
void state_dot_graph::add_value_row(const dot::id &table_id, xml::printer &xp,
                                    const digraph_node &node, int depth, kind_t kind,
                                    bool *visit_children) {
  xp.push_tag("tr", true);
  maybe_add_dst_port(table_id, xp, node);
  // At depth 0 there is nothing to indent, and a cell can't span zero columns.
  if (depth > 0) {
    xp.push_tag("td", true);
    xp.set_attr("colspan", std::to_string(depth));
    xp.add_text(" ");
    xp.pop_tag("td");
  }
  if (kind == kind_t::variable || kind == kind_t::field || kind == kind_t::element) {
    const char *label = node.get_property(kind == kind_t::element ? index : name);
    // A variable or field must have a name and an element an index. Other kinds that reach this
    // row have no name cell and need neither.
    wox_assert(label);
    xp.push_tag("td", true);
    maybe_add_dst_port(table_id, xp, node);
    // A variable "p" is shown as "p", a field "x" as ".x" and an element "3" as "[3]".
    add_blue_text(xp, kind == kind_t::variable ? std::string(label)
                      : kind == kind_t::field  ? "." + std::string(label)
                                               : "[" + std::string(label) + "]");
    xp.pop_tag("td");
  }
  if (const char *type_text = node.get_property(type)) {
    xp.push_tag("td", true);
    xp.set_attr("align", "right");
    add_blue_text(xp, type_text);
    xp.pop_tag("td");
  }
  const char *shown = node.get_property(value_str);
  if (shown) {
    xp.push_tag("td", true);
    xp.set_attr("align", "left");
    // The value cell is the only place a source port is set, so a pointer without a value string
    // has no outgoing edge.
    maybe_add_src_port(table_id, xp, node);
    add_blue_text(xp, shown);
    xp.pop_tag("td");
  }
  xp.pop_tag("tr");
  *visit_children = !shown;
}

// STATE decides the background first; FRAME_OR_BUFFER matters only for unknown and nonnull, where
// it tells the grey of frames and buffers from the blue of the "Stack" title.
void state_dot_graph::add_title_tr(const dot::id &table_id, xml::printer &xp, int num_columns,
                                   const digraph_node &node, const std::string &title,
                                   bool frame_or_buffer, dynalloc_state_t state) {
  const char *background = nullptr;
  switch (state) {
  case dynalloc_state_t::unknown:
  case dynalloc_state_t::nonnull:
    background = frame_or_buffer ? "#393f44" : "#0088ce";
    break;
  case dynalloc_state_t::unchecked:
    background = "#ec7a08";
    break;
  case dynalloc_state_t::freed:
    background = "#cc0000";
    break;
  }
  wox_assert(background);
  xp.push_tag("tr", true);
  xp.push_tag("td", true);
  xp.set_attr("colspan", std::to_string(num_columns));
  xp.set_attr("cellpadding", "5");
  xp.set_attr("bgcolor", background);
  xp.push_tag("font", true);
  xp.set_attr("color", "white");
  xp.add_text(title.empty() ? " " : title);
  xp.pop_tag("font");
  // Done once the font element is closed, so that the port attribute lands on the cell and not on
  // the font.
  maybe_add_dst_port(table_id, xp, node);
  xp.pop_tag("td");
  xp.pop_tag("tr");
}

namespace {

// Longer port names gain nothing and bring "dot" closer to the length of
// text it can read in one piece.
constexpr size_t max_port_name_length = 256;

// Whether BYTE, in a port name, reads the same in the table's "port"
// attribute (which "dot" reads as XML) and in an edge's quoted port
// reference (which it reads as DOT): a colon would start a compass point,
// the DOT writer writes "&" and controls as references that XML would
// decode, and a backslash before the closing quote is doubled.
bool plain_port_byte_p(unsigned char byte) {
  // Accepts space to '~' except the three named. Bytes from 0x80 up are refused here, as
  // get_port_name judges them as whole characters.
  return byte >= 0x20 && byte < 0x7F && byte != ':' && byte != '&' && byte != '\\';
}

} // namespace

// A node's port is its id when the id is plain (every byte plain, or part
// of a character XML admits) and short; any other gets the id with each
// other character replaced by '_', cut short, as its base, so that "a:b"
// gets "a_b" (distinct_names: a suffix keeps the name apart from every
// node id and every port name given). Ids that differ only in what was
// replaced keep distinct ports.
const std::string &state_dot_graph::get_port_name(const digraph_node &node) {
  const std::string id = node.get_id();
  std::string base;
  for (size_t i = 0; i < id.size();) {
    const unsigned char c = id[i];
    if (c < 0x80) {
      base.push_back(plain_port_byte_p(c) ? char(c) : '_');
      i++;
      continue;
    }
    bool admitted;
    // A multi-byte character is kept or replaced as a unit, so a refused one leaves a single '_'
    // however many bytes it took. The loop relies on the length being at least 1 to move on.
    const unsigned length = xml::char_length(reinterpret_cast<const unsigned char *>(id.data()) + i,
                                             id.size() - i, &admitted);
    if (admitted)
      base.append(id, i, length);
    else
      base.push_back('_');
    i += length;
  }
  const bool as_is = base == id && id.size() <= max_port_name_length;
  if (base.size() > max_port_name_length) {
    size_t cut = max_port_name_length;
    // Keeps the cut from splitting a character. If a two-byte character sits at bytes 255 and 256,
    // byte 256 is a continuation byte, so the cut moves back to 255 and both bytes go.
    while (cut > 0 && utf8_continuation_byte_p(base[cut]))
      cut--;
    base.resize(cut);
  }
  return m_port_names.get(&node, id, as_is, base);
}

// A node can mark several elements with its port; edges use the first.
void state_dot_graph::maybe_add_src_port(const dot::id &table_id, xml::printer &xp,
                                         const digraph_node &node) {
  if (!m_src_nodes.contains(&node))
    return;
  const std::string &port = get_port_name(node);
  // The name in the map and the one in the attribute must be the same string, or the edge wouldn't
  // find its cell. The east compass point makes the edge leave from the right side of the value
  // cell.
  m_src_node_to_port_id.try_emplace(&node, table_id, dot::port(dot::id(port), dot::compass_pt::e));
  xp.set_attr("port", port);
}

void state_dot_graph::maybe_add_dst_port(const dot::id &table_id, xml::printer &xp,
                                         const digraph_node &node) {
  if (!m_dst_nodes.contains(&node))
    return;
  const std::string &port = get_port_name(node);
  // No compass point here, so the side at which the edge arrives is left to Graphviz.
  m_dst_node_to_port_id.try_emplace(&node, table_id, dot::port(dot::id(port)));
  xp.set_attr("port", port);
}

std::unique_ptr<dot::graph> make_state_dot_graph(const digraph &state_graph,
                                                 const logical_location_manager &logical_loc_mgr) {
  return std::make_unique<state_dot_graph>(state_graph, logical_loc_mgr);
}

} // namespace diagnostics::state_graphs
