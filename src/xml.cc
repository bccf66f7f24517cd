// XML trees: nodes, their text form, and the stack-based tree builder.
#include "xml.h"

#include "pretty-print.h"
#include "utf8.h"
#include "wox-assert.h"

#include <algorithm>
#include <cstring>

namespace xml {

namespace {

// Escapes TEXT, NUL bytes included, so that the document stays well-formed
// whatever bytes it holds. XML 1.0 admits no control character but tab,
// newline and carriage return, not even as a character reference, so the
// others become references to their control pictures (U+2400 + byte), and
// so does DEL (U+2421), which XML admits but a terminal showing the page's
// source would act on; a
// byte that does not start a valid UTF-8 sequence (text copied from source
// in another encoding) becomes U+FFFD. In a comment, a hyphen that follows
// a hyphen is preceded by a space, since "--" may not occur there.
void write_escaped(text_printer *pp, std::string_view text, bool in_comment) {
  bool after_hyphen = false;
  const char *const end = text.data() + text.size();
  for (const char *p = text.data(); p != end; ++p) {
    unsigned char c = *p;
    switch (c) {
    case '"':
      pp_string(pp, "&quot;");
      break;
    case '&':
      pp_string(pp, "&amp;");
      break;
    case '\'':
      pp_string(pp, "&apos;");
      break;
    case '<':
      pp_string(pp, "&lt;");
      break;
    case '>':
      pp_string(pp, "&gt;");
      break;
    case '\t':
    case '\n':
    case '\r':
      pp_add_char(pp, c);
      break;
    case '-':
      if (in_comment && after_hyphen)
        pp_add_char(pp, ' ');
      pp_add_char(pp, c);
      break;
    default:
      if (c < 0x20 || c == 0x7F)
        pp_printf(pp, "&#x%x;", c == 0x7F ? 0x2421 : 0x2400 + c);
      else if (c < 0x80)
        pp_add_char(pp, c);
      else {
        bool admitted;
        const unsigned length = char_length((const unsigned char *)p, end - p, &admitted);
        if (admitted)
          pp_string_n(pp, p, length);
        else
          pp_string(pp, "&#xfffd;");
        p += length - 1;
      }
      break;
    }
    after_hyphen = c == '-';
  }
}

// Indentation stops growing at this depth: two spaces per level would make
// a document of N nested elements take N*N bytes (an HTML report of
// diagnostics nested thousands of levels deep, say), while only the first
// few dozen levels help a reader.
constexpr int max_indent_depth = 40;

void write_indent(text_printer *pp, int depth, bool indent) {
  if (indent)
    for (int i = 0; i < std::min(depth, max_indent_depth); ++i)
      pp_string(pp, "  ");
}

} // namespace

unsigned char_length(const unsigned char *p, size_t available, bool *admitted) {
  uint32_t c;
  const int length = utf8_strict_char_length(p, available, &c);
  *admitted = length != 0 && char_p(c);
  return length != 0 ? unsigned(length) : 1;
}

void write_escaped_text(text_printer *pp, const char *text) {
  wox_assert(text);
  write_escaped(pp, text, false);
}

void node::dump(FILE *out) const {
  text_printer pp(0);
  pp_buffer(&pp)->m_stream = out;
  write_as_xml(&pp, 0, true);
  pp_flush_output(&pp);
}

parent_node::~parent_node() {
  for (auto &child : m_children)
    child.reset();
}

void parent_node::add_child(std::unique_ptr<node> child) {
  wox_assert(child);
  m_children.push_back(std::move(child));
}

void parent_node::add_text(std::string str) {
  if (!m_children.empty())
    if (text *last = m_children.back()->dyn_cast_text()) {
      last->m_str += str;
      return;
    }
  add_child(std::make_unique<text>(std::move(str)));
}

void parent_node::add_text_from_pp(text_printer *pp) {
  add_text(pp_formatted_text(pp));
}

void parent_node::add_comment(std::string str) {
  add_child(std::make_unique<comment>(std::move(str)));
}

element *parent_node::find_child_element(std::string_view name) const {
  for (const auto &child : m_children)
    if (element *e = child->dyn_cast_element())
      if (e->name() == name)
        return e;
  return nullptr;
}

void parent_node::write_children(text_printer *pp, int depth, bool indent) const {
  for (const auto &child : m_children)
    child->write_as_xml(pp, depth, indent);
}

document::~document() {
  // The doctype goes before the children.
  m_doctypedecl.reset();
}

void document::write_as_xml(text_printer *pp, int depth, bool indent) const {
  pp_string(pp, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  pp_add_newline(pp);
  if (m_doctypedecl)
    m_doctypedecl->write_as_xml(pp, depth, indent);
  write_children(pp, depth, indent);
}

void element::set_attr(const char *name, std::string value) {
  auto it = m_attributes.find(std::string_view(name));
  if (it != m_attributes.end()) {
    it->second = std::move(value);
    return;
  }
  m_attribute_order.emplace_back(name);
  m_attributes.emplace(name, std::move(value));
}

const char *element::get_attr(const char *name) const {
  auto it = m_attributes.find(std::string_view(name));
  return it == m_attributes.end() ? nullptr : it->second.c_str();
}

void element::write_as_xml(text_printer *pp, int depth, bool indent) const {
  write_indent(pp, depth, indent);
  pp_printf(pp, "<%s", m_name.c_str());
  for (const std::string &attr_name : m_attribute_order) {
    auto it = m_attributes.find(attr_name);
    if (it == m_attributes.end())
      continue;
    pp_printf(pp, " %s=\"", attr_name.c_str());
    write_escaped(pp, it->second, false);
    pp_add_char(pp, '"');
  }
  if (m_children.empty())
    pp_string(pp, "/>");
  else if (m_preserve_whitespace) {
    pp_add_char(pp, '>');
    write_children(pp, depth + 1, false);
    pp_printf(pp, "</%s>", m_name.c_str());
  } else {
    pp_add_char(pp, '>');
    if (indent)
      pp_add_newline(pp);
    write_children(pp, depth + 1, indent);
    write_indent(pp, depth, indent);
    pp_printf(pp, "</%s>", m_name.c_str());
  }
  if (indent)
    pp_add_newline(pp);
}

void text::write_as_xml(text_printer *pp, int depth, bool indent) const {
  write_indent(pp, depth, indent);
  write_escaped(pp, m_str, false);
  if (indent)
    pp_add_newline(pp);
}

void comment::write_as_xml(text_printer *pp, int depth, bool indent) const {
  write_indent(pp, depth, indent);
  pp_string(pp, "<!-- ");
  write_escaped(pp, m_str, true);
  pp_string(pp, " -->");
  if (indent)
    pp_add_newline(pp);
}

void raw::write_as_xml(text_printer *pp, int, bool) const {
  pp_string(pp, m_markup.c_str());
}

printer::printer(element &root, bool check_tag_nesting) : m_check_tag_nesting(check_tag_nesting) {
  m_open_tags.push_back(&root);
}

void printer::push_tag(std::string name, bool preserve_whitespace) {
  push_element(std::make_unique<element>(std::move(name), preserve_whitespace));
}

void printer::push_tag_with_class_attr(std::string name, const std::string &class_value,
                                       bool preserve_whitespace) {
  auto new_element = std::make_unique<element>(std::move(name), preserve_whitespace);
  new_element->set_attr("class", class_value);
  push_element(std::move(new_element));
}

void printer::push_element(std::unique_ptr<element> new_element) {
  wox_assert(new_element);
  element *raw_element = new_element.get();
  current_element()->add_child(std::move(new_element));
  m_open_tags.push_back(raw_element);
}

void printer::pop_tag(const char *name) {
  wox_assert(!m_open_tags.empty());
  if (m_check_tag_nesting)
    wox_assert(m_open_tags.back()->name() == std::string_view(name));
  m_open_tags.pop_back();
}

void printer::set_attr(const char *name, const std::string &value) {
  current_element()->set_attr(name, value);
}

void printer::add_text(std::string str) {
  current_element()->add_text(std::move(str));
}

void printer::add_text_from_pp(text_printer *pp) {
  current_element()->add_text_from_pp(pp);
}

void printer::add_raw(std::string markup) {
  current_element()->add_child(std::make_unique<raw>(std::move(markup)));
}

void printer::append(std::unique_ptr<node> new_node) {
  wox_assert(new_node);
  current_element()->add_child(std::move(new_node));
}

element *printer::current_element() const {
  wox_assert(!m_open_tags.empty());
  return m_open_tags.back();
}

void printer::dump() const {
  text_printer pp(0);
  pp_buffer(&pp)->m_stream = stderr;
  pp_printf(&pp, "open tags: %i:", (int)m_open_tags.size());
  for (const element *open : m_open_tags)
    pp_printf(&pp, " <%s>", open->name().c_str());
  pp_add_newline(&pp);
  pp_printf(&pp, "xml:");
  pp_add_newline(&pp);
  m_open_tags.front()->write_as_xml(&pp, 1, true);
  pp_flush_output(&pp);
}

} // namespace xml

auto_check_tag_nesting::~auto_check_tag_nesting() {
  wox_assert(m_printer.current_element() == m_expected);
}
