// In-memory XML (and XHTML) trees and their writer. Nothing here reads XML:
// the HTML reports, the HTML source quotes and paths, and the HTML-like
// labels of DOT graphs are built as trees and written in one piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class text_printer;

namespace xml {

class text;
class element;

// Writes TEXT with the five markup characters as entities, and rewrites the
// characters that XML 1.0 cannot hold at all (every control character other
// than tab, newline and carriage return) as references to their visible
// Unicode symbols and bytes that are not UTF-8 as U+FFFD, so that bytes
// copied from user source never make the document ill-formed.
void write_escaped_text(text_printer *pp, const char *text);

// The length of the character at P, of which AVAILABLE (at least 1) bytes
// are readable: a well-formed UTF-8 sequence (RFC 3629), or else the one
// byte, which begins none. *ADMITTED tells whether XML 1.0 admits it
// (char_p); a byte that begins no sequence is never admitted. The XML
// writer, the DOT writer and the SVG guard all write U+FFFD for a
// character that is not admitted and is not a control.
unsigned char_length(const unsigned char *p, size_t available, bool *admitted);

// Whether XML 1.0 admits the code point C as a character (the production
// Char): tab, newline, carriage return, and U+0020 up to U+10FFFF without
// the surrogates, U+FFFE and U+FFFF.
constexpr bool char_p(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

class node {
public:
  virtual ~node() {}
  // Writes the node's markup; with INDENT, every element and text stands on
  // a line of its own, indented two spaces per DEPTH level (up to 40 levels).
  virtual void write_as_xml(text_printer *pp, int depth, bool indent) const = 0;
  virtual text *dyn_cast_text() { return nullptr; }
  virtual element *dyn_cast_element() { return nullptr; }

  // Writes the node, indented from depth 0, to OUT.
  void dump(FILE *out) const;
};

// A node that owns an ordered list of children.
class parent_node : public node {
public:
  ~parent_node() override;

  void add_child(std::unique_ptr<node> child);
  // Appends TEXT to the last child when that is a text node, so text built
  // piecewise costs one node.
  void add_text(std::string text);
  void add_text_from_pp(text_printer *pp);
  void add_comment(std::string text);
  // The first direct child that is an element called NAME, or null.
  element *find_child_element(std::string_view name) const;

  const std::vector<std::unique_ptr<node>> &children() const { return m_children; }

protected:
  void write_children(text_printer *pp, int depth, bool indent) const;

  std::vector<std::unique_ptr<node>> m_children;
};

class document : public parent_node {
public:
  ~document() override;
  void write_as_xml(text_printer *pp, int depth, bool indent) const override;

  // Written between the XML declaration and the children; null for none.
  std::unique_ptr<node> m_doctypedecl;
};

class element : public parent_node {
public:
  element(std::string name, bool preserve_whitespace)
      : m_name(std::move(name)), m_preserve_whitespace(preserve_whitespace) {}

  void write_as_xml(text_printer *pp, int depth, bool indent) const override;
  element *dyn_cast_element() override { return this; }

  // A new name goes after the names already set; setting a name again
  // replaces its value and keeps its place.
  void set_attr(const char *name, std::string value);
  // The value of attribute NAME, or null.
  const char *get_attr(const char *name) const;

  const std::string &name() const { return m_name; }

private:
  std::string m_name;
  bool m_preserve_whitespace;
  std::map<std::string, std::string, std::less<>> m_attributes;
  std::vector<std::string> m_attribute_order;
};

class text : public node {
public:
  explicit text(std::string str) : m_str(std::move(str)) {}
  void write_as_xml(text_printer *pp, int depth, bool indent) const override;
  text *dyn_cast_text() override { return this; }

  std::string m_str;
};

class comment : public node {
public:
  explicit comment(std::string str) : m_str(std::move(str)) {}
  void write_as_xml(text_printer *pp, int depth, bool indent) const override;

  std::string m_str;
};

// Markup written unchanged.
class raw : public node {
public:
  explicit raw(std::string markup) : m_markup(std::move(markup)) {}
  void write_as_xml(text_printer *pp, int depth, bool indent) const override;

  std::string m_markup;
};

// Builds a tree in document order, the way a streaming writer would, over a
// stack of open elements whose bottom is the root given to the constructor.
class printer {
public:
  printer(element &root, bool check_tag_nesting = true);

  void push_tag(std::string name, bool preserve_whitespace = false);
  void push_tag_with_class_attr(std::string name, const std::string &class_value,
                                bool preserve_whitespace = false);
  void push_element(std::unique_ptr<element> new_element);
  // Closes the current element, which must be called NAME while nesting is
  // checked.
  void pop_tag(const char *name);

  void set_attr(const char *name, const std::string &value);
  void add_text(std::string text);
  void add_text_from_pp(text_printer *pp);
  void add_raw(std::string markup);
  void append(std::unique_ptr<node> new_node);

  element *current_element() const;
  // The open elements and the tree, on standard error.
  void dump() const;

private:
  std::vector<element *> m_open_tags;
  bool m_check_tag_nesting;
};

} // namespace xml

// Proves that the pushes and pops of a scope balance: the printer's current
// element at the end of the scope must be the one current at its start.
class auto_check_tag_nesting {
public:
  explicit auto_check_tag_nesting(const xml::printer &xp)
      : m_printer(xp), m_expected(xp.current_element()) {}
  ~auto_check_tag_nesting();

  auto_check_tag_nesting(const auto_check_tag_nesting &) = delete;
  auto_check_tag_nesting &operator=(const auto_check_tag_nesting &) = delete;

private:
  const xml::printer &m_printer;
  xml::element *m_expected;
};
