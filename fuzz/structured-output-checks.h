// Strict checkers for the structured outputs, written apart from their
// writers so that a fault in a shared helper cannot hide: a UTF-8 decoder
// (RFC 3629), a JSON parser (RFC 8259) that collects the decoded strings,
// and an XML 1.0 well-formedness checker for the subset the HTML report
// uses (declaration, DOCTYPE, comments, elements, attributes, references).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace structured_checks {

// Decodes one character of TEXT at *I and advances *I; false for bytes
// that begin no well-formed sequence.
inline bool next_utf8(std::string_view text, size_t *i, uint32_t *c) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b0 = byte(*i);
  size_t length;
  uint32_t min;
  if (b0 < 0x80) {
    *c = b0;
    ++*i;
    return true;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, min = 0x80, *c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, min = 0x800, *c = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, min = 0x10000, *c = b0 & 0x07;
  } else {
    return false;
  }
  if (*i + length > text.size())
    return false;
  for (size_t k = 1; k < length; k++) {
    if ((byte(*i + k) & 0xC0) != 0x80)
      return false;
    *c = (*c << 6) | (byte(*i + k) & 0x3F);
  }
  if (*c < min || *c > 0x10FFFF || (*c >= 0xD800 && *c <= 0xDFFF))
    return false;
  *i += length;
  return true;
}

inline bool valid_utf8(std::string_view text) {
  uint32_t c;
  for (size_t i = 0; i < text.size();)
    if (!next_utf8(text, &i, &c))
      return false;
  return true;
}

inline void append_utf8(std::string &out, uint32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// TEXT with each byte that begins no well-formed sequence replaced by
// U+FFFD: what the JSON and XML writers are to make of it.
inline std::string replace_ill_formed(std::string_view text) {
  std::string out;
  uint32_t c;
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    if (next_utf8(text, &i, &c)) {
      out.append(text.substr(start, i - start));
    } else {
      append_utf8(out, 0xFFFD);
      i = start + 1;
    }
  }
  return out;
}

inline bool xml_char_p(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// A JSON value as the strict parser read it.
struct json_node {
  enum class type { literal, number, string, array, object };
  type kind = type::literal;
  // A string decoded; a number or literal as written.
  std::string text;
  std::vector<json_node> elements;
  // An object's members: names and values at one index.
  std::vector<std::string> names;
  std::vector<json_node> values;

  const json_node *get(std::string_view key) const {
    for (size_t i = 0; i < names.size(); i++)
      if (names[i] == key)
        return &values[i];
    return nullptr;
  }
};

// NODE in one text for each value JSON Schema holds equal: members in key
// order, strings quoted with their lengths so that no two texts meet.
inline std::string canonical(const json_node &node) {
  switch (node.kind) {
  case json_node::type::literal:
  case json_node::type::number:
    return node.text;
  case json_node::type::string:
    return "\"" + std::to_string(node.text.size()) + ":" + node.text;
  case json_node::type::array: {
    std::string out = "[";
    for (const json_node &e : node.elements)
      out += canonical(e) + ",";
    return out + "]";
  }
  case json_node::type::object: {
    std::vector<std::string> members;
    for (size_t i = 0; i < node.names.size(); i++)
      members.push_back(std::to_string(node.names[i].size()) + ":" + node.names[i] + "=" +
                        canonical(node.values[i]));
    std::sort(members.begin(), members.end());
    std::string out = "{";
    for (const std::string &m : members)
      out += m + ",";
    return out + "}";
  }
  }
  return {};
}

// A strict JSON parser: whole text, UTF-8, no control characters in
// strings, escapes as RFC 8259 has them (surrogate escapes in pairs).
class json_checker {
public:
  explicit json_checker(std::string_view text) : m_text(text) {}

  // Whether the text is one JSON value and nothing else (but white space).
  bool parse() {
    if (!valid_utf8(m_text))
      return false;
    skip_ws();
    if (!value(0, m_root))
      return false;
    skip_ws();
    return m_pos == m_text.size();
  }
  // Every string (keys and values) decoded, in text order.
  const std::vector<std::string> &strings() const { return m_strings; }
  // The value read, once parse() has said yes.
  const json_node &root() const { return m_root; }

private:
  bool at(char c) const { return m_pos < m_text.size() && m_text[m_pos] == c; }
  void skip_ws() {
    while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' ||
                                     m_text[m_pos] == '\n' || m_text[m_pos] == '\r'))
      m_pos++;
  }
  bool literal(std::string_view word, json_node &out) {
    if (m_text.substr(m_pos, word.size()) != word)
      return false;
    m_pos += word.size();
    out.text = word;
    return true;
  }
  bool value(int depth, json_node &out) {
    if (depth > 200 || m_pos >= m_text.size())
      return false;
    switch (m_text[m_pos]) {
    case '{':
      out.kind = json_node::type::object;
      return object(depth, out);
    case '[':
      out.kind = json_node::type::array;
      return array(depth, out);
    case '"':
      out.kind = json_node::type::string;
      return string(out.text);
    case 't':
      return literal("true", out);
    case 'f':
      return literal("false", out);
    case 'n':
      return literal("null", out);
    default: {
      out.kind = json_node::type::number;
      const size_t start = m_pos;
      if (!number())
        return false;
      out.text = m_text.substr(start, m_pos - start);
      return true;
    }
    }
  }
  bool object(int depth, json_node &out) {
    m_pos++;
    skip_ws();
    if (at('}'))
      return m_pos++, true;
    for (;;) {
      skip_ws();
      std::string key;
      if (!at('"') || !string(key))
        return false;
      skip_ws();
      if (!at(':'))
        return false;
      m_pos++;
      skip_ws();
      out.names.push_back(std::move(key));
      if (!value(depth + 1, out.values.emplace_back()))
        return false;
      skip_ws();
      if (at('}'))
        return m_pos++, true;
      if (!at(','))
        return false;
      m_pos++;
    }
  }
  bool array(int depth, json_node &out) {
    m_pos++;
    skip_ws();
    if (at(']'))
      return m_pos++, true;
    for (;;) {
      skip_ws();
      if (!value(depth + 1, out.elements.emplace_back()))
        return false;
      skip_ws();
      if (at(']'))
        return m_pos++, true;
      if (!at(','))
        return false;
      m_pos++;
    }
  }
  bool number() {
    const size_t start = m_pos;
    if (at('-'))
      m_pos++;
    if (at('0'))
      m_pos++;
    else if (!digits())
      return false;
    if (at('.')) {
      m_pos++;
      if (!digits())
        return false;
    }
    if (at('e') || at('E')) {
      m_pos++;
      if (at('+') || at('-'))
        m_pos++;
      if (!digits())
        return false;
    }
    return m_pos > start;
  }
  bool digits() {
    const size_t start = m_pos;
    while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9')
      m_pos++;
    return m_pos > start;
  }
  bool hex4(uint32_t *out) {
    if (m_pos + 4 > m_text.size())
      return false;
    *out = 0;
    for (int k = 0; k < 4; k++) {
      const char c = m_text[m_pos++];
      int d;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
      else
        return false;
      *out = *out * 16 + uint32_t(d);
    }
    return true;
  }
  bool string(std::string &decoded) {
    m_pos++;
    for (;;) {
      if (m_pos >= m_text.size())
        return false;
      const unsigned char c = m_text[m_pos];
      if (c < 0x20)
        return false;
      if (c == '"') {
        m_pos++;
        m_strings.push_back(decoded);
        return true;
      }
      if (c != '\\') {
        decoded += char(c);
        m_pos++;
        continue;
      }
      if (++m_pos >= m_text.size())
        return false;
      const char e = m_text[m_pos++];
      static constexpr std::string_view simple = "\"\\/bfnrt", meaning = "\"\\/\b\f\n\r\t";
      if (size_t k = simple.find(e); k != std::string_view::npos) {
        decoded += meaning[k];
        continue;
      }
      uint32_t u;
      if (e != 'u' || !hex4(&u))
        return false;
      if (u >= 0xDC00 && u <= 0xDFFF)
        return false;
      if (u >= 0xD800 && u <= 0xDBFF) {
        uint32_t low;
        if (m_text.substr(m_pos, 2) != "\\u")
          return false;
        m_pos += 2;
        if (!hex4(&low) || low < 0xDC00 || low > 0xDFFF)
          return false;
        u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
      }
      append_utf8(decoded, u);
    }
  }

  std::string_view m_text;
  size_t m_pos = 0;
  std::vector<std::string> m_strings;
  json_node m_root;
};

// The arrays of a SARIF 2.1.0 log that its schema declares "uniqueItems"
// wherever they stand, by the name of the member that holds them ("locations"
// is unique only in notifications, and holds one location at most).
inline bool sarif_unique_array_name_p(std::string_view name) {
  static constexpr std::string_view names[] = {"artifactChanges", "artifacts",
                                               "annotations",     "children",
                                               "edges",           "extensions",
                                               "fixes",           "graphs",
                                               "kinds",           "logicalLocations",
                                               "nodes",           "relatedLocations",
                                               "relationships",   "roles",
                                               "rules",           "taxa",
                                               "taxonomies"};
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

inline bool sarif_region_member_p(std::string_view name) {
  return name == "startLine" || name == "startColumn" || name == "endLine" || name == "endColumn";
}

// Whether the number as written is an integer of at least 1.
inline bool positive_integer_text(const std::string &text) {
  return !text.empty() && text[0] >= '1' && text[0] <= '9' &&
         text.find_first_not_of("0123456789") == std::string::npos;
}

// Whether the member NAME of an object holds a property bag. The names
// of a bag's members are its client's, so the schema says nothing of
// them; their values may still be SARIF objects the writer nests there.
inline bool property_bag_p(std::string_view name, const json_node &value) {
  return name == "properties" && value.kind == json_node::type::object;
}

// Location ids (integer "id" members) and relationship targets (integer
// "target" members) under NODE, a property bag when IN_BAG.
inline void collect_ids_and_targets(const json_node &node, std::vector<std::string> &ids,
                                    std::vector<std::string> &targets, bool in_bag = false) {
  for (size_t i = 0; i < node.names.size(); i++) {
    const std::string &name = node.names[i];
    const json_node &value = node.values[i];
    if (!in_bag && value.kind == json_node::type::number && name == "id")
      ids.push_back(value.text);
    else if (!in_bag && value.kind == json_node::type::number && name == "target")
      targets.push_back(value.text);
    collect_ids_and_targets(value, ids, targets, !in_bag && property_bag_p(name, value));
  }
  for (const json_node &e : node.elements)
    collect_ids_and_targets(e, ids, targets);
}

// The first fault of NODE's subtree, a property bag when IN_BAG, against
// what a SARIF 2.1.0 reader may count on, or null: every line and column
// of a region at least 1, and the arrays the schema declares unique
// without two equal elements.
inline const char *sarif_region_or_unique_fault(const json_node &node, bool in_bag = false) {
  for (size_t i = 0; i < node.names.size(); i++) {
    const std::string &name = node.names[i];
    const json_node &value = node.values[i];
    if (!in_bag && sarif_region_member_p(name) &&
        (value.kind != json_node::type::number || !positive_integer_text(value.text)))
      return "a region's line or column is below 1";
    if (!in_bag && value.kind == json_node::type::array && sarif_unique_array_name_p(name)) {
      std::set<std::string> seen;
      for (const json_node &e : value.elements)
        if (!seen.insert(canonical(e)).second)
          return "an array the schema declares unique holds two equal elements";
    }
    if (const char *fault =
            sarif_region_or_unique_fault(value, !in_bag && property_bag_p(name, value)))
      return fault;
  }
  for (const json_node &e : node.elements)
    if (const char *fault = sarif_region_or_unique_fault(e))
      return fault;
  return nullptr;
}

// The first fault of the locations of OWNER, a result or a notification,
// or null: ids that are unique and relationships that name one of them.
inline const char *sarif_location_ids_fault(const json_node &owner) {
  std::vector<std::string> ids, targets;
  collect_ids_and_targets(owner, ids, targets);
  const std::set<std::string> id_set(ids.begin(), ids.end());
  if (id_set.size() != ids.size())
    return "two locations of one result have one id";
  for (const std::string &target : targets)
    if (!id_set.contains(target))
      return "a relationship names a location its result does not have";
  return nullptr;
}

// The first fault of one result, standing alone, or null.
inline const char *sarif_result_fault(const json_node &result) {
  if (const char *fault = sarif_region_or_unique_fault(result))
    return fault;
  return sarif_location_ids_fault(result);
}

// The first fault of a SARIF 2.1.0 log's structure, or null: the checks
// above, and within each result and each notification location ids that
// are unique and relationships that name one of them.
inline const char *sarif_structure_fault(const json_node &log) {
  if (const char *fault = sarif_region_or_unique_fault(log))
    return fault;
  const json_node *runs = log.get("runs");
  for (size_t r = 0; runs && r < runs->elements.size(); r++) {
    const json_node &run = runs->elements[r];
    std::vector<const json_node *> owners;
    if (const json_node *results = run.get("results"))
      for (const json_node &result : results->elements)
        owners.push_back(&result);
    if (const json_node *invocations = run.get("invocations"))
      for (const json_node &invocation : invocations->elements)
        if (const json_node *notes = invocation.get("toolExecutionNotifications"))
          for (const json_node &note : notes->elements)
            owners.push_back(&note);
    for (const json_node *owner : owners)
      if (const char *fault = sarif_location_ids_fault(*owner))
        return fault;
  }
  return nullptr;
}

// NODE without the members named NAME, anywhere.
inline json_node without_members(const json_node &node, std::string_view name) {
  json_node out;
  out.kind = node.kind;
  out.text = node.text;
  for (const json_node &e : node.elements)
    out.elements.push_back(without_members(e, name));
  for (size_t i = 0; i < node.names.size(); i++)
    if (node.names[i] != name) {
      out.names.push_back(node.names[i]);
      out.values.push_back(without_members(node.values[i], name));
    }
  return out;
}

// Whether TEXT is well-formed XML 1.0 as the HTML report writes it: an
// optional declaration, an optional DOCTYPE (without an internal subset),
// comments, one root element, balanced tags, quoted attributes without
// '<', references that name the five predefined entities or characters
// XML admits, and only admitted characters anywhere.
inline bool xml_well_formed(std::string_view text) {
  uint32_t c;
  for (size_t i = 0; i < text.size();)
    if (!next_utf8(text, &i, &c) || !xml_char_p(c))
      return false;
  size_t pos = 0;
  std::vector<std::string_view> open;
  bool root_seen = false;
  const auto name_char = [](char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
           ch == '_' || ch == '-' || ch == '.' || ch == ':' || (unsigned char)ch >= 0x80;
  };
  const auto name = [&](std::string_view *out) {
    const size_t start = pos;
    if (pos >= text.size() || !name_char(text[pos]) || text[pos] == '-' || text[pos] == '.' ||
        (text[pos] >= '0' && text[pos] <= '9'))
      return false;
    while (pos < text.size() && name_char(text[pos]))
      pos++;
    *out = text.substr(start, pos - start);
    return true;
  };
  const auto skip_ws = [&] {
    while (pos < text.size() &&
           (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r'))
      pos++;
  };
  // A reference at POS (on '&').
  const auto reference = [&] {
    const size_t end = text.find(';', pos);
    if (end == std::string_view::npos)
      return false;
    std::string_view ref = text.substr(pos + 1, end - pos - 1);
    pos = end + 1;
    if (ref == "amp" || ref == "lt" || ref == "gt" || ref == "quot" || ref == "apos")
      return true;
    if (ref.size() < 2 || ref[0] != '#')
      return false;
    const bool hex = ref[1] == 'x';
    std::string_view digits = ref.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 8)
      return false;
    uint32_t value = 0;
    for (char d : digits) {
      int v;
      if (d >= '0' && d <= '9')
        v = d - '0';
      else if (hex && d >= 'a' && d <= 'f')
        v = d - 'a' + 10;
      else if (hex && d >= 'A' && d <= 'F')
        v = d - 'A' + 10;
      else
        return false;
      value = value * (hex ? 16 : 10) + uint32_t(v);
    }
    return xml_char_p(value);
  };
  if (text.substr(0, 5) == "<?xml") {
    const size_t end = text.find("?>");
    if (end == std::string_view::npos)
      return false;
    pos = end + 2;
  }
  while (pos < text.size()) {
    if (text[pos] != '<') {
      if (open.empty()) {
        skip_ws();
        if (pos < text.size() && text[pos] != '<')
          return false;
        continue;
      }
      if (text[pos] == '&') {
        if (!reference())
          return false;
      } else if (text[pos] == '>' && pos >= 2 && text.substr(pos - 2, 3) == "]]>") {
        return false;
      } else {
        pos++;
      }
      continue;
    }
    std::string_view rest = text.substr(pos);
    if (rest.substr(0, 4) == "<!--") {
      const size_t end = text.find("--", pos + 4);
      if (end == std::string_view::npos || text.substr(end, 3) != "-->")
        return false;
      pos = end + 3;
      continue;
    }
    if (rest.substr(0, 9) == "<!DOCTYPE") {
      if (root_seen || !open.empty())
        return false;
      const size_t end = text.find('>', pos);
      if (end == std::string_view::npos ||
          text.substr(pos, end - pos).find('[') != std::string_view::npos)
        return false;
      pos = end + 1;
      continue;
    }
    if (rest.substr(0, 2) == "</") {
      pos += 2;
      std::string_view tag;
      if (!name(&tag) || open.empty() || open.back() != tag)
        return false;
      open.pop_back();
      skip_ws();
      if (pos >= text.size() || text[pos] != '>')
        return false;
      pos++;
      continue;
    }
    pos++;
    std::string_view tag;
    if (!name(&tag))
      return false;
    if (open.empty() && root_seen)
      return false;
    root_seen = true;
    std::vector<std::string_view> attrs;
    for (;;) {
      const size_t before = pos;
      skip_ws();
      if (pos >= text.size())
        return false;
      if (text[pos] == '>') {
        pos++;
        open.push_back(tag);
        break;
      }
      if (text.substr(pos, 2) == "/>") {
        pos += 2;
        break;
      }
      if (pos == before)
        return false;
      std::string_view attr;
      if (!name(&attr))
        return false;
      for (std::string_view seen : attrs)
        if (seen == attr)
          return false;
      attrs.push_back(attr);
      skip_ws();
      if (pos >= text.size() || text[pos] != '=')
        return false;
      pos++;
      skip_ws();
      if (pos >= text.size() || (text[pos] != '"' && text[pos] != '\''))
        return false;
      const char quote = text[pos++];
      while (pos < text.size() && text[pos] != quote) {
        if (text[pos] == '<')
          return false;
        if (text[pos] == '&') {
          if (!reference())
            return false;
        } else {
          pos++;
        }
      }
      if (pos >= text.size())
        return false;
      pos++;
    }
  }
  return root_seen && open.empty();
}

} // namespace structured_checks
