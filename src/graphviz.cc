#include "graphviz.h"

#include "pex.h"
#include "portability/char-classes.h"
#include "pretty-print.h"
#include "wox-assert.h"
#include "xml.h"

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string_view>
#include <sys/wait.h>

namespace {

constexpr std::array<const char *, 9> compass_pt_names = {"n",  "ne", "e",  "se", "s",
                                                          "sw", "w",  "nw", "c"};

// Keywords are matched without regard to case; printed bare, any of them
// where an id is expected makes the whole text a syntax error.
bool keyword_p(std::string_view text) {
  static constexpr std::array<std::string_view, 6> keywords = {"node",    "edge",     "graph",
                                                               "digraph", "subgraph", "strict"};
  for (std::string_view keyword : keywords) {
    if (keyword.size() != text.size())
      continue;
    size_t i = 0;
    while (i < text.size() && char_to_lower(text[i]) == keyword[i])
      i++;
    if (i == text.size())
      return true;
  }
  return false;
}

// "dot" copies the texts of quoted ids into SVG (labels, titles, comments)
// and the HTML report embeds that SVG, so a quoted id holds only characters
// that XML 1.0 admits; and since "dot" tells nodes, clusters and ports apart
// by the text of their ids, distinct texts must stay distinct. So "&" is
// written "&amp;" (which also keeps "dot" from reading an entity or a
// character reference in the text), a control character other than tab
// becomes a reference to its control picture (U+2400 + byte), and each
// byte of a sequence that is not UTF-8 or not a character XML admits
// (U+FFFE, U+FFFF) becomes a reference to U+FFFD followed by the byte's
// two hexadecimal digits: all three forms begin with "&", which the text
// itself can no longer hold. In an id, newline and carriage return are
// references too: "dot" drops a line end that follows an escape in a
// quoted string, so the texts \" and \" followed by a newline would name
// one node. An attribute value names nothing, and there a line end is a
// line break of the label or tooltip drawn: with RAW_LINE_ENDS both stay.
// Writes the character at TEXT[I] and returns the number of bytes it took.
size_t write_xml_admitted_character(dot_writer &writer, const std::string &text, size_t i,
                                    bool raw_line_ends) {
  static const char hex_digits[] = "0123456789abcdef";
  const unsigned char c = text[i];
  if (c == '&') {
    writer.write_string("&amp;");
    return 1;
  }
  if (c < 0x20 && c != '\t' && !(raw_line_ends && (c == '\n' || c == '\r'))) {
    const char reference[] = {'&', '#', 'x', '2', '4', hex_digits[c >> 4], hex_digits[c & 0xF],
                              ';'};
    writer.write_bytes(std::string_view(reference, sizeof reference));
    return 1;
  }
  if (c < 0x80) {
    writer.write_character(char(c));
    return 1;
  }
  bool admitted;
  const unsigned length = xml::char_length(reinterpret_cast<const unsigned char *>(text.data()) + i,
                                           text.size() - i, &admitted);
  if (admitted) {
    writer.write_bytes(std::string_view(text.data() + i, length));
    return length;
  }
  for (unsigned k = 0; k < length; k++) {
    const unsigned char byte = text[i + k];
    writer.write_string("&#xfffd;");
    writer.write_character(hex_digits[byte >> 4]);
    writer.write_character(hex_digits[byte & 0xF]);
  }
  return length;
}

// Inside a quoted string a backslash escapes the next byte, so a run of
// backslashes before a double quote or the closing quote would end the
// string early or leave it open, and one before a raw line end (newline or
// carriage return) would join lines or lose a backslash. Such runs are
// doubled; every other run stays as written, so that label escapes such as
// \l and \n keep their meaning.
//
// "dot" drops a raw newline that comes between two escapes (\\ or \"), the
// start of a quoted string counting as one before it, so such a newline is
// written as the label escape \n, which breaks the line as the newline
// would.
//
// "dot" reads no quoted string longer than 16384 bytes, so a long text is
// written as several joined with "+", each holding about max_quoted_piece
// bytes of the text (at most ten bytes written for each). A piece never
// ends inside an escape (after an odd part of a run written as is, whose
// last backslash would escape the closing quote), nor right before or
// after a raw line end: "dot" reads a quoted string's start and end as it
// reads an escape, so a newline there would be dropped, and a CR LF split
// by a piece is no longer the line end it was. A piece that has grown to
// twice the usual size within a run of line ends writes them as escapes
// (\n and &#13;, which draw as the newline and the CR do) until it ends,
// so that it stays bounded.
constexpr size_t max_quoted_piece = 1024;

class quoted_writer {
public:
  quoted_writer(dot_writer &writer, const std::string &text, bool raw_line_ends)
      : m_writer(writer), m_text(text), m_raw_line_ends(raw_line_ends) {}

  void write() {
    m_writer.write_character('"');
    for (size_t i = 0; i < m_text.size();) {
      if (m_text[i] == '\\') {
        i = write_run(i);
        continue;
      }
      const bool raw = raw_line_end_at(i);
      if (piece_full(i) && !raw && !inside_escape(i))
        end_piece(i);
      m_last_raw_line_end = raw;
      if (line_end_p(i) && !raw) {
        m_writer.write_string(m_text[i] == '\n' ? "\\n" : "&#13;");
        i++;
        continue;
      }
      if (m_text[i] == '"')
        m_writer.write_character('\\');
      i += write_xml_admitted_character(m_writer, m_text, i, m_raw_line_ends);
    }
    m_writer.write_character('"');
  }

private:
  bool piece_full(size_t i) const { return i - m_piece_start >= max_quoted_piece; }

  // Ends the piece before position I, unless a raw line end was written
  // last.
  void end_piece(size_t i) {
    if (m_last_raw_line_end)
      return;
    m_writer.write_string("\" + \"");
    m_piece_start = i;
  }

  // Whether the character at I, no backslash, ends an escape begun by the
  // run written as is before it.
  bool inside_escape(size_t i) const {
    return i > 0 && m_text[i - 1] == '\\' && m_text[i] != '"' && !line_end_p(i);
  }

  // Whether the text at I is a line end kept as a line end.
  bool line_end_p(size_t i) const {
    return m_raw_line_ends && i < m_text.size() && (m_text[i] == '\n' || m_text[i] == '\r');
  }

  // Whether the text at I is written as an escape: a backslash or a quote.
  bool escape_at(size_t i) const {
    return i < m_text.size() && (m_text[i] == '\\' || m_text[i] == '"');
  }

  // Whether the line end at I is written raw: not a newline between two
  // escapes, nor a line end of a piece grown too long to wait for its end.
  bool raw_line_end_at(size_t i) const {
    if (!line_end_p(i) || i - m_piece_start >= 2 * max_quoted_piece)
      return false;
    return m_text[i] == '\r' || !(i == 0 || escape_at(i - 1)) || !escape_at(i + 1);
  }

  // Writes the run of backslashes at START; returns where it ends.
  size_t write_run(size_t start) {
    const size_t length = m_text.size();
    size_t end = start;
    while (end < length && m_text[end] == '\\')
      end++;
    const bool doubled = end == length || m_text[end] == '"' || line_end_p(end);
    for (size_t k = start; k < end; k++) {
      // Every backslash of a doubled run is a whole escape; a run written
      // as is splits only after pairs.
      if (piece_full(k) && (doubled || (k - start) % 2 == 0))
        end_piece(k);
      m_last_raw_line_end = false;
      m_writer.write_string(doubled ? "\\\\" : "\\");
    }
    return end;
  }

  dot_writer &m_writer;
  const std::string &m_text;
  const bool m_raw_line_ends;
  size_t m_piece_start = 0;
  // Whether the last character written was a raw line end.
  bool m_last_raw_line_end = false;
};

void write_quoted(dot_writer &writer, const std::string &text, bool raw_line_ends) {
  quoted_writer(writer, text, raw_line_ends).write();
}

} // namespace

namespace dot {

id::id(std::string text)
    : m_text(std::move(text)),
      // A NUL would end the identifier test early but not the text; a long
      // identifier is quoted so that it can be written in pieces.
      m_kind(m_text.find('\0') == std::string::npos && m_text.size() <= max_quoted_piece &&
                     is_identifier_p(m_text.c_str()) && !keyword_p(m_text)
                 ? kind::identifier
                 : kind::quoted) {}

id::id(const xml::node &node) : m_kind(kind::html) {
  text_printer pp;
  node.write_as_xml(&pp, 0, true);
  m_text = pp_formatted_text(&pp);
}

bool id::is_identifier_p(const char *text) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  if (!is_identifier_start_char(*p))
    return false;
  while (*++p)
    if (!is_identifier_char(*p))
      return false;
  return true;
}

void id::print(dot_writer &writer) const {
  print_text(writer, false);
}

void id::print_as_value(dot_writer &writer) const {
  print_text(writer, true);
}

void id::print_text(dot_writer &writer, bool raw_line_ends) const {
  switch (m_kind) {
  case kind::identifier:
    writer.write_bytes(m_text);
    return;
  case kind::quoted:
    write_quoted(writer, m_text, raw_line_ends);
    return;
  case kind::html:
    writer.write_character('<');
    writer.write_bytes(m_text);
    writer.write_character('>');
    return;
  }
  wox_unreachable();
}

void attr::print(dot_writer &writer) const {
  m_key.print(writer);
  writer.write_character('=');
  m_value.print_as_value(writer);
}

void attr_list::print(dot_writer &writer) const {
  if (m_attrs.empty())
    return;
  writer.write_string(" [");
  for (size_t i = 0; i < m_attrs.size(); i++) {
    if (i > 0)
      writer.write_string("; ");
    m_attrs[i].print(writer);
  }
  writer.write_character(']');
}

void stmt_list::print(dot_writer &writer) const {
  for (const std::unique_ptr<stmt> &s : m_stmts) {
    writer.write_indent();
    s->print(writer);
    writer.write_string(";\n");
  }
}

void stmt_list::add_assignment(id key, id value) {
  add_stmt(std::make_unique<assign_stmt>(std::move(key), std::move(value)));
}

void stmt_list::add_edge(const node_id &src, const node_id &dst) {
  add_stmt(std::make_unique<edge_stmt>(src, dst));
}

void assign_stmt::print(dot_writer &writer) const {
  m_attr.print(writer);
}

void attr_stmt::print(dot_writer &writer) const {
  switch (m_kind) {
  case kind::graph:
    writer.write_string("graph");
    break;
  case kind::node:
    writer.write_string("node");
    break;
  case kind::edge:
    writer.write_string("edge");
    break;
  default:
    wox_unreachable();
  }
  m_attrs.print(writer);
}

void node_stmt::print(dot_writer &writer) const {
  m_id.print(writer);
  m_attrs.print(writer);
}

void edge_stmt::print(dot_writer &writer) const {
  for (size_t i = 0; i < m_node_ids.size(); i++) {
    if (i > 0)
      writer.write_string(" -> ");
    m_node_ids[i].print(writer);
  }
  m_attrs.print(writer);
}

port::port(const port &other)
    : m_id(other.m_id ? std::make_unique<id>(*other.m_id) : nullptr),
      m_compass_pt(other.m_compass_pt ? std::make_unique<compass_pt>(*other.m_compass_pt)
                                      : nullptr) {}

void port::print(dot_writer &writer) const {
  if (m_id) {
    writer.write_character(':');
    m_id->print(writer);
  }
  if (m_compass_pt) {
    const size_t index = size_t(*m_compass_pt);
    if (index >= compass_pt_names.size())
      wox_unreachable();
    writer.write_character(':');
    writer.write_string(compass_pt_names[index]);
  }
}

node_id::node_id(const node_id &other)
    : m_id(other.m_id), m_port(other.m_port ? std::make_unique<port>(*other.m_port) : nullptr) {}

void node_id::print(dot_writer &writer) const {
  m_id.print(writer);
  if (m_port)
    m_port->print(writer);
}

void graph::print(dot_writer &writer) const {
  writer.write_indent();
  writer.write_string("digraph ");
  if (m_id) {
    m_id->print(writer);
    writer.write_character(' ');
  }
  writer.write_string("{\n");
  writer.indent();
  m_stmt_list.print(writer);
  writer.outdent();
  writer.write_indent();
  writer.write_string("}\n");
}

void subgraph::print(dot_writer &writer) const {
  writer.write_character('\n');
  writer.write_indent();
  writer.write_string("subgraph ");
  m_id.print(writer);
  writer.write_string(" {\n");
  writer.indent();
  m_stmt_list.print(writer);
  writer.outdent();
  writer.write_character('\n');
  writer.write_indent();
  writer.write_character('}');
}

} // namespace dot

bool parse_compass_pt(const char *text, dot::compass_pt &out) {
  for (size_t i = 0; i < compass_pt_names.size(); i++)
    if (std::strcmp(text, compass_pt_names[i]) == 0) {
      out = dot::compass_pt(i);
      return true;
    }
  return false;
}

void dot_writer::write_string(const char *text) {
  pp_string(m_pp, text);
}

void dot_writer::write_bytes(std::string_view bytes) {
  pp_string_n(m_pp, bytes.data(), bytes.size());
}

void dot_writer::write_character(char c) {
  pp_add_char(m_pp, c);
}

void dot_writer::write_indent() {
  for (int i = 0; i < m_indent; i++)
    pp_string(m_pp, "    ");
}

graphviz_out::graphviz_out(text_printer *pp) : dot_writer(pp) {
  wox_assert(pp);
}

void graphviz_out::print(const char *format, ...) {
  const int err_no = errno;
  va_list ap;
  va_start(ap, format);
  format_and_print(format, &ap, err_no);
  va_end(ap);
}

void graphviz_out::println(const char *format, ...) {
  const int err_no = errno;
  write_indent();
  va_list ap;
  va_start(ap, format);
  format_and_print(format, &ap, err_no);
  va_end(ap);
  pp_add_newline(m_pp);
}

// ERR_NO is errno as the entry point found it, for "%m".
void graphviz_out::format_and_print(const char *format, va_list *ap, int err_no) {
  format_call_info info = {format, ap, err_no, nullptr, nullptr};
  pp_format(m_pp, &info);
  pp_output_formatted_text(m_pp);
}

void graphviz_out::write_and_flush(const char *text) {
  pp_string(m_pp, text);
  pp_write_buffer_to_stream(m_pp);
}

void graphviz_out::open_row() {
  write_and_flush("<TR>");
}
void graphviz_out::close_row() {
  write_and_flush("</TR>");
}
void graphviz_out::open_left_cell() {
  write_and_flush("<TD ALIGN=\"LEFT\">");
}
void graphviz_out::close_cell() {
  write_and_flush("</TD>");
}
void graphviz_out::open_row_and_left_cell() {
  write_and_flush("<TR><TD ALIGN=\"LEFT\">");
}
void graphviz_out::close_cell_and_row() {
  write_and_flush("</TD></TR>");
}

void dump_dot_to_stderr(const dot::ast_node &node) {
  text_printer pp;
  pp_buffer(&pp)->m_stream = stderr;
  dot_writer writer(&pp);
  node.print(writer);
  pp_add_newline(&pp);
  pp_flush_output(&pp);
}

namespace {

// What "dot" wrote on its standard output, or nothing when it could not be
// started, was killed, or its output could not be read to the end.
std::unique_ptr<std::vector<char>> run_dot(const dot::graph &graph) {
  static const std::vector<std::string> args = {"dot", "-Tsvg"};
  // No pipes: the output of the one stage goes to a temporary file that the
  // pipeline removes with its input file.
  process_pipeline pipeline(0, "dot", nullptr);
  FILE *input = pipeline.input_file(0, nullptr);
  wox_assert(input);
  {
    text_printer pp;
    pp_buffer(&pp)->m_stream = input;
    dot_writer writer(&pp);
    graph.print(writer);
    pp_flush_output(&pp);
  }
  int err = 0;
  if (pipeline.run(PEX_PATH_LOOKUP, "dot", args, nullptr, nullptr, &err) || err != 0)
    return nullptr;
  FILE *output = pipeline.read_output(true);
  if (!output)
    return nullptr;
  // A failure status still comes with a whole picture (after a label it
  // could not use, say), but a "dot" killed mid-write leaves markup cut
  // short that would break the document it is embedded in.
  int status;
  if (!pipeline.get_status(status) || WIFSIGNALED(status))
    return nullptr;
  file_wrapper wrapper(output, file_wrapper::ownership::borrowed);
  return wrapper.read_all();
}

} // namespace

namespace {

// When TEXT[I] begins a character reference as XML spells it ("&#"
// decimal digits ";" or "&#x" hexadecimal digits ";"; an upper-case X is
// not one), its length and value (clamped above U+10FFFF); otherwise
// false.
bool parse_character_reference(std::string_view text, size_t i, size_t *length, uint32_t *value) {
  if (text.substr(i, 2) != "&#")
    return false;
  size_t j = i + 2;
  const bool hex = j < text.size() && text[j] == 'x';
  if (hex)
    j++;
  const size_t digits_start = j;
  uint32_t result = 0;
  for (; j < text.size(); j++) {
    const char c = text[j];
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      break;
    result = result * (hex ? 16 : 10) + uint32_t(digit);
    if (result > 0x10FFFF)
      result = 0x110000;
  }
  if (j == digits_start || j == text.size() || text[j] != ';')
    return false;
  *length = j + 1 - i;
  *value = result;
  return true;
}

// Whether TEXT[I] begins a reference to one of the five entities that XML
// defines without a document type.
bool predefined_entity_reference_p(std::string_view text, size_t i) {
  static constexpr std::array<std::string_view, 5> references = {"&amp;", "&lt;", "&gt;", "&quot;",
                                                                 "&apos;"};
  for (std::string_view reference : references)
    if (text.substr(i, reference.size()) == reference)
      return true;
  return false;
}

} // namespace

std::string make_svg_text_xml_admitted(std::string_view svg) {
  static constexpr std::string_view replacement = "\xEF\xBF\xBD";
  const auto *bytes = reinterpret_cast<const unsigned char *>(svg.data());
  std::string result;
  result.reserve(svg.size());
  for (size_t i = 0; i < svg.size();) {
    const unsigned char c = bytes[i];
    size_t length = 1;
    bool admitted;
    if (c == '&') {
      // "dot" passes entity-like text of labels and ids through as it
      // stands, and the report has no document type to define entities:
      // an ampersand that begins no reference XML reads is text.
      uint32_t value;
      if (parse_character_reference(svg, i, &length, &value))
        admitted = xml::char_p(value);
      else if (predefined_entity_reference_p(svg, i))
        admitted = true;
      else {
        result.append("&amp;");
        i++;
        continue;
      }
    } else if (c < 0x80)
      admitted = xml::char_p(c);
    else
      length = xml::char_length(bytes + i, svg.size() - i, &admitted);
    if (admitted)
      result.append(svg.substr(i, length));
    else
      result.append(replacement);
    i += length;
  }
  return result;
}

std::unique_ptr<xml::node> make_svg_document_buffer_from_graph(const dot::graph &graph) {
  std::unique_ptr<std::vector<char>> bytes = run_dot(graph);
  if (!bytes)
    return nullptr;
  static constexpr std::string_view marker = "<!-- Generated by graphviz";
  const std::string_view text(bytes->data(), bytes->size());
  const size_t start = text.find(marker);
  if (start == std::string_view::npos)
    return nullptr;
  // "dot" copies label texts into the picture as they are, decoding the
  // character references in them, and the picture goes into the report
  // unescaped.
  return std::make_unique<xml::raw>(make_svg_text_xml_admitted(text.substr(start)));
}
