// Styled text: characters that carry a style id, an emoji-presentation flag
// and the combining characters that follow them, built from UTF-8 text with
// SGR colours and OSC 8 links, from a format, or from one code point.
#pragma once

#include "pretty-print.h"
#include "text-art/style.h"

#include <cstdarg>
#include <cstdint>
#include <vector>

namespace text_art {

class styled_unichar {
public:
  // A blank: a space in the plain style.
  styled_unichar() : styled_unichar(' ', false, style::id_plain) {}
  // ID must fit the seven bits of the style field and C the 24 bits of the
  // code point field.
  styled_unichar(cppchar_t c, bool emoji_variant, style::id_t id);

  cppchar_t get_code() const { return m_word & code_mask; }
  style::id_t get_style_id() const { return static_cast<style::id_t>(m_word >> style_shift); }
  bool emoji_variant_p() const { return m_word & emoji_bit; }
  const std::vector<cppchar_t> &get_combining_chars() const { return m_combining_chars; }

  // Whether the character takes two terminal cells; only characters of
  // width 1 or 2 may be asked.
  bool double_width_p() const;

  void set_emoji_variant() { m_word |= emoji_bit; }
  void set_style_id(style::id_t id);
  void add_combining_char(cppchar_t c) { m_combining_chars.push_back(c); }

  bool operator==(const styled_unichar &other) const = default;

private:
  static constexpr std::uint32_t code_mask = 0xFFFFFF;
  static constexpr std::uint32_t emoji_bit = 1u << 24;
  static constexpr int style_shift = 25;

  std::uint32_t m_word;
  std::vector<cppchar_t> m_combining_chars;
};

class styled_string {
public:
  using const_iterator = std::vector<styled_unichar>::const_iterator;

  styled_string() = default;
  // Parses NUL-terminated UTF-8 TEXT; its SGR and OSC 8 sequences become
  // styles interned in TABLE.
  styled_string(style_table &table, const char *text);
  explicit styled_string(cppchar_t c, bool emoji_variant = false);

  // Formats with the printer's directives (colours always on, links with
  // BEL terminators) and parses the result. DECODER may be null.
  static styled_string from_fmt_va(style_table &table, printer_fn decoder, const char *format,
                                   va_list *args);
  static styled_string from_fmt(style_table &table, printer_fn decoder, const char *format, ...);

  std::size_t size() const { return m_chars.size(); }
  bool empty() const { return m_chars.empty(); }
  const styled_unichar &operator[](std::size_t i) const { return m_chars[i]; }
  const_iterator begin() const { return m_chars.begin(); }
  const_iterator end() const { return m_chars.end(); }

  // The columns the text takes on a terminal: the widths of the base
  // characters.
  int calc_canvas_width() const;

  void append(const styled_string &suffix);
  void push_back(styled_unichar c) { m_chars.push_back(static_cast<styled_unichar &&>(c)); }
  styled_unichar &back() { return m_chars.back(); }

  // Links every character to URL, keeping the rest of its style.
  void set_url(style_table &table, const char *url);

private:
  std::vector<styled_unichar> m_chars;
};

// The style that the named diagnostic colour's start sequence sets, or the
// plain style when the colour is unknown.
style get_style_from_color_cap_name(const char *name);

} // namespace text_art
