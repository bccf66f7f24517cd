// State-node properties and the DOT form of state graphs.
#include "diagnostics/state-graphs-to-dot.h"

#include "../dot-check.h"
#include "../shell-quote.h"

#include "json.h"
#include "pretty-print.h"
#include "test-path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using namespace diagnostics::digraphs;
using namespace diagnostics::state_graphs;
namespace props = state_node_properties;
using props::dynalloc_state_t;
using props::kind_t;

// Builds the DOT graph for g and prints it to a string, so a test compares the full text, blank
// lines and trailing spaces included. The built graph is a temporary that lives until the printed
// string has been returned.
std::string state_dot(const digraph &g, const test_location_manager &mgr) {
  return dot_check::printed_dot(*make_state_dot_graph(g, mgr));
}

// Gives the new node to parent as a child, or to g as a top-level node when parent is null. The
// tree owns the node either way, so the returned reference must not outlive the graph. Only the
// kind is set here; callers add the other properties through the reference.
digraph_node &add_node(digraph &g, const char *id, kind_t kind, digraph_node *parent = nullptr) {
  auto node = std::make_unique<digraph_node>(g, id);
  node->set_property(props::kind_prop, kind);
  // The reference has to be taken before either std::move below, because node is null once
  // ownership has passed on.
  digraph_node &result = *node;
  if (parent)
    parent->add_child(std::move(node));
  else
    g.add_node(std::move(node));
  return result;
}

// Adds a node of kind variable with its name always set. A null type or value leaves that property
// unset, which is different from setting it to empty text: the tests expect the matching table
// cell to be missing altogether.
digraph_node &add_variable(digraph &g, const char *id, const char *name, const char *type,
                           const char *value, digraph_node *parent) {
  digraph_node &v = add_node(g, id, kind_t::variable, parent);
  v.set_property(props::name, name);
  if (type)
    v.set_property(props::type, type);
  if (value)
    v.set_property(props::value_str, value);
  return v;
}

// Lays TEXT out with the real "dot" (which must have nothing to say) and
// runs CHECK, a Python fragment that sees the DOT text as dot_text and the
// laid-out edges as edges and sets ok.
bool ports_check_after_layout(const std::string &text, const std::string &check) {
  // Holds the DOT text, the JSON and the script, so it has to stay alive until the Python process
  // has ended.
  scratch_directory dir;
  // These expectations record a failure but do not return, so the script still runs after a failed
  // layout. Empty or broken JSON then makes json.load raise, and the function returns false as
  // well.
  const probe_run::run_result laid_out = dot_check::run_tool(dir, {"dot", "-Tjson"}, text);
  EXPECT_EQ(laid_out.status, 0);
  EXPECT_EQ(laid_out.err, "");
  const std::string dot_file = dir.write("g.dot", text);
  const std::string json_file = dir.write("g.json", laid_out.out);
  // The check text is pasted between the loading lines and the final sys.exit, so it must be
  // unindented Python and end with a newline. If it never sets ok, the last line raises NameError
  // and the result is false.
  const std::string script =
      dir.write("check.py", "import json, re, sys\n"
                            "dot_text = open(sys.argv[1]).read()\n"
                            "edges = json.load(open(sys.argv[2]))['edges']\n" +
                                check + "sys.exit(0 if ok else 1)\n");
  // The command passes through a shell, so each path is quoted. The argument order matters: the
  // script reads the DOT text from argv[1] and the JSON from argv[2].
  const std::string command = shell_quoted(WOX_PYTHON) + " " + shell_quoted(script) + " " +
                              shell_quoted(dot_file) + " " + shell_quoted(json_file);
  // Only a zero status counts as success, so an uncaught Python exception, a shell that cannot
  // start the interpreter and ok being false all end up as false.
  return std::system(command.c_str()) == 0;
}

// Stops before the closing bracket so that a test can append either ">" for a plain table or a
// port attribute followed by ">".
const char *const table_start = "<table border=\"0\" cellborder=\"1\" cellspacing=\"0\"";

// The expected header row of a table: one coloured cell spanning the given number of columns. A
// null port leaves the attribute out. The title is inserted as it stands, so any text needing HTML
// escapes must come in already escaped.
std::string title_row(int columns, const char *color, const std::string &title,
                      const char *port = nullptr) {
  return "  <tr><td colspan=\"" + std::to_string(columns) + "\" cellpadding=\"5\" bgcolor=\"" +
         color + "\"" + (port ? std::string(" port=\"") + port + "\"" : "") +
         "><font color=\"white\">" + title + "</font></td></tr>\n";
}

// Wraps cell text the way the tables print names, types and values. Nothing is escaped here, which
// is why the expected value of a pointer to buf is passed as "&amp;buf".
std::string blue(const std::string &text) {
  return "<font color=\"blue\">" + text + "</font>";
}

// Typed keys and plain string keys share the same stored property. The test reads each before it
// is set, after a typed write, and after writes that a typed read cannot interpret.
TEST(StateNodeProperties, ReadsAndFallbacks) {
  digraph g;
  digraph_node node(g, "n");
  // With nothing stored, the enum keys fall back to a fixed member, other or unknown, while a
  // string key gives a null pointer.
  EXPECT_EQ(node.get_property(props::kind_prop), kind_t::other);
  EXPECT_EQ(node.get_property(props::dynalloc_state_prop), dynalloc_state_t::unknown);
  EXPECT_EQ(node.get_property(props::type), nullptr);
  node.set_property(props::kind_prop, kind_t::stack);
  node.set_property(props::dynalloc_state_prop, dynalloc_state_t::freed);
  node.set_property(props::type, "const char *");
  EXPECT_EQ(node.get_property(props::kind_prop), kind_t::stack);
  EXPECT_EQ(node.get_property(props::dynalloc_state_prop), dynalloc_state_t::freed);
  EXPECT_STREQ(node.get_property(props::type), "const char *");
  // A typed write is stored as the enumerator's name, so a string key with the same text reads
  // back "stack" and "freed".
  EXPECT_STREQ(node.get_property(string_key("wox/diagnostic_state_node/kind")), "stack");
  EXPECT_STREQ(node.get_property(string_key("wox/diagnostic_state_node/dynalloc-state")), "freed");

  // This key writes any JSON value under the name that kind_prop reads, which lets the test store
  // an integer where a string is expected.
  const value_key raw_kind("wox/diagnostic_state_node/kind");
  node.set_property(raw_kind, std::make_unique<json::integer_number>(3));
  EXPECT_EQ(node.get_property(props::kind_prop), kind_t::other);
  // Names are matched with case, so "Stack" and, below, "Freed" are unknown names. They give the
  // fallback, not an error, and the valid value stored earlier no longer shows through.
  node.set_property(raw_kind, std::make_unique<json::string>("Stack"));
  EXPECT_EQ(node.get_property(props::kind_prop), kind_t::other);
  node.set_property(string_key("wox/diagnostic_state_node/dynalloc-state"), "Freed");
  EXPECT_EQ(node.get_property(props::dynalloc_state_prop), dynalloc_state_t::unknown);
}

// Pins the full text of every key listed. The spellings mix hyphens and underscores
// ("dynamic-extents" but "num_bits"), so they cannot be derived from the C++ identifiers by one
// rule.
TEST(StateNodeProperties, KeyTexts) {
  const std::pair<const char *, const char *> keys[] = {
      {props::kind_prop.get_text(), "kind"},
      {props::function.get_text(), "function"},
      {props::dynamic_extents.get_text(), "dynamic-extents"},
      {props::name.get_text(), "name"},
      {props::type.get_text(), "type"},
      {props::value.get_text(), "value"},
      {props::value_str.get_text(), "value_str"},
      {props::index.get_text(), "index"},
      {props::bits.get_text(), "bits"},
      {props::num_bits.get_text(), "num_bits"},
      {props::deallocator.get_text(), "deallocator"},
      {props::expected_deallocators.get_text(), "expected-deallocators"},
      {props::dynalloc_state_prop.get_text(), "dynalloc-state"},
  };
  for (auto &[text, suffix] : keys)
    EXPECT_EQ(std::string(text), std::string("wox/diagnostic_state_node/") + suffix);
}

// Checks both directions of the enum-to-name mapping. The arrays are in enumerator order, because
// the index is cast straight to the enum: kind_t(3) must be stack. Reordering the enum or adding a
// member in the middle means changing the array and the loop bound together.
TEST(StateNodeProperties, NamesRoundTrip) {
  const char *kinds[] = {
      "globals",         "code",     "function", "stack",   "stack-frame", "heap", "thread-local",
      "dynalloc-buffer", "variable", "field",    "padding", "element",     "other"};
  for (int i = 0; i < 13; i++) {
    EXPECT_STREQ(state_node_kind_to_string(kind_t(i)), kinds[i]);
    // Starts as the first kind, so for each later index the comparison below passes only if the
    // parse really wrote its result.
    kind_t k = kind_t::globals;
    EXPECT_TRUE(state_node_kind_from_string(kinds[i], k));
    EXPECT_EQ(k, kind_t(i));
  }
  const char *states[] = {"unknown", "nonnull", "unchecked", "freed"};
  for (int i = 0; i < 4; i++) {
    EXPECT_STREQ(dynalloc_state_to_string(dynalloc_state_t(i)), states[i]);
    // Starts as the last state, so for indexes 0 to 2 the comparison shows that the parse stored a
    // value.
    dynalloc_state_t s = dynalloc_state_t::freed;
    EXPECT_TRUE(dynalloc_state_from_string(states[i], s));
    EXPECT_EQ(s, dynalloc_state_t(i));
  }
  // The real name is "thread-local" with a hyphen. A failed parse must return false and leave the
  // caller's variable as it was, so k is still heap.
  kind_t k = kind_t::heap;
  EXPECT_FALSE(state_node_kind_from_string("thread_local", k));
  EXPECT_EQ(k, kind_t::heap);
}

// The node defaults and the memory-regions cluster are printed even for a graph with no nodes. The
// line holding only four spaces is part of the expected text.
TEST(StateDotGraph, Empty) {
  digraph g;
  test_location_manager mgr;
  EXPECT_EQ(state_dot(g, mgr), "digraph {\n"
                               "    node [shape=plaintext];\n"
                               "    \n"
                               "    subgraph cluster_memory_regions {\n"
                               "\n"
                               "    };\n"
                               "}\n");
}

// A globals node becomes a subgraph named after its id, and the variable inside it becomes a table
// of its own. No edge touches x, so no cell has a port, and x is the root of its table, so its row
// has no indenting cell.
TEST(StateDotGraph, GlobalsWithOneVariable) {
  digraph g;
  digraph_node &globals = add_node(g, "globals", kind_t::globals);
  add_variable(g, "x", "x", "int", "42", &globals);
  test_location_manager mgr;
  EXPECT_EQ(state_dot(g, mgr), std::string("digraph {\n"
                                           "    node [shape=plaintext];\n"
                                           "    \n"
                                           "    subgraph cluster_memory_regions {\n"
                                           "        \n"
                                           "        subgraph cluster_globals {\n"
                                           "            label=Globals;\n"
                                           "            x [shape=plaintext; label=<") +
                                   table_start + ">\n  <tr><td>" + blue("x") +
                                   "</td><td align=\"right\">" + blue("int") +
                                   "</td><td align=\"left\">" + blue("42") +
                                   "</td></tr>\n</table>\n>];\n"
                                   "\n"
                                   "        };\n"
                                   "\n"
                                   "    };\n"
                                   "}\n");
}

// The stack and everything below it share one table, while the heap is a cluster with a separate
// table for each buffer. The edge therefore names the node "stack" and picks out p by port,
// leaving from the east side of its value cell. The stack tree is three levels deep: p's row has
// an indent of two columns plus name, type and value, which matches the title span of 5.
TEST(StateDotGraph, PointerToFreedBuffer) {
  digraph g;
  test_function main_fn{"main"};
  digraph_node &stack = add_node(g, "stack", kind_t::stack);
  digraph_node &frame = add_node(g, "frame", kind_t::stack_frame, &stack);
  // The node keeps only a pointer, so main_fn has to outlive the call that renders the graph; its
  // name supplies the "Frame: main" title.
  frame.m_logical_loc = &main_fn;
  digraph_node &p = add_variable(g, "p", "p", "char *", "&buf", &frame);
  digraph_node &heap = add_node(g, "heap", kind_t::heap);
  digraph_node &buf = add_node(g, "buf", kind_t::dynalloc_buffer, &heap);
  // The freed state decides the title text and the red used both for that title and for the edge
  // pointing at the buffer.
  buf.set_property(props::dynalloc_state_prop, dynalloc_state_t::freed);
  g.add_edge(nullptr, p, buf, nullptr);
  test_location_manager mgr;
  EXPECT_EQ(state_dot(g, mgr),
            std::string("digraph {\n"
                        "    node [shape=plaintext];\n"
                        "    \n"
                        "    subgraph cluster_memory_regions {\n"
                        "        stack [shape=plaintext; label=<") +
                table_start + ">\n" + title_row(5, "#0088ce", "Stack") +
                title_row(5, "#393f44", "Frame: main") + "  <tr><td colspan=\"2\"> </td><td>" +
                blue("p") + "</td><td align=\"right\">" + blue("char *") +
                "</td><td align=\"left\" port=\"p\">" + blue("&amp;buf") + "</td></tr>\n" +
                "</table>\n>];\n"
                "        \n"
                "        subgraph cluster_heap {\n"
                "            label=Heap;\n"
                "            buf [shape=plaintext; label=<" +
                table_start + " port=\"buf\">\n" + title_row(3, "#cc0000", "Freed buffer", "buf") +
                "</table>\n>];\n"
                "\n"
                "        };\n"
                "\n"
                "    };\n"
                "    stack:p:e -> buf:buf [color=\"#cc0000\"];\n"
                "}\n");
}

// DOT reads a colon in a port reference as a compass point, so node ids
// with colons get colon-free ports, kept apart from every other node id
// ("p_q" is taken, so "p:q" becomes "p_q_1"); the edges land on the ports
// the tables declare, and "dot" has nothing to say.
TEST(StateDotGraph, PortsOfIdsWithColons) {
  digraph g;
  test_function main_fn{"main"};
  digraph_node &stack = add_node(g, "stack", kind_t::stack);
  digraph_node &frame = add_node(g, "frame", kind_t::stack_frame, &stack);
  frame.m_logical_loc = &main_fn;
  digraph_node &p = add_variable(g, "p:q", "p", "char *", "&buf", &frame);
  // Added after "p:q" on purpose: an id that is already usable as a port keeps its own spelling
  // whatever the order, and the rewritten one takes the suffix.
  digraph_node &other = add_variable(g, "p_q", "r", "char *", "&buf", &frame);
  digraph_node &heap = add_node(g, "heap", kind_t::heap);
  digraph_node &buf = add_node(g, "b:uf", kind_t::dynalloc_buffer, &heap);
  buf.set_property(props::dynalloc_state_prop, dynalloc_state_t::freed);
  g.add_edge(nullptr, p, buf, nullptr);
  g.add_edge(nullptr, other, buf, nullptr);
  test_location_manager mgr;
  const std::string text = state_dot(g, mgr);
  EXPECT_NE(text.find("<td align=\"left\" port=\"p_q_1\">"), std::string::npos) << text;
  EXPECT_NE(text.find("<td align=\"left\" port=\"p_q\">"), std::string::npos) << text;
  EXPECT_NE(text.find(table_start + std::string(" port=\"b_uf\">")), std::string::npos) << text;
  // The node id keeps its colon and is quoted, while the port next to it is the rewritten one. The
  // two edges come out in the order they were added.
  EXPECT_NE(text.find("    stack:p_q_1:e -> \"b:uf\":b_uf [color=\"#cc0000\"];\n"
                      "    stack:p_q:e -> \"b:uf\":b_uf [color=\"#cc0000\"];\n"),
            std::string::npos)
      << text;

  // The layout reports a tail port with its compass point, such as "p_q_1:e". Cutting at the first
  // colon gives "p_q_1", which is enough here because the ports themselves contain no colon.
  EXPECT_TRUE(ports_check_after_layout(
      text, "declared = set(re.findall(r'port=\"([^\"]*)\"', dot_text))\n"
            "ends = [e[k].split(':')[0] for e in edges for k in ('tailport', 'headport')]\n"
            "ok = len(edges) == 2 and set(ends) <= declared\n"));
}

// Ids that the writers would merge (bytes that are not UTF-8 all become
// U+FFFD, a control character its control picture) or that read otherwise
// in a port attribute than in a port reference ("&", a backslash before
// the quote), and a long id: every pointer keeps a port of its own, each
// edge leaves from the one its row declares, and "dot" has nothing to say.
TEST(StateDotGraph, PortsOfIdsTheWritersWouldMerge) {
  // The literals are split before "b" because b is a hex digit and would otherwise be read as part
  // of the \x escape. The fourth entry is the UTF-8 form of the control picture for the byte in
  // the third, and the fifth is U+FFFD itself, so both meet ids that would be rewritten to them.
  // The last two are equally long and differ only in their final byte.
  const std::string ids[] = {"a\xff"
                             "b",
                             "a\xfe"
                             "b",
                             "a\x01"
                             "b",
                             "a\xe2\x90\x81"
                             "b",
                             "a\xef\xbf\xbd"
                             "b",
                             "x&y",
                             "x&amp;y",
                             "t\\",
                             std::string(300, 'L'),
                             std::string(299, 'L') + "\xff"};
  digraph g;
  test_function main_fn{"main"};
  digraph_node &stack = add_node(g, "stack", kind_t::stack);
  digraph_node &frame = add_node(g, "frame", kind_t::stack_frame, &stack);
  frame.m_logical_loc = &main_fn;
  digraph_node &heap = add_node(g, "heap", kind_t::heap);
  digraph_node &buf = add_node(g, "buf", kind_t::dynalloc_buffer, &heap);
  // Every row has the same name, type and value, so only the ids can tell the ports apart.
  for (const std::string &id : ids)
    g.add_edge(nullptr, add_variable(g, id.c_str(), "p", "char *", "&buf", &frame), buf, nullptr);
  test_location_manager mgr;
  const std::string text = state_dot(g, mgr);

  // Here rsplit removes just the trailing compass point. Tails come from what dot understood and
  // declared from the raw attribute text, so the subset test holds only if a port reads the same
  // in both places. Comparing the set size with the edge count catches two rows sharing a port,
  // and the length limit means the two ids of 300 characters must get shorter ports.
  EXPECT_TRUE(
      ports_check_after_layout(text, "declared = re.findall(r'port=\"([^\"]*)\"', dot_text)\n"
                                     "tails = [e['tailport'].rsplit(':', 1)[0] for e in edges]\n"
                                     "ok = len(edges) == " +
                                         std::to_string(std::size(ids)) +
                                         " and len(set(tails)) == len(edges)\n"
                                         "ok = ok and set(tails) <= set(declared)\n"
                                         "ok = ok and all(len(p) < 300 for p in declared)\n"))
      << text;
}

// Runs through combinations of state, type and extents. Freed ignores both texts, the unchecked
// wording appears only when extents are known, and with neither text the title is a single space.
// The unchecked and freed colours also apply to the incoming edge.
TEST(StateDotGraph, BufferTitlesAndColours) {
  // A null type or extents means the property is never set on the buffer.
  struct c {
    dynalloc_state_t state;
    const char *type, *extents;
    const char *title, *color;
    const char *edge_color; // null: none
  } cases[] = {
      {dynalloc_state_t::unknown, "int", "4", "int (4 byte allocation)", "#393f44", nullptr},
      {dynalloc_state_t::nonnull, "int", nullptr, "int", "#393f44", nullptr},
      {dynalloc_state_t::nonnull, nullptr, "8", "8 byte allocation", "#393f44", nullptr},
      {dynalloc_state_t::unknown, nullptr, nullptr, " ", "#393f44", nullptr},
      {dynalloc_state_t::unchecked, "int", "4", "int (unchecked 4 byte allocation)", "#ec7a08",
       "#ec7a08"},
      {dynalloc_state_t::unchecked, nullptr, "4", "Unchecked 4 byte allocation", "#ec7a08",
       "#ec7a08"},
      {dynalloc_state_t::unchecked, "struct s", nullptr, "struct s", "#ec7a08", "#ec7a08"},
      {dynalloc_state_t::unchecked, nullptr, nullptr, " ", "#ec7a08", "#ec7a08"},
      {dynalloc_state_t::freed, "int", "4", "Freed buffer", "#cc0000", "#cc0000"},
  };
  for (const c &tc : cases) {
    digraph g;
    // Both nodes are added at the top level, so there is no stack table or heap cluster around
    // them. The variable is its own table, which is why the edge starts at "v:v:e", and the buffer
    // is indented by only eight spaces.
    digraph_node &v = add_variable(g, "v", "v", nullptr, "p", nullptr);
    digraph_node &buf = add_node(g, "b", kind_t::dynalloc_buffer);
    buf.set_property(props::dynalloc_state_prop, tc.state);
    if (tc.type)
      buf.set_property(props::type, tc.type);
    if (tc.extents)
      buf.set_property(props::dynamic_extents, tc.extents);
    g.add_edge(nullptr, v, buf, nullptr);
    test_location_manager mgr;
    const std::string text = state_dot(g, mgr);
    // The port "b" is expected twice, once on the table and once on its title cell.
    const std::string expected_buffer = std::string("        b [shape=plaintext; label=<") +
                                        table_start + " port=\"b\">\n" +
                                        title_row(3, tc.color, tc.title, "b") + "</table>\n>];\n";
    EXPECT_NE(text.find(expected_buffer), std::string::npos) << tc.title << "\n" << text;
    // Includes the closing brace of the graph, so the comparison also proves that this edge is the
    // last thing printed. Without a colour the whole attribute list is absent, not empty.
    const std::string edge =
        std::string("    v:v:e -> b:b") +
        (tc.edge_color ? " [color=\"" + std::string(tc.edge_color) + "\"]" : "") + ";\n}\n";
    // std::min keeps the start offset from wrapping below zero if the text is shorter than the
    // expected ending. In that case the whole text is compared and the test fails normally, where
    // substr would have thrown.
    EXPECT_EQ(text.substr(text.size() - std::min(text.size(), edge.size())), edge) << tc.title;
  }
}

// Rows are indented by depth: none for s, a span of 1 for its fields and 2 for the array element.
// Fields print as ".a" and elements as "[0]", and the padding node yields no row.
TEST(StateDotGraph, NestedRowsAndPorts) {
  digraph g;
  // A struct holding an array and a field; only nodes with a value hide
  // their children.
  digraph_node &s = add_variable(g, "s", "s", "struct S", nullptr, nullptr);
  digraph_node &arr = add_node(g, "s.a", kind_t::field, &s);
  arr.set_property(props::name, "a");
  digraph_node &e0 = add_node(g, "s.a[0]", kind_t::element, &arr);
  e0.set_property(props::index, "0");
  e0.set_property(props::value_str, "7");
  add_node(g, "pad", kind_t::padding, &s);
  digraph_node &f = add_node(g, "s.f", kind_t::field, &s);
  f.set_property(props::name, "f");
  f.set_property(props::value_str, "0x1");
  // Its parent f has a value, so this element must not appear in the expected text.
  add_node(g, "hidden", kind_t::element, &f).set_property(props::index, "9");
  // A pointer into the struct's field, and one whose source shows no value.
  g.add_edge(nullptr, f, arr, nullptr);
  // No edge line is expected for this one, since arr has no value cell to leave from. As its
  // target, f still gets the ports on its row and name cell.
  g.add_edge(nullptr, arr, f, nullptr);
  test_location_manager mgr;
  EXPECT_EQ(state_dot(g, mgr),
            std::string("digraph {\n"
                        "    node [shape=plaintext];\n"
                        "    \n"
                        "    subgraph cluster_memory_regions {\n"
                        "        s [shape=plaintext; label=<") +
                table_start + ">\n" + "  <tr><td>" + blue("s") + "</td><td align=\"right\">" +
                blue("struct S") + "</td></tr>\n" +
                "  <tr port=\"s.a\"><td colspan=\"1\"> </td><td port=\"s.a\">" + blue(".a") +
                "</td></tr>\n" + "  <tr><td colspan=\"2\"> </td><td>" + blue("[0]") +
                "</td><td align=\"left\">" + blue("7") + "</td></tr>\n" +
                "  <tr port=\"s.f\"><td colspan=\"1\"> </td><td port=\"s.f\">" + blue(".f") +
                "</td><td align=\"left\" port=\"s.f\">" + blue("0x1") + "</td></tr>\n" +
                "</table>\n>];\n"
                "\n"
                "    };\n"
                "    s:\"s.f\":e -> s:\"s.a\";\n"
                "}\n");
}

// A frame with no name to show gets no title row, but its variables keep the same indent of two
// columns. Code, thread-local and other nodes become clusters named after their ids, and of these
// only code has a label.
TEST(StateDotGraph, FrameWithoutNameAndOtherKinds) {
  digraph g;
  test_function nameless{nullptr};
  digraph_node &stack = add_node(g, "stack", kind_t::stack);
  digraph_node &frame = add_node(g, "frame", kind_t::stack_frame, &stack);
  frame.m_logical_loc = &nameless;
  // With the type missing, the value cell follows the name directly; no empty cell fills the gap.
  add_variable(g, "i", "i", nullptr, "1", &frame);
  // A frame without a logical location is listed the same way.
  digraph_node &bare = add_node(g, "bare", kind_t::stack_frame, &stack);
  // With neither type nor value, the row ends after the name.
  add_variable(g, "j", "j", nullptr, nullptr, &bare);
  digraph_node &code = add_node(g, "code", kind_t::code);
  add_node(g, "tl", kind_t::thread_local_, &code);
  add_node(g, "unknown", kind_t::other);
  test_location_manager mgr;
  EXPECT_EQ(state_dot(g, mgr), std::string("digraph {\n"
                                           "    node [shape=plaintext];\n"
                                           "    \n"
                                           "    subgraph cluster_memory_regions {\n"
                                           "        stack [shape=plaintext; label=<") +
                                   table_start + ">\n" + title_row(5, "#0088ce", "Stack") +
                                   "  <tr><td colspan=\"2\"> </td><td>" + blue("i") +
                                   "</td><td align=\"left\">" + blue("1") + "</td></tr>\n" +
                                   "  <tr><td colspan=\"2\"> </td><td>" + blue("j") +
                                   "</td></tr>\n" +
                                   "</table>\n>];\n"
                                   "        \n"
                                   "        subgraph cluster_code {\n"
                                   "            label=Code;\n"
                                   "            \n"
                                   "            subgraph cluster_tl {\n"
                                   "\n"
                                   "            };\n"
                                   "\n"
                                   "        };\n"
                                   "        \n"
                                   "        subgraph cluster_unknown {\n"
                                   "\n"
                                   "        };\n"
                                   "\n"
                                   "    };\n"
                                   "}\n");
}

// Depth counts the node itself, so a leaf has depth 1. With children the longest branch decides:
// a, b, d gives 3, and the shorter branch through c does not matter.
TEST(StateDotGraph, TreeDepth) {
  digraph g;
  digraph_node &a = add_node(g, "a", kind_t::variable);
  EXPECT_EQ(state_dot_graph::get_tree_depth(a), 1);
  digraph_node &b = add_node(g, "b", kind_t::field, &a);
  add_node(g, "c", kind_t::field, &a);
  add_node(g, "d", kind_t::element, &b);
  EXPECT_EQ(state_dot_graph::get_tree_depth(a), 3);
}

// Uses add_node because add_variable would always set a name. Rendering a variable without one
// must end the process, not print a row with a gap.
TEST(StateDotGraphDeathTest, VariableWithoutName) {
  digraph g;
  add_node(g, "v", kind_t::variable);
  test_location_manager mgr;
  // The statement runs in a child process, and the text is matched as a regular expression against
  // what that process writes to stderr.
  EXPECT_DEATH(state_dot(g, mgr), "internal compiler error");
}

} // namespace
