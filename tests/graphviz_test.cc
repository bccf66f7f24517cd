#include "graphviz.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../fuzz/structured-output-checks.h"
#include "dot-check.h"
#include "pretty-print.h"
#include "xml.h"

namespace {

using dot_check::accepted_by_dot;
using dot_check::printed_dot;

std::string print(const dot::ast_node &node) {
  text_printer pp;
  dot_writer writer(&pp);
  node.print(writer);
  return pp_formatted_text(&pp);
}

TEST(DotId, IdentifierRule) {
  struct c {
    const char *text;
    bool identifier;
  } cases[] = {
      {"foo", true},          {"foo42", true}, {"_", true},
      {"_9", true},           {"Node", true},  {"node", true},
      {"hello world", false}, {"42", false},   {"", false},
      {"a-b", false},         {"a.b", false},  {"\xc3\xa9", false},
      {"caf\xc3\xa9", false},
  };
  for (const c &tc : cases)
    EXPECT_EQ(dot::id::is_identifier_p(tc.text), tc.identifier) << tc.text;
}

TEST(DotId, PrintedForms) {
  struct c {
    std::string text;
    const char *printed;
  } cases[] = {
      {"foo", "foo"},
      {"", "\"\""},
      {"hello world", "\"hello world\""},
      {"a\"b", "\"a\\\"b\""},
      // Line ends, which "dot" may drop or join, as references.
      {"a\nb", "\"a&#x240a;b\""},
      {"a\r\nb", "\"a&#x240d;&#x240a;b\""},
      {"42", "\"42\""},
      // Label escapes keep their single backslash.
      {"left\\lright\\n", "\"left\\lright\\n\""},
      {"a\\\\b", "\"a\\\\b\""},
      // Backslashes that would escape the closing quote or a quote are
      // doubled.
      {"C:\\", "\"C:\\\\\""},
      {"C:\\\\", "\"C:\\\\\\\\\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},
      {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
      {"a\\\nb", "\"a\\&#x240a;b\""},
      {"\\", "\"\\\\\""},
      // Keywords, in any case, are quoted; near misses are not.
      {"node", "\"node\""},
      {"Graph", "\"Graph\""},
      {"EDGE", "\"EDGE\""},
      {"digraph", "\"digraph\""},
      {"subGraph", "\"subGraph\""},
      {"strict", "\"strict\""},
      {"nodes", "nodes"},
      {"edg", "edg"},
  };
  for (const c &tc : cases) {
    EXPECT_EQ(print(dot::id(tc.text)), tc.printed) << tc.text;
    EXPECT_TRUE(accepted_by_dot(dot_check::graph_naming(tc.printed))) << tc.text;
  }
}

// An attribute value keeps its line ends as they are, a backslash run
// before a newline or a CR doubled so that it joins no lines and loses no
// backslash; its key, like every id, writes them as references.
TEST(DotAttr, ValuesKeepLineEnds) {
  struct c {
    const char *key;
    const char *value;
    const char *printed;
  } cases[] = {
      {"label", "a\nb", "label=\"a\nb\""},
      {"label", "a\r\nb\r", "label=\"a\r\nb\r\""},
      {"label", "a\\\nb", "label=\"a\\\\\nb\""},
      {"label", "a\\\\\nb", "label=\"a\\\\\\\\\nb\""},
      {"label", "a\\\r\nb", "label=\"a\\\\\r\nb\""},
      {"label", "a\\\rb\\\\\r", "label=\"a\\\\\rb\\\\\\\\\r\""},
      {"label", "a\"\nb", "label=\"a\\\"\nb\""},
      {"label", "\n", "label=\"\n\""},
      {"tooltip", "x\001\ny&", "tooltip=\"x&#x2401;\ny&amp;\""},
      {"a\nb", "c\nd", "\"a&#x240a;b\"=\"c\nd\""},
  };
  for (const c &tc : cases) {
    const std::string printed = print(dot::attr(tc.key, tc.value));
    EXPECT_EQ(printed, tc.printed) << tc.value;
    EXPECT_TRUE(accepted_by_dot("digraph {\n    n [" + printed + "];\n}\n")) << tc.value;
  }
  dot::node_stmt node("a\nb");
  node.set_label("a\nb");
  EXPECT_EQ(print(node), "\"a&#x240a;b\" [label=\"a\nb\"]");
  dot::stmt_list statements;
  statements.add_assignment("label", "g\nh");
  EXPECT_EQ(print(statements), "label=\"g\nh\";\n");
}

// "dot" reads no quoted string of 16384 bytes or more: long texts are
// written as pieces joined with "+", never split right after a backslash
// (which would escape the closing quote).
TEST(DotId, LongTextsAreJoinedPieces) {
  const std::string a(1023, 'a');
  const std::string text = a + "\\\\x" + std::string(20000, 'b');
  const std::string printed = print(dot::id(text));
  EXPECT_EQ(printed.substr(0, 1032), "\"" + a + "\\\\x\" + \"");
  EXPECT_EQ(printed.find("\" + \"", 1032), 1032u + 1024u);
  EXPECT_TRUE(accepted_by_dot(dot_check::graph_naming(printed)));
  std::string joined;
  for (size_t pos = 1; pos < printed.size();) {
    const size_t end = printed.find('"', pos);
    joined += printed.substr(pos, end - pos);
    pos = end + 5;
  }
  EXPECT_EQ(joined, a + "\\\\x" + std::string(20000, 'b'));
}

TEST(DotId, KindsFollowTheRule) {
  EXPECT_EQ(dot::id("foo").get_kind(), dot::id::kind::identifier);
  EXPECT_EQ(dot::id("a b").get_kind(), dot::id::kind::quoted);
  EXPECT_EQ(dot::id("node").get_kind(), dot::id::kind::quoted);
  xml::element b("b", false);
  b.add_text("x & y");
  const dot::id html(b);
  EXPECT_EQ(html.get_kind(), dot::id::kind::html);
  EXPECT_EQ(html.get_text(), "<b>\n  x &amp; y\n</b>\n");
  EXPECT_EQ(print(html), "<<b>\n  x &amp; y\n</b>\n>");
  EXPECT_TRUE(accepted_by_dot(dot_check::graph_naming(print(html))));
}

TEST(DotCompassPt, Parse) {
  const char *names[] = {"n", "ne", "e", "se", "s", "sw", "w", "nw", "c"};
  for (int i = 0; i < 9; i++) {
    dot::compass_pt pt = dot::compass_pt((i + 1) % 9);
    EXPECT_TRUE(parse_compass_pt(names[i], pt)) << names[i];
    EXPECT_EQ(int(pt), i) << names[i];
  }
  for (const char *text : {"", "N", "NE", "north", "cc", "e "}) {
    dot::compass_pt pt = dot::compass_pt::sw;
    EXPECT_FALSE(parse_compass_pt(text, pt)) << text;
    EXPECT_EQ(pt, dot::compass_pt::sw) << text;
  }
}

TEST(DotNodes, PortsAndStatements) {
  EXPECT_EQ(print(dot::node_id("a", dot::port("f1", dot::compass_pt::ne))), "a:f1:ne");
  EXPECT_EQ(print(dot::node_id("a", dot::port(dot::compass_pt::s))), "a:s");
  EXPECT_EQ(print(dot::node_id("a b", dot::port("p q"))), "\"a b\":\"p q\"");
  EXPECT_EQ(print(dot::node_stmt("a")), "a");
  dot::attr_stmt edges(dot::attr_stmt::kind::edge);
  edges.m_attrs.add("color", "red");
  EXPECT_EQ(print(edges), "edge [color=red]");
  EXPECT_EQ(print(dot::attr_stmt(dot::attr_stmt::kind::graph)), "graph");
  dot::edge_stmt chain(dot::node_id("a"), dot::node_id("b"));
  chain.m_node_ids.emplace_back(dot::id("c"));
  EXPECT_EQ(print(chain), "a -> b -> c");
  EXPECT_EQ(print(dot::assign_stmt("rankdir", "LR")), "rankdir=LR");
  EXPECT_TRUE(accepted_by_dot("digraph {\n    a:f1:ne;\n    \"a b\":\"p q\";\n"
                              "    edge [color=red];\n    a -> b -> c;\n    rankdir=LR;\n}\n"));
}

TEST(DotNodes, CopiesAreDeep) {
  auto original = std::make_unique<dot::node_id>("a", dot::port("f0", dot::compass_pt::w));
  const dot::node_id copy(*original);
  ASSERT_NE(copy.m_port, nullptr);
  EXPECT_NE(copy.m_port.get(), original->m_port.get());
  EXPECT_NE(copy.m_port->m_id.get(), original->m_port->m_id.get());
  EXPECT_NE(copy.m_port->m_compass_pt.get(), original->m_port->m_compass_pt.get());
  original.reset();
  EXPECT_EQ(print(copy), "a:f0:w");
}

std::unique_ptr<dot::graph> trivial_graph() {
  auto g = std::make_unique<dot::graph>();
  g->m_stmt_list.add_stmt(std::make_unique<dot::node_stmt>("a"));
  auto b = std::make_unique<dot::node_stmt>("b");
  b->set_label("This is node b");
  b->m_attrs.add("color", "green");
  g->m_stmt_list.add_stmt(std::move(b));
  auto e = std::make_unique<dot::edge_stmt>(dot::node_id("a"), dot::node_id("b"));
  e->set_label("I'm an edge");
  g->m_stmt_list.add_stmt(std::move(e));
  return g;
}

TEST(DotGraph, Trivial) {
  EXPECT_EQ(printed_dot(*trivial_graph()), "digraph {\n"
                                           "    a;\n"
                                           "    b [label=\"This is node b\"; color=green];\n"
                                           "    a -> b [label=\"I'm an edge\"];\n"
                                           "}\n");
}

// The runner against the real "dot": the picture is kept from the marker on.
TEST(SvgRunner, RealDot) {
  std::unique_ptr<xml::node> svg = make_svg_document_buffer_from_graph(*trivial_graph());
  ASSERT_NE(svg, nullptr) << "no picture: is \"dot\" on PATH?";
  text_printer pp;
  svg->write_as_xml(&pp, 0, false);
  const std::string text = pp_formatted_text(&pp);
  EXPECT_TRUE(dot_check::is_svg_picture(text));
  EXPECT_NE(text.find("This is node b"), std::string::npos);
}

// An HTML-like table whose rows are given as (whitespace-preserving, cells)
// pairs, each cell as (attributes, text) with <BR/> splitting the text.
struct cell {
  std::vector<std::pair<const char *, const char *>> attrs;
  std::vector<const char *> lines;
};
std::unique_ptr<xml::element> table(std::vector<std::pair<const char *, const char *>> attrs,
                                    std::vector<std::pair<bool, std::vector<cell>>> rows) {
  auto t = std::make_unique<xml::element>("TABLE", false);
  for (auto &[name, value] : attrs)
    t->set_attr(name, value);
  for (auto &[preserve, cells] : rows) {
    auto tr = std::make_unique<xml::element>("TR", preserve);
    for (cell &c : cells) {
      auto td = std::make_unique<xml::element>("TD", true);
      for (auto &[name, value] : c.attrs)
        td->set_attr(name, value);
      for (size_t i = 0; i < c.lines.size(); i++) {
        if (i > 0)
          td->add_child(std::make_unique<xml::element>("BR", false));
        td->add_text(c.lines[i]);
      }
      tr->add_child(std::move(td));
    }
    t->add_child(std::move(tr));
  }
  return t;
}

TEST(DotGraph, LayoutExample) {
  const std::vector<std::pair<const char *, const char *>> borders = {
      {"BORDER", "0"}, {"CELLBORDER", "1"}, {"CELLSPACING", "0"}};
  auto with_padding = borders;
  with_padding.emplace_back("CELLPADDING", "4");
  auto struct1 = table(
      borders,
      {{true, {{{}, {"left"}}, {{{"PORT", "f1"}}, {"mid dle"}}, {{{"PORT", "f2"}}, {"right"}}}}});
  auto struct2 = table(borders, {{true, {{{{"PORT", "f0"}}, {"one"}}, {{}, {"two"}}}}});
  auto struct3 =
      table(with_padding, {{false,
                            {{{{"ROWSPAN", "3"}}, {"hello", "world"}},
                             {{{"COLSPAN", "3"}}, {"b"}},
                             {{{"ROWSPAN", "3"}}, {"g"}},
                             {{{"ROWSPAN", "3"}}, {"h"}}}},
                           {false, {{{}, {"c"}}, {{{"PORT", "here"}}, {"d"}}, {{}, {"e"}}}},
                           {false, {{{{"COLSPAN", "3"}}, {"f"}}}}});

  dot::graph g("structs");
  auto node_defaults = std::make_unique<dot::attr_stmt>(dot::attr_stmt::kind::node);
  node_defaults->m_attrs.add("shape", "plaintext");
  g.m_stmt_list.add_stmt(std::move(node_defaults));
  const std::pair<const char *, const xml::element *> nodes[] = {
      {"struct1", struct1.get()}, {"struct2", struct2.get()}, {"struct3", struct3.get()}};
  for (auto &[name, label] : nodes) {
    auto n = std::make_unique<dot::node_stmt>(name);
    n->set_label(dot::id(*label));
    g.m_stmt_list.add_stmt(std::move(n));
  }
  g.m_stmt_list.add_edge(dot::node_id("struct1", dot::port("f1")),
                         dot::node_id("struct2", dot::port("f0")));
  g.m_stmt_list.add_edge(dot::node_id("struct1", dot::port("f2")),
                         dot::node_id("struct3", dot::port("here")));

  EXPECT_EQ(printed_dot(g),
            "digraph structs {\n"
            "    node [shape=plaintext];\n"
            "    struct1 [label=<<TABLE BORDER=\"0\" CELLBORDER=\"1\" CELLSPACING=\"0\">\n"
            "  <TR><TD>left</TD><TD PORT=\"f1\">mid dle</TD><TD PORT=\"f2\">right</TD></TR>\n"
            "</TABLE>\n"
            ">];\n"
            "    struct2 [label=<<TABLE BORDER=\"0\" CELLBORDER=\"1\" CELLSPACING=\"0\">\n"
            "  <TR><TD PORT=\"f0\">one</TD><TD>two</TD></TR>\n"
            "</TABLE>\n"
            ">];\n"
            "    struct3 [label=<<TABLE BORDER=\"0\" CELLBORDER=\"1\" CELLSPACING=\"0\" "
            "CELLPADDING=\"4\">\n"
            "  <TR>\n"
            "    <TD ROWSPAN=\"3\">hello<BR/>world</TD>\n"
            "    <TD COLSPAN=\"3\">b</TD>\n"
            "    <TD ROWSPAN=\"3\">g</TD>\n"
            "    <TD ROWSPAN=\"3\">h</TD>\n"
            "  </TR>\n"
            "  <TR>\n"
            "    <TD>c</TD>\n"
            "    <TD PORT=\"here\">d</TD>\n"
            "    <TD>e</TD>\n"
            "  </TR>\n"
            "  <TR>\n"
            "    <TD COLSPAN=\"3\">f</TD>\n"
            "  </TR>\n"
            "</TABLE>\n"
            ">];\n"
            "    struct1:f1 -> struct2:f0;\n"
            "    struct1:f2 -> struct3:here;\n"
            "}\n");
}

TEST(DotGraph, Subgraphs) {
  dot::graph g;
  auto outer = std::make_unique<dot::subgraph>("cluster_b");
  outer->add_stmt(std::make_unique<dot::node_stmt>("c"));
  auto inner = std::make_unique<dot::subgraph>("cluster c");
  inner->add_assignment("label", "inner one");
  outer->add_stmt(std::move(inner));
  g.m_stmt_list.add_stmt(std::move(outer));
  EXPECT_EQ(printed_dot(g), "digraph {\n"
                            "    \n"
                            "    subgraph cluster_b {\n"
                            "        c;\n"
                            "        \n"
                            "        subgraph \"cluster c\" {\n"
                            "            label=\"inner one\";\n"
                            "\n"
                            "        };\n"
                            "\n"
                            "    };\n"
                            "}\n");
}

TEST(DotGraph, EmptyAttributeListsPrintNothing) {
  dot::graph g("g");
  g.m_stmt_list.add_stmt(std::make_unique<dot::attr_stmt>(dot::attr_stmt::kind::node));
  // No converter builds such a statement: "dot" rejects "node;" as a syntax
  // error, so this text is not given to it.
  EXPECT_EQ(print(g), "digraph g {\n    node;\n}\n");
}

// The printer's text, and what reached its stream.
struct stream_capture {
  char *data = nullptr;
  size_t size = 0;
  FILE *stream = open_memstream(&data, &size);
  ~stream_capture() {
    fclose(stream);
    free(data);
  }
  std::string written() {
    fflush(stream);
    return std::string(data, size);
  }
};

TEST(GraphvizOut, FormattedLinesStayInThePrinter) {
  stream_capture capture;
  text_printer pp;
  pp_buffer(&pp)->m_stream = capture.stream;
  graphviz_out out(&pp);
  out.print("%s=%i", "n", 42);
  out.indent();
  out.println("x%qs", "y");
  out.indent();
  out.println("%%");
  EXPECT_EQ(pp_formatted_text(&pp), std::string("n=42    x'y'\n        %\n"));
  EXPECT_EQ(capture.written(), "");
}

TEST(GraphvizOut, TableRowsGoToTheStream) {
  stream_capture capture;
  text_printer pp;
  pp_buffer(&pp)->m_stream = capture.stream;
  graphviz_out out(&pp);
  out.print("<TABLE>");
  out.open_row();
  out.open_left_cell();
  out.print("a");
  out.close_cell();
  out.open_row_and_left_cell();
  out.print("b");
  out.close_cell_and_row();
  out.close_row();
  EXPECT_EQ(capture.written(),
            "<TABLE><TR><TD ALIGN=\"LEFT\">a</TD><TR><TD ALIGN=\"LEFT\">b</TD></TR></TR>");
  EXPECT_EQ(pp_formatted_text(&pp), std::string());
}

TEST(DotDump, WritesToStandardError) {
  dot::graph g("g");
  g.m_stmt_list.add_edge(dot::node_id("a"), dot::node_id("b"));
  testing::internal::CaptureStderr();
  dump_dot_to_stderr(g);
  const std::string dumped = testing::internal::GetCapturedStderr();
  EXPECT_EQ(dumped, "digraph g {\n    a -> b;\n}\n\n");
  EXPECT_TRUE(accepted_by_dot(dumped));
}

TEST(DotDeathTest, InternalErrors) {
  EXPECT_DEATH(graphviz_out(nullptr), "graphviz_out");
  EXPECT_DEATH(print(dot::attr_stmt(dot::attr_stmt::kind(3))), "in print");
  EXPECT_DEATH(print(dot::port(dot::compass_pt(9))), "in print");
}

} // namespace

namespace {

// The lines "dot -Tjson" draws for each node of JSON, in the order of the
// nodes: the texts it draws, with an empty line for every further line
// step (15 points at the default font) between two of them. A label whose
// first and last lines hold text draws this way exactly its lines.
std::vector<std::vector<std::string>> drawn_node_lines(const std::string &json) {
  structured_checks::json_checker checker(json);
  EXPECT_TRUE(checker.parse());
  std::vector<std::vector<std::string>> nodes;
  const structured_checks::json_node *objects = checker.root().get("objects");
  if (!objects)
    return nodes;
  for (const structured_checks::json_node &object : objects->elements) {
    std::vector<std::string> lines;
    double last_y = 0;
    if (const structured_checks::json_node *draw = object.get("_ldraw_"))
      for (const structured_checks::json_node &op : draw->elements) {
        if (op.get("op")->text != "T")
          continue;
        const double y = std::strtod(op.get("pt")->elements[1].text.c_str(), nullptr);
        if (!lines.empty())
          for (long step = std::lround((last_y - y) / 15); step > 1; step--)
            lines.emplace_back();
        lines.push_back(op.get("text")->text);
        last_y = y;
      }
    nodes.push_back(lines);
  }
  return nodes;
}

// The lines a label draws. A backslash run before a quote, a line end or
// the end is written doubled and draws as it stands; any other run is
// label escapes (a pair draws one backslash, an odd backslash draws the
// character after it, none of them n, l or r here). A newline breaks the
// line; a CR is drawn, at the end of its line before a newline.
std::vector<std::string> label_lines(const std::string &text) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '\n') {
      lines.emplace_back();
      i++;
      continue;
    }
    if (text[i] != '\\') {
      lines.back() += text[i++];
      continue;
    }
    size_t end = i;
    while (end < text.size() && text[end] == '\\')
      end++;
    const size_t run = end - i;
    if (end == text.size() || text[end] == '"' || text[end] == '\n' || text[end] == '\r') {
      lines.back().append(run, '\\');
      i = end;
      continue;
    }
    lines.back().append(run / 2, '\\');
    i = end;
    if (run % 2) {
      EXPECT_EQ(std::string("nlr").find(text[end]), std::string::npos);
      lines.back() += text[i++];
    }
  }
  return lines;
}

// Every text of up to five characters from y, backslash, quote, CR and
// newline, at each offset from 1016 to 1032 and again 1024 bytes further
// on, around the ends of the first two quoted pieces of a long label: the
// label draws its lines, whichever character the pieces end and start at.
// Many labels go through one "dot" run, and the cases are split among
// the tests of the suite so that they run side by side.
class DotPieces : public testing::TestWithParam<int> {};

constexpr int dot_piece_shards = 8;

TEST_P(DotPieces, LabelsAroundPieceEndsDrawTheirLines) {
  const std::string alphabet[] = {"y", "\\", "\"", "\r", "\n"};
  std::vector<std::string> texts;
  for (size_t length = 1, count = 5; length <= 5; length++, count *= 5)
    for (size_t n = 0; n < count; n++) {
      std::string text;
      for (size_t k = 0, rest = n; k < length; k++, rest /= 5)
        text += alphabet[rest % 5];
      texts.push_back(text);
    }
  // Four-byte characters far from the piece ends keep the labels short.
  std::string filler;
  for (int k = 0; k < 250; k++)
    filler += "\xf0\x9f\x98\x80";
  struct placed {
    std::string text;
    size_t offset;
  };
  std::vector<placed> cases;
  size_t case_number = 0;
  for (const std::string &text : texts)
    for (size_t offset = 1016; offset <= 1032; offset++)
      if (case_number++ % dot_piece_shards == size_t(GetParam()))
        cases.push_back({text, offset});
  std::vector<std::string> labels;
  for (const placed &c : cases)
    labels.push_back(filler + std::string(c.offset - 1000, 'y') + c.text +
                     std::string(24 - c.text.size(), 'y') + filler + c.text + std::string(24, 'y'));
  const size_t per_graph = 1000;
  size_t failures = 0;
  for (size_t first = 0; first < labels.size(); first += per_graph) {
    const size_t last = std::min(labels.size(), first + per_graph);
    dot::graph g;
    for (size_t k = first; k < last; k++) {
      auto node = std::make_unique<dot::node_stmt>(dot::id("n" + std::to_string(k)));
      node->set_label(dot::id(labels[k]));
      g.m_stmt_list.add_stmt(std::move(node));
    }
    scratch_directory dir;
    const probe_run::run_result json =
        dot_check::run_tool(dir, {"dot", "-Tjson"}, dot_check::unchecked_dot_text(g));
    ASSERT_EQ(json.status, 0) << json.err;
    const auto drawn = drawn_node_lines(json.out);
    ASSERT_EQ(drawn.size(), last - first);
    for (size_t k = first; k < last; k++)
      if (drawn[k - first] != label_lines(labels[k]) && ++failures <= 20)
        ADD_FAILURE() << "the label with " << testing::PrintToString(cases[k].text)
                      << " at offsets " << cases[k].offset << " and " << cases[k].offset + 1024
                      << " draws other lines";
  }
  EXPECT_EQ(failures, 0u);
}

INSTANTIATE_TEST_SUITE_P(Shards, DotPieces, testing::Range(0, dot_piece_shards));

} // namespace
