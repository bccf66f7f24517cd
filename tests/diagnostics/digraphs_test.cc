// The graph model: its JSON form, generated edge ids, typed properties and
// deep copies.
#include "diagnostics/digraphs.h"

#include "../dot-check.h"

#include "graphviz.h"
#include "pretty-print.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace diagnostics::digraphs;

// Prints a JSON value through a printer of its own, with formatting on, so nested members come out
// on indented lines. The expected strings in these tests depend on that exact spacing. The text is
// returned as a string of its own, since the printer ends with the call.
std::string formatted(const json::value &v) {
  text_printer pp;
  v.print(&pp, true);
  return pp_formatted_text(&pp);
}

// The small graph with a nested node, a generated edge id and run-time keys.
std::unique_ptr<digraph> make_simple_graph() {
  auto g = std::make_unique<digraph>();
  g->set_description("test graph");
  // Each key is put together at run time from a prefix and a name: "/placeholder/" and "date" give
  // the "/placeholder/date" seen in the expected JSON.
  auto date = string_key::joined("/placeholder/", "date");
  auto color = string_key::joined("/placeholder/", "color");
  auto status = string_key::joined("/placeholder/", "status");
  g->set_property(date, "1066");
  auto a = std::make_unique<digraph_node>(*g, "a");
  auto b = std::make_unique<digraph_node>(*g, "b");
  b->set_property(color, "red");
  auto c = std::make_unique<digraph_node>(*g, "c");
  c->set_label("I am a node label");
  // The edge refers to the nodes through a and c, so it has to be made before either pointer is
  // moved from below. The null id asks for a generated one, which is "edge0" as this is the
  // graph's first edge.
  auto edge = std::make_unique<digraph_edge>(*g, nullptr, *a, *c);
  edge->set_property(status, "copacetic");
  edge->set_label("I am an edge label");
  // c goes under b while b is still held here; after b has moved into the graph the pointer would
  // be null.
  b->add_child(std::move(c));
  g->add_node(std::move(a));
  g->add_node(std::move(b));
  g->add_edge(std::move(edge));
  return g;
}

// The exact JSON of make_simple_graph(). The description and both labels are set on the graph but
// have no place in this form, and the edge names "c" by its id alone although that node is nested
// in "b".
const char *const simple_graph_json =
    "{\"properties\": {\"/placeholder/date\": \"1066\"},\n"
    " \"nodes\": [{\"id\": \"a\"},\n"
    "           {\"id\": \"b\",\n"
    "            \"properties\": {\"/placeholder/color\": \"red\"},\n"
    "            \"children\": [{\"id\": \"c\"}]}],\n"
    " \"edges\": [{\"id\": \"edge0\",\n"
    "            \"properties\": {\"/placeholder/status\": \"copacetic\"},\n"
    "            \"sourceNodeId\": \"a\",\n"
    "            \"targetNodeId\": \"c\"}]}";

TEST(digraphs, empty_graph_json) {
  digraph g;
  // Without a property bag the "properties" member is left out altogether, while empty node and
  // edge lists are still written. Once the bag exists it is written even when empty.
  EXPECT_EQ(formatted(*g.to_sarif_graph_json()), "{\"nodes\": [],\n \"edges\": []}");
  g.ensure_property_bag();
  EXPECT_EQ(formatted(*g.to_sarif_graph_json()),
            "{\"properties\": {},\n \"nodes\": [],\n \"edges\": []}");
}

TEST(digraphs, simple_graph_json_and_clone) {
  auto g = make_simple_graph();
  EXPECT_EQ(formatted(*g->to_sarif_graph_json()), simple_graph_json);
  auto copy = g->clone();
  EXPECT_EQ(formatted(*copy->to_sarif_graph_json()), simple_graph_json);
  // The copy has none of what only a SARIF builder would show.
  EXPECT_EQ(copy->get_description(), nullptr);
  // Node 1 is "b", and its only child is "c", the node that had a label in the source graph.
  EXPECT_EQ(copy->get_node(1).get_child(0).get_label(), nullptr);
  EXPECT_EQ(copy->get_edge(0).get_label(), nullptr);
  // Addresses are compared, not ids: the copy's id lookup and its edge must both lead to the
  // copy's own nested node. A clone that still pointed into the source graph would print the same
  // JSON and fail only here.
  EXPECT_EQ(copy->get_node_by_id("c"), &copy->get_node(1).get_child(0));
  EXPECT_EQ(&copy->get_edge(0).get_dst_node(), &copy->get_node(1).get_child(0));
}

TEST(digraphs, node_with_empty_bag_and_ids_registered_once) {
  digraph g;
  auto first = std::make_unique<digraph_node>(g, "n");
  auto second = std::make_unique<digraph_node>(g, "n");
  second->ensure_property_bag();
  // Taken before the move. The move hands over ownership and leaves the node where it is, so the
  // address still identifies it afterwards.
  digraph_node *first_raw = first.get();
  g.add_node(std::move(first));
  g.add_node(std::move(second));
  // The second "n" does not replace the first in the id lookup, yet it is kept as node 1, where
  // its empty bag shows in the JSON.
  EXPECT_EQ(g.get_node_by_id("n"), first_raw);
  EXPECT_EQ(formatted(*g.get_node(1).to_sarif_node_json()),
            "{\"id\": \"n\",\n \"properties\": {}}");
}

// Explicit ids as given; each generated id takes the next free number.
TEST(digraphs, edge_ids) {
  struct edge_case {
    const char *given;
    const char *expected;
  };
  // The rows share one graph, so their order matters. The third row takes edge1; the fourth skips
  // edge2, which was given explicitly, and takes edge3. The explicit "edge3" after it is accepted
  // as a duplicate, and the next generated id is edge4. An empty string counts as a given id,
  // unlike null.
  const edge_case cases[] = {
      {nullptr, "edge0"}, {"edge2", "edge2"}, {nullptr, "edge1"}, {nullptr, "edge3"},
      {"edge3", "edge3"}, {"x", "x"},         {nullptr, "edge4"}, {"", ""},
  };
  digraph g;
  auto a = std::make_unique<digraph_node>(g, "a");
  // Keeps the node reachable after its pointer has moved into the graph; each edge below runs from
  // this node to itself.
  digraph_node &node = *a;
  g.add_node(std::move(a));
  for (const edge_case &c : cases) {
    g.add_edge(c.given, node, node, nullptr);
    EXPECT_STREQ(g.get_edge(g.get_num_edges() - 1).get_id(), c.expected)
        << (c.given ? c.given : "(generated)");
  }
  // The first edge under a repeated id keeps the entry.
  EXPECT_EQ(g.get_edge_by_id("edge3"), &g.get_edge(3));
}

TEST(digraphs, typed_properties) {
  digraph g;
  auto n = std::make_unique<digraph_node>(g, "n");
  // A starting value that no property here holds. It must survive the two failed reads, of a
  // missing key and of a value of the wrong type, because a failed read leaves the output argument
  // alone.
  int64_t out = 42;
  EXPECT_FALSE(n->get_property(cfg_properties::bb_index, out));
  EXPECT_EQ(n->get_property(cfg_properties::bb_kind), nullptr);
  EXPECT_EQ(n->get_property(cfg_properties::edge_flags), nullptr);

  // Three keys of different types share one text and so name one slot. That lets the test store a
  // value under one type and read it under another.
  const value_key any("/test/any");
  const bool_key flag("/test/any");
  const integer_key number("/test/any");
  // A number that is not an integer does not satisfy an integer key: 1.5 is refused, not cut to 1.
  n->set_property(any, std::make_unique<json::float_number>(1.5));
  EXPECT_FALSE(n->get_property(number, out));
  EXPECT_EQ(out, 42);
  // The string "true" is not a JSON boolean, so the flag reads as unknown and not as yes.
  n->set_property(any, std::make_unique<json::string>("true"));
  EXPECT_EQ(n->get_property(flag), maybe_bool::unknown);
  n->set_property(flag, true);
  EXPECT_EQ(n->get_property(flag), maybe_bool::yes);
  n->set_property(flag, false);
  EXPECT_EQ(n->get_property(flag), maybe_bool::no);
  n->set_property(number, -7);
  EXPECT_TRUE(n->get_property(number, out));
  EXPECT_EQ(out, -7);
  // The same question as at the start, but now the node holds another property, so the null comes
  // from this key being absent and not from an empty node.
  EXPECT_EQ(n->get_property(cfg_properties::bb_kind), nullptr);
  n->set_property(cfg_properties::bb_kind, "entry");
  EXPECT_STREQ(n->get_property(cfg_properties::bb_kind), "entry");
  auto arr = std::make_unique<json::array>();
  arr->append_string("x = 1;");
  // A value key made from the array key's text stores the array in the slot that the array key
  // reads below.
  const value_key stmts(cfg_properties::bb_gimple_stmts.get_text());
  n->set_property(stmts, std::move(arr));
  // Must stop the test on null, since the next line follows the pointer.
  ASSERT_NE(n->get_property(cfg_properties::bb_gimple_stmts), nullptr);
  EXPECT_EQ(n->get_property(cfg_properties::bb_gimple_stmts)->length(), 1u);
  // "/test/any" was set five times but appears once, with its last value and still in first place:
  // a new value replaces the old one without moving the key.
  EXPECT_EQ(formatted(*n->to_sarif_node_json()),
            "{\"id\": \"n\",\n"
            " \"properties\": {\"/test/any\": -7,\n"
            "                \"wox/cfg/basic_block/kind\": \"entry\",\n"
            "                \"wox/cfg/basic_block/gimple/stmts\": [\"x = 1;\"]}}");

  g.set_graph_kind("cfg");
  EXPECT_STREQ(g.get_graph_kind(), "cfg");
  EXPECT_STREQ(digraph_properties::graph_kind.get_text(), "wox/digraphs/graph/kind");
}

} // namespace

namespace {

// Null children and edges without copied endpoints are contract failures,
// reported under the operation's name.
TEST(digraphs_death, contract_failures) {
  // Each death statement runs in a child process, so the graph and node here are unchanged by the
  // failures and can be used again for the next one.
  digraph g;
  EXPECT_DEATH(g.add_node(nullptr), "add_node");
  EXPECT_DEATH(g.add_edge(std::unique_ptr<digraph_edge>()), "add_edge");
  digraph_node n(g, "n");
  EXPECT_DEATH(n.add_child(nullptr), "add_child");
  digraph_edge e(g, nullptr, n, n);
  digraph other;
  // The map from source nodes to copied ones is empty, so the edge's endpoint n has no counterpart
  // for the clone to refer to.
  node_map empty;
  EXPECT_DEATH(e.clone(other, empty), "clone");
}

std::string dot_text(const digraph &g) {
  return dot_check::printed_dot(*g.to_dot_graph());
}

TEST(digraphs, dot_forms) {
  EXPECT_EQ(dot_text(digraph()), "digraph {\n}\n");
  // "b" is no edge endpoint and has a child, so it becomes a cluster.
  std::unique_ptr<digraph> g = make_simple_graph();
  // The id "edge0" and the properties, such as b's color "red", do not show in the output: a graph
  // without a kind gets only its labels and structure.
  EXPECT_EQ(dot_text(*g), "digraph {\n"
                          "    label=\"test graph\";\n"
                          "    a;\n"
                          "    \n"
                          "    subgraph cluster_b {\n"
                          "        c [label=\"I am a node label\"];\n"
                          "\n"
                          "    };\n"
                          "    a -> c [label=\"I am an edge label\"];\n"
                          "}\n");
  // Copies keep neither the description nor the labels.
  EXPECT_EQ(dot_text(*g->clone()), "digraph {\n"
                                   "    a;\n"
                                   "    \n"
                                   "    subgraph cluster_b {\n"
                                   "        c;\n"
                                   "\n"
                                   "    };\n"
                                   "    a -> c;\n"
                                   "}\n");
}

// Debug dumps print the JSON form, formatted, on standard error.
TEST(digraphs, dumps) {
  auto g = make_simple_graph();
  // Capturing has to start before the first dump; reading the captured text below also ends the
  // capture.
  testing::internal::CaptureStderr();
  g->dump();
  g->get_node(0).dump();
  g->get_edge(0).dump();
  // Each dump ends with one newline, so the three texts follow one another, the graph first, then
  // node "a", then the edge.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            std::string(simple_graph_json) + "\n{\"id\": \"a\"}\n" +
                "{\"id\": \"edge0\",\n"
                " \"properties\": {\"/placeholder/status\": \"copacetic\"},\n"
                " \"sourceNodeId\": \"a\",\n"
                " \"targetNodeId\": \"c\"}\n");
}

} // namespace
