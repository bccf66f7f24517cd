// Strict checkers for the structured outputs, written apart from their
// writers so that a fault in a shared helper cannot hide: a UTF-8 decoder
// (RFC 3629), a JSON parser (RFC 8259) that collects the decoded strings,
// and an XML 1.0 well-formedness checker for the subset the HTML report
// uses (declaration, DOCTYPE, comments, elements, attributes, references).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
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
    if (!value(0))
      return false;
    skip_ws();
    return m_pos == m_text.size();
  }
  // Every string (keys and values) decoded, in text order.
  const std::vector<std::string> &strings() const { return m_strings; }

private:
  bool at(char c) const { return m_pos < m_text.size() && m_text[m_pos] == c; }
  void skip_ws() {
    while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' ||
                                     m_text[m_pos] == '\n' || m_text[m_pos] == '\r'))
      m_pos++;
  }
  bool literal(std::string_view word) {
    if (m_text.substr(m_pos, word.size()) != word)
      return false;
    m_pos += word.size();
    return true;
  }
  bool value(int depth) {
    if (depth > 200 || m_pos >= m_text.size())
      return false;
    switch (m_text[m_pos]) {
    case '{':
      return object(depth);
    case '[':
      return array(depth);
    case '"':
      return string();
    case 't':
      return literal("true");
    case 'f':
      return literal("false");
    case 'n':
      return literal("null");
    default:
      return number();
    }
  }
  bool object(int depth) {
    m_pos++;
    skip_ws();
    if (at('}'))
      return m_pos++, true;
    for (;;) {
      skip_ws();
      if (!at('"') || !string())
        return false;
      skip_ws();
      if (!at(':'))
        return false;
      m_pos++;
      skip_ws();
      if (!value(depth + 1))
        return false;
      skip_ws();
      if (at('}'))
        return m_pos++, true;
      if (!at(','))
        return false;
      m_pos++;
    }
  }
  bool array(int depth) {
    m_pos++;
    skip_ws();
    if (at(']'))
      return m_pos++, true;
    for (;;) {
      skip_ws();
      if (!value(depth + 1))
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
  bool string() {
    m_pos++;
    std::string decoded;
    for (;;) {
      if (m_pos >= m_text.size())
        return false;
      const unsigned char c = m_text[m_pos];
      if (c < 0x20)
        return false;
      if (c == '"') {
        m_pos++;
        m_strings.push_back(std::move(decoded));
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
};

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
