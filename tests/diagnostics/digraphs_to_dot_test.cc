// The DOT forms of directed graphs: control-flow styling of blocks, loops
// and edges, and the choice of converter.
#include "diagnostics/digraphs-to-dot.h"

#include "../dot-check.h"

#include "json.h"
#include "pretty-print.h"
#include "xml.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace diagnostics::digraphs;

// Converts the graph with whichever converter its kind selects and returns the printed DOT text,
// so the tests below cover the choice of converter as well as its output.
std::string dot_text(const digraph &g) {
  return dot_check::printed_dot(*g.to_dot_graph());
}

// Adds a node under the parent, or at the top level when that is null, and returns a reference
// that stays good for as long as the graph keeps the node. Nodes print in the order they are
// added.
digraph_node &add_node(digraph &g, const char *id, digraph_node *parent = nullptr) {
  auto node = std::make_unique<digraph_node>(g, id);
  // Bound before the move, because the pointer is null afterwards while the node itself stays
  // where it is.
  digraph_node &result = *node;
  if (parent)
    parent->add_child(std::move(node));
  else
    g.add_node(std::move(node));
  return result;
}

// Adds a node marked as a basic block, which the control-flow styling looks for. A null bb_kind
// leaves that property unset, which is not the same as an empty or unknown kind.
digraph_node &add_block(digraph &g, const char *id, const char *bb_kind,
                        digraph_node *parent = nullptr) {
  digraph_node &node = add_node(g, id, parent);
  node.set_property(cfg_properties::node_kind, "basic_block");
  if (bb_kind)
    node.set_property(cfg_properties::bb_kind, bb_kind);
  return node;
}

// Builds a JSON array of the texts in order. Some tests append a number to the result to show that
// entries other than strings are passed over.
std::unique_ptr<json::array> strings(std::initializer_list<const char *> texts) {
  auto arr = std::make_unique<json::array>();
  for (const char *text : texts)
    arr->append_string(text);
  return arr;
}

// Stores the array through a value key with the same text, so that the converter finds it under
// the array key.
void set_array(property_holder &holder, const array_key &key, std::unique_ptr<json::array> arr) {
  holder.set_property(value_key(key.get_text()), std::move(arr));
}

// Entry and exit blocks joined by one edge.
std::unique_ptr<digraph> entry_exit_graph(bool cfg) {
  // Both variants carry the same blocks, flags and probability; only the graph kind differs. Any
  // difference in their DOT text therefore comes from the choice of converter.
  auto g = std::make_unique<digraph>();
  if (cfg)
    g->set_graph_kind("cfg");
  digraph_node &entry = add_block(*g, "entry", "entry");
  digraph_node &exit = add_block(*g, "exit", "exit");
  auto edge = std::make_unique<digraph_edge>(*g, nullptr, entry, exit);
  set_array(*edge, cfg_properties::edge_flags, strings({"FALLTHRU"}));
  edge->set_property(cfg_properties::edge_probability_pc, 100);
  g->add_edge(std::move(edge));
  return g;
}

TEST(DigraphToDot, ControlFlowGraph) {
  // The weight of 100 comes from the FALLTHRU flag and not from the probability, which only
  // supplies the "[100%]" label. The invisible edge runs from the bottom of the entry block to the
  // top of the exit block.
  EXPECT_EQ(dot_text(*entry_exit_graph(true)),
            "digraph {\n"
            "    entry [shape=Mdiamond; fillcolor=white; label=ENTRY];\n"
            "    exit [shape=Mdiamond; fillcolor=white; label=EXIT];\n"
            "    entry -> exit [style=\"solid,bold\"; color=black; weight=\"100\"; "
            "constraint=true; label=\"[100%]\"];\n"
            "    entry:s -> exit:n [style=invis; constraint=true];\n"
            "}\n");
  // Without the graph kind the block and edge properties are still there but have no effect.
  EXPECT_EQ(dot_text(*entry_exit_graph(false)), "digraph {\n"
                                                "    entry;\n"
                                                "    exit;\n"
                                                "    entry -> exit;\n"
                                                "}\n");
}

TEST(DigraphToDot, ConverterChoice) {
  struct c {
    // The kind must match "cfg" exactly: another case, a trailing blank or an empty string selects
    // the plain converter, as does a graph with no kind at all, which is the null row.
    const char *kind;
    bool cfg;
  } cases[] = {{nullptr, false}, {"cfg", true}, {"CFG", false}, {"cfg ", false}, {"", false}};
  for (const c &tc : cases) {
    digraph g;
    if (tc.kind)
      g.set_graph_kind(tc.kind);
    auto converter = make_digraph_to_dot_converter(g);
    // The cast gives null for a converter of another class, so comparing it with null tells which
    // one was made.
    EXPECT_EQ(dynamic_cast<cfg_digraph_to_dot_converter *>(converter.get()) != nullptr, tc.cfg)
        << (tc.kind ? tc.kind : "(none)");
  }
}

TEST(DigraphToDot, EdgeFlags) {
  // The first row is the default look; flags change single attributes of it. FAKE or DFS_BACK
  // turns the constraint off, and DFS_BACK wins when both are set. FAKE with FALLTHRU stays dotted
  // and green but takes weight 100 instead of 0. ABNORMAL's red replaces the blue of DFS_BACK and
  // the forestgreen of TRUE_VALUE, and TRUE_VALUE wins over FALSE_VALUE. The last row shows that
  // names match exactly, so "fallthru" and "FAKE " count for nothing.
  struct c {
    std::initializer_list<const char *> flags;
    const char *attrs;
  } cases[] = {
      {{}, "style=\"solid,bold\"; color=black; weight=\"10\"; constraint=true"},
      {{"FAKE"}, "style=dotted; color=green; weight=\"0\"; constraint=false"},
      {{"DFS_BACK"}, "style=\"dotted,bold\"; color=blue; weight=\"10\"; constraint=false"},
      {{"FALLTHRU"}, "style=\"solid,bold\"; color=black; weight=\"100\"; constraint=true"},
      {{"TRUE_VALUE"}, "style=\"solid,bold\"; color=forestgreen; weight=\"10\"; constraint=true"},
      {{"FALSE_VALUE"}, "style=\"solid,bold\"; color=darkorange; weight=\"10\"; constraint=true"},
      {{"ABNORMAL"}, "style=\"solid,bold\"; color=red; weight=\"10\"; constraint=true"},
      {{"DFS_BACK", "FAKE"}, "style=\"dotted,bold\"; color=blue; weight=\"10\"; constraint=false"},
      {{"TRUE_VALUE", "ABNORMAL"},
       "style=\"solid,bold\"; color=red; weight=\"10\"; constraint=true"},
      {{"FAKE", "FALLTHRU"}, "style=dotted; color=green; weight=\"100\"; constraint=false"},
      {{"FAKE", "TRUE_VALUE"}, "style=dotted; color=forestgreen; weight=\"0\"; constraint=false"},
      {{"FALLTHRU", "TRUE_VALUE"},
       "style=\"solid,bold\"; color=black; weight=\"100\"; constraint=true"},
      {{"FALSE_VALUE", "TRUE_VALUE"},
       "style=\"solid,bold\"; color=forestgreen; weight=\"10\"; constraint=true"},
      {{"DFS_BACK", "FALLTHRU", "ABNORMAL"},
       "style=\"dotted,bold\"; color=red; weight=\"10\"; constraint=false"},
      {{"fallthru", "FAKE "}, "style=\"solid,bold\"; color=black; weight=\"10\"; constraint=true"},
  };
  for (const c &tc : cases) {
    digraph g;
    g.set_graph_kind("cfg");
    digraph_node &a = add_node(g, "a");
    digraph_node &b = add_node(g, "b");
    auto edge = std::make_unique<digraph_edge>(g, nullptr, a, b);
    auto flags = strings(tc.flags);
    // A number among the flags must neither fail nor alter the attributes, so each row is checked
    // with one at the end.
    flags->append(std::make_unique<json::integer_number>(1));
    set_array(*edge, cfg_properties::edge_flags, std::move(flags));
    g.add_edge(std::move(edge));
    // The nodes have no node kind, so even in a control-flow graph they print bare, and the edge
    // attributes are all that varies between rows.
    EXPECT_EQ(dot_text(g),
              "digraph {\n    a;\n    b;\n    a -> b [" + std::string(tc.attrs) + "];\n}\n");
  }
}

TEST(DigraphToDot, EdgeWithoutFlagsKeepsItsLabelFirst) {
  digraph g;
  g.set_graph_kind("cfg");
  digraph_node &a = add_node(g, "a");
  digraph_node &b = add_node(g, "b");
  // The edge is given a label of its own, "l", and no flags property at all, unlike the empty
  // array in the table above. Both end in the default style.
  g.add_edge(nullptr, a, b, "l");
  // A probability of 7 adds a second label, "[7%]", after the style and leaves the weight at 10.
  // The edge's own label stays in front of the style attributes.
  g.get_edge(0).set_property(cfg_properties::edge_probability_pc, 7);
  EXPECT_EQ(dot_text(g), "digraph {\n    a;\n    b;\n    a -> b [label=l; style=\"solid,bold\"; "
                         "color=black; weight=\"10\"; constraint=true; label=\"[7%]\"];\n}\n");
}

TEST(DigraphToDot, BasicBlockTables) {
  digraph g;
  g.set_graph_kind("cfg");
  digraph_node &hot = add_block(g, "bb3", "hot");
  // Only this block has an index, and only its table opens with a header row, "<bb 3>:".
  hot.set_property(cfg_properties::bb_index, 3);
  auto phis = strings({"x_1 = PHI <x_0(2)>"});
  // The number in the array yields no row: the expected table has one PHI row and then goes
  // straight on to the statements.
  phis->append(std::make_unique<json::integer_number>(5));
  set_array(hot, cfg_properties::bb_gimple_phis, std::move(phis));
  // Holds characters that are special in markup; inside the HTML label "&&" must come out as
  // "&amp;&amp;" and "<bb 4>" as "&lt;bb 4&gt;".
  set_array(hot, cfg_properties::bb_gimple_stmts, strings({"if (a && b)", "goto <bb 4>;"}));
  digraph_node &cold = add_block(g, "bb4", "cold");
  set_array(cold, cfg_properties::bb_rtl_insns, strings({"(insn 1)"}));
  // The block's own label does not displace the table: both are printed, the own label first.
  cold.set_label("own label");
  // Covers two fallbacks at once: the blank in the id makes DOT quote it wherever it is named, and
  // a kind with no colour of its own is filled lightgrey.
  digraph_node &plain = add_block(g, "bb 5", "other");
  set_array(plain, cfg_properties::bb_gimple_stmts, strings({"return;"}));
  // The edges do more than join the blocks: a block that is no edge's endpoint would be drawn as a
  // cluster, without its table.
  g.add_edge(nullptr, hot, cold, nullptr);
  g.add_edge(nullptr, cold, plain, nullptr);
  const char *const table = "<table border=\"0\" cellborder=\"1\" cellspacing=\"0\">\n";
  const std::string edge_attrs =
      " [style=\"solid,bold\"; color=black; weight=\"10\"; constraint=true];\n";
  // Within a table the rows come in a fixed order: the header, the PHIs, then the statements. The
  // "<" and ">" around each table are DOT's marks for an HTML label and not part of the markup.
  EXPECT_EQ(dot_text(g),
            std::string("digraph {\n") +
                "    bb3 [shape=none; margin=\"0\"; fillcolor=lightpink; label=<" + table +
                "  <tr><td align=\"left\">&lt;bb 3&gt;:</td></tr>\n"
                "  <tr><td align=\"left\">x_1 = PHI &lt;x_0(2)&gt;</td></tr>\n"
                "  <tr><td align=\"left\">if (a &amp;&amp; b)</td></tr>\n"
                "  <tr><td align=\"left\">goto &lt;bb 4&gt;;</td></tr>\n"
                "</table>\n"
                ">];\n"
                "    bb4 [label=\"own label\"; shape=none; margin=\"0\"; fillcolor=lightblue; "
                "label=<" +
                table +
                "  <tr><td align=\"left\">(insn 1)</td></tr>\n"
                "</table>\n"
                ">];\n"
                "    \"bb 5\" [shape=none; margin=\"0\"; fillcolor=lightgrey; label=<" +
                table +
                "  <tr><td align=\"left\">return;</td></tr>\n"
                "</table>\n"
                ">];\n"
                "    bb3 -> bb4" +
                edge_attrs + "    bb4 -> \"bb 5\"" + edge_attrs + "}\n");
}

TEST(DigraphToDot, BlockWithoutContentsHasAnEmptyTable) {
  digraph g;
  g.set_graph_kind("cfg");
  // With no bb_kind the fill is lightgrey, the same as for an unknown kind.
  digraph_node &b = add_block(g, "b", nullptr);
  // The edge makes the block an endpoint, so that it is drawn as a node with a table and not as a
  // cluster.
  g.add_edge(nullptr, b, add_node(g, "c"), nullptr);
  // "dot" takes a table without rows for a syntax error (exit 1, the block
  // drawn with its id), so this one text is not given to it.
  EXPECT_EQ(dot_check::unchecked_dot_text(*g.to_dot_graph()),
            "digraph {\n"
            "    b [shape=none; margin=\"0\"; fillcolor=lightgrey; label=<<table border=\"0\" "
            "cellborder=\"1\" cellspacing=\"0\"/>\n"
            ">];\n"
            "    c;\n"
            "    b -> c [style=\"solid,bold\"; color=black; weight=\"10\"; constraint=true];\n"
            "}\n");
}

TEST(DigraphToDot, LoopClusters) {
  digraph g;
  g.set_graph_kind("cfg");
  // No edge is added in this test, so all three nodes become nested clusters, even "inner", which
  // has no children. A node of kind "function" gets no styling.
  digraph_node &fn = add_node(g, "fn");
  fn.set_property(cfg_properties::node_kind, "function");
  digraph_node &loop = add_node(g, "loop2", &fn);
  loop.set_property(cfg_properties::node_kind, "loop");
  // The loop's number gives the label "loop 2", since the node has no label set here.
  loop.set_property(cfg_properties::loop_num, 2);
  // Depth 4 is one past the three fill colours, so it starts over at grey88, the colour of depth
  // 1.
  loop.set_property(cfg_properties::loop_depth, 4);
  add_node(g, "inner", &loop);
  EXPECT_EQ(dot_text(g), "digraph {\n"
                         "    \n"
                         "    subgraph cluster_fn {\n"
                         "        \n"
                         "        subgraph cluster_loop2 {\n"
                         "            label=\"loop 2\";\n"
                         "            fillcolor=grey88;\n"
                         "            style=filled;\n"
                         "            color=darkgreen;\n"
                         "            labeljust=l;\n"
                         "            penwidth=\"2\";\n"
                         "            \n"
                         "            subgraph cluster_inner {\n"
                         "\n"
                         "            };\n"
                         "\n"
                         "        };\n"
                         "\n"
                         "    };\n"
                         "}\n");
}

TEST(DigraphToDot, LoopDepthColours) {
  // The three greys repeat with depth, so 4 and 7 look like 1. Depths of zero and below get no
  // fill colour but keep the rest of the loop style.
  struct c {
    int64_t depth;
    const char *fill; // null: no fill colour
  } cases[] = {{1, "grey88"}, {2, "grey77"}, {3, "grey66"}, {4, "grey88"},
               {7, "grey88"}, {0, nullptr},  {-1, nullptr}, {-5, nullptr}};
  for (const c &tc : cases) {
    digraph g;
    g.set_graph_kind("cfg");
    digraph_node &loop = add_node(g, "l");
    loop.set_property(cfg_properties::node_kind, "loop");
    loop.set_property(cfg_properties::loop_depth, tc.depth);
    // With a label of its own and no loop number, the cluster shows "L" and no "loop" label.
    loop.set_label("L");
    // Holds the whole line including its newline, so that a depth without a colour leaves no blank
    // line in the expected text.
    const std::string fill = tc.fill ? "        fillcolor=" + std::string(tc.fill) + ";\n" : "";
    EXPECT_EQ(dot_text(g), "digraph {\n    \n    subgraph cluster_l {\n        label=L;\n" + fill +
                               "        style=filled;\n        color=darkgreen;\n"
                               "        labeljust=l;\n        penwidth=\"2\";\n\n    };\n}\n")
        << tc.depth;
  }
}

TEST(DigraphToDot, EndpointsDropTheirChildren) {
  digraph g;
  digraph_node &p = add_node(g, "p q");
  add_node(g, "child", &p);
  digraph_node &r = add_node(g, "r");
  // Being an edge's endpoint, "p q" has to be a plain node for the edge to name it, so it is not
  // drawn as a cluster and "child" is missing from the output.
  g.add_edge(nullptr, p, r, nullptr);
  EXPECT_EQ(dot_text(g), "digraph {\n    \"p q\";\n    r;\n    \"p q\" -> r;\n}\n");
}

TEST(DigraphToDot, InvisibleEdgeTakesTheFirstBlocksInIdOrder) {
  digraph g;
  g.set_graph_kind("cfg");
  digraph_node &fn = add_node(g, "fn");
  // b is added before a, and both are entry blocks. The invisible edge must start at a, so it is
  // the order of ids that decides and not the order of adding.
  digraph_node &b = add_block(g, "b", "entry", &fn);
  digraph_node &a = add_block(g, "a", "entry", &fn);
  digraph_node &z = add_block(g, "z", "exit", &fn);
  // Blocks of another node kind do not count.
  add_node(g, "0", &fn).set_property(cfg_properties::bb_kind, "exit");
  // Makes a, and with the next line b, endpoints along with z, so all three are drawn as nodes
  // inside the cluster of "fn".
  g.add_edge(nullptr, a, z, nullptr);
  g.add_edge(nullptr, b, z, nullptr);
  const std::string text = dot_text(g);
  const std::string last = "    a:s -> z:n [style=invis; constraint=true];\n}\n";
  // Without this stop, a text shorter than the expected tail would make the subtraction below wrap
  // round, and substr would throw.
  ASSERT_GE(text.size(), last.size());
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

TEST(DigraphToDot, NoEntryOrNoExitMeansNoInvisibleEdge) {
  // The invisible edge needs a block of each kind, so either one alone yields none. The lone block
  // is also no endpoint, which is why it prints as an empty cluster without the diamond shape.
  for (const char *only : {"entry", "exit"}) {
    digraph g;
    g.set_graph_kind("cfg");
    add_block(g, "x", only);
    EXPECT_EQ(dot_text(g), "digraph {\n    \n    subgraph cluster_x {\n\n    };\n}\n") << only;
  }
}

TEST(DigraphToDot, RowsForStringArrays) {
  xml::element table("table", false);
  xml::printer xp(table);
  // An empty string still gets a row, with nothing in its cell, and "<b>" is escaped as text. The
  // number appended next gets no row, so four entries make three rows.
  auto arr = strings({"a", "", "<b>"});
  arr->append(std::make_unique<json::integer_number>(1));
  add_rows_for_string_array(*arr, xp);
  text_printer pp;
  table.write_as_xml(&pp, 0, true);
  EXPECT_EQ(std::string(pp_formatted_text(&pp)), "<table>\n"
                                                 "  <tr><td align=\"left\">a</td></tr>\n"
                                                 "  <tr><td align=\"left\"></td></tr>\n"
                                                 "  <tr><td align=\"left\">&lt;b&gt;</td></tr>\n"
                                                 "</table>\n");
}

} // namespace
