// Graphs leave the system as DOT text: a small syntax tree for the
// directed-graph subset of the language that we write, printed with a fixed
// layout through a text_printer, a printf-style writer for DOT made by hand,
// and the runner that has the outside program "dot" turn a graph into SVG.
// Nothing here parses DOT.
#pragma once

#include <cstdarg>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class text_printer;

namespace xml {
class node;
}

class dot_writer;

namespace dot {

class node_id;

class ast_node {
public:
  virtual ~ast_node() {}
  virtual void print(dot_writer &writer) const = 0;
};

// An identifier, a quoted string or an HTML-like label.
class id : public ast_node {
public:
  enum class kind { identifier = 0, quoted = 1, html = 2 };

  // Bare when TEXT is an identifier and no keyword of the language
  // (a bare keyword would be a syntax error), else quoted.
  id(std::string text);
  id(const char *text) : id(std::string(text)) {}
  // The element written as XML, with its trailing newline.
  explicit id(const xml::node &node);

  void print(dot_writer &writer) const override;
  // As the value of an attribute: the same, but for the line ends of a
  // quoted text, which stay line ends.
  void print_as_value(dot_writer &writer) const;

  static bool is_identifier_p(const char *text);

  const std::string &get_text() const { return m_text; }
  kind get_kind() const { return m_kind; }

private:
  void print_text(dot_writer &writer, bool raw_line_ends) const;

  std::string m_text;
  kind m_kind;
};

enum class compass_pt { n = 0, ne = 1, e = 2, se = 3, s = 4, sw = 5, w = 6, nw = 7, c = 8 };

class attr : public ast_node {
public:
  attr(id key, id value) : m_key(std::move(key)), m_value(std::move(value)) {}
  void print(dot_writer &writer) const override;

  id m_key;
  id m_value;
};

class attr_list : public ast_node {
public:
  void print(dot_writer &writer) const override;
  void add(id key, id value) { m_attrs.emplace_back(std::move(key), std::move(value)); }
  bool empty() const { return m_attrs.empty(); }

  std::vector<attr> m_attrs;
};

class stmt : public ast_node {};

class stmt_list : public ast_node {
public:
  void print(dot_writer &writer) const override;

  void add_stmt(std::unique_ptr<stmt> s) { m_stmts.push_back(std::move(s)); }
  void add_assignment(id key, id value);
  void add_edge(const node_id &src, const node_id &dst);

  std::vector<std::unique_ptr<stmt>> m_stmts;
};

// key=value as a statement of its own.
class assign_stmt : public stmt {
public:
  assign_stmt(id key, id value) : m_attr(std::move(key), std::move(value)) {}
  void print(dot_writer &writer) const override;

  attr m_attr;
};

class attributed_stmt : public stmt {
public:
  void set_label(id value) { m_attrs.add(id("label"), std::move(value)); }

  attr_list m_attrs;
};

// "graph", "node" or "edge" followed by defaults for what follows.
class attr_stmt : public attributed_stmt {
public:
  enum class kind { graph = 0, node = 1, edge = 2 };

  explicit attr_stmt(kind k) : m_kind(k) {}
  void print(dot_writer &writer) const override;

  kind m_kind;
};

class node_stmt : public attributed_stmt {
public:
  explicit node_stmt(id node_id) : m_id(std::move(node_id)) {}
  void print(dot_writer &writer) const override;

  id m_id;
};

class port : public ast_node {
public:
  port() = default;
  explicit port(id port_id) : m_id(std::make_unique<id>(std::move(port_id))) {}
  explicit port(compass_pt pt) : m_compass_pt(std::make_unique<compass_pt>(pt)) {}
  port(id port_id, compass_pt pt)
      : m_id(std::make_unique<id>(std::move(port_id))),
        m_compass_pt(std::make_unique<compass_pt>(pt)) {}
  port(const port &other);
  port &operator=(const port &) = delete;

  void print(dot_writer &writer) const override;

  std::unique_ptr<id> m_id;
  std::unique_ptr<compass_pt> m_compass_pt;
};

class node_id : public ast_node {
public:
  explicit node_id(id node) : m_id(std::move(node)) {}
  node_id(id node, port p) : m_id(std::move(node)), m_port(std::make_unique<port>(p)) {}
  node_id(const node_id &other);
  node_id(node_id &&) = default;
  node_id &operator=(const node_id &) = delete;

  void print(dot_writer &writer) const override;

  id m_id;
  std::unique_ptr<port> m_port;
};

class edge_stmt : public attributed_stmt {
public:
  edge_stmt(const node_id &src, const node_id &dst) {
    m_node_ids.push_back(src);
    m_node_ids.push_back(dst);
  }
  void print(dot_writer &writer) const override;

  std::vector<node_id> m_node_ids;
};

class graph : public ast_node {
public:
  graph() = default;
  explicit graph(id graph_id) : m_id(std::make_unique<id>(std::move(graph_id))) {}
  void print(dot_writer &writer) const override;

  std::unique_ptr<id> m_id;
  stmt_list m_stmt_list;
};

class subgraph : public stmt {
public:
  explicit subgraph(id subgraph_id) : m_id(std::move(subgraph_id)) {}
  void print(dot_writer &writer) const override;

  void add_stmt(std::unique_ptr<stmt> s) { m_stmt_list.add_stmt(std::move(s)); }
  void add_assignment(id key, id value) {
    m_stmt_list.add_assignment(std::move(key), std::move(value));
  }

  id m_id;
  stmt_list m_stmt_list;
};

} // namespace dot

// The compass point named by TEXT ("n" to "nw", "c"); false, with OUT
// untouched, for any other text.
bool parse_compass_pt(const char *text, dot::compass_pt &out);

// Prints DOT through a printer it does not own, indenting 4 spaces per level.
class dot_writer {
public:
  explicit dot_writer(text_printer *pp) : m_pp(pp) {}

  text_printer *get_pp() const { return m_pp; }
  void write_string(const char *text);
  void write_bytes(std::string_view bytes);
  void write_character(char c);
  void write_indent();
  void indent() { m_indent++; }
  void outdent() { m_indent--; }

protected:
  text_printer *m_pp;
  int m_indent = 0;
};

// For DOT written by hand: formatted lines and the rows and cells of
// HTML-like tables.
class graphviz_out : public dot_writer {
public:
  explicit graphviz_out(text_printer *pp);

  void print(const char *format, ...);
  void println(const char *format, ...);

  void open_row();
  void close_row();
  void open_left_cell();
  void close_cell();
  void open_row_and_left_cell();
  void close_cell_and_row();

private:
  void format_and_print(const char *format, va_list *ap, int err_no);
  void write_and_flush(const char *text);
};

void dump_dot_to_stderr(const dot::ast_node &node);

// Has "dot" lay GRAPH out as SVG and returns the SVG (from the comment "dot"
// writes before it) as markup to embed, passed through
// make_svg_text_xml_admitted; null on any failure.
std::unique_ptr<xml::node> make_svg_document_buffer_from_graph(const dot::graph &graph);

// SVG with every character that XML 1.0 refuses replaced by U+FFFD: raw
// characters, character references to them (such as "&#1;" or "&#xFFFE;"),
// and bytes that begin no well-formed UTF-8 sequence; and every "&" that
// begins neither a character reference nor one of the five predefined
// entity references written as "&amp;" (so "&nbsp;", "&#X41;" and "&#;"
// stay text). Other markup is kept as it is.
std::string make_svg_text_xml_admitted(std::string_view svg);
