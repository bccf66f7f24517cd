/*
 * Builds strings of styled characters by feeding text, one code point at a time, to an escape
 * sequence parser that is given the string and the style table. Formatted input takes the same
 * path once a text_printer has rendered it. A style id has meaning only with the table that
 * interned it, so strings that are joined, and later calls such as set_url, must use that same
 * table.
 */
#include "text-art/styled-string.h"

#include "diagnostics/color.h"
#include "libpreproc/charset-width.h"
#include "text-art/decoded-text.h"
#include "text-art/escape-sequence-parser.h"
#include "wox-assert.h"

#include <cerrno>

namespace text_art {

// For example, 'A' (0x41) with the emoji flag and style 3 packs to 0x41 | 0x01000000 | 0x06000000
// = 0x07000041.
styled_unichar::styled_unichar(cppchar_t c, bool emoji_variant, style::id_t id)
    : m_word(c | (emoji_variant ? emoji_bit : 0) | (std::uint32_t(id) << style_shift)) {
  wox_assert(id < 128);
  wox_assert(c <= code_mask);
}

void styled_unichar::set_style_id(style::id_t id) {
  wox_assert(id < 128);
  // The mask keeps the low 25 bits, so the code point and the emoji flag survive a change of
  // style.
  m_word = (m_word & ~(~0u << style_shift)) | (std::uint32_t(id) << style_shift);
}

bool styled_unichar::double_width_p() const {
  const int width = cpp_wcwidth(get_code());
  wox_assert(width == 1 || width == 2);
  return width == 2;
}

styled_string::styled_string(style_table &table, const char *text) {
  escape_sequence_parser parser(table, *this);
  for_each_code_point(text, [&parser](cppchar_t c) { parser.feed(c); });
}

styled_string::styled_string(cppchar_t c, bool emoji_variant) {
  m_chars.push_back(styled_unichar(c, emoji_variant, style::id_plain));
}

styled_string styled_string::from_fmt_va(style_table &table, printer_fn decoder, const char *format,
                                         va_list *args) {
  // Saves errno before the printer is set up and run, since library calls made on the way could
  // change it.
  format_call_info info = {format, args, errno, nullptr, nullptr};
  text_printer pp;
  pp.m_show_color = true;
  pp.m_format_decoder = decoder;
  pp.m_url_format = diagnostics::url_format::bel;
  pp_format(&pp, &info);
  pp_output_formatted_text(&pp);
  return styled_string(table, pp_formatted_text(&pp));
}

styled_string styled_string::from_fmt(style_table &table, printer_fn decoder, const char *format,
                                      ...) {
  va_list args;
  va_start(args, format);
  styled_string result = from_fmt_va(table, decoder, format, &args);
  va_end(args);
  return result;
}

// Combining characters add no width: a width 1 letter with two accents still counts 1, and a width
// 2 character after it makes 3.
int styled_string::calc_canvas_width() const {
  int width = 0;
  for (const styled_unichar &c : m_chars)
    width += cpp_wcwidth(c.get_code());
  return width;
}

// Style ids are copied as they are. SUFFIX must be another string, because vector::insert may not
// take its range from the vector it grows.
void styled_string::append(const styled_string &suffix) {
  m_chars.insert(m_chars.end(), suffix.m_chars.begin(), suffix.m_chars.end());
}

void styled_string::set_url(style_table &table, const char *url) {
  style linked;
  linked.set_url(url);
  // Characters in two different styles end up with two new linked styles, not one, and the
  // resulting ids must still be below 128 for set_style_id.
  for (styled_unichar &c : m_chars) {
    style s = table.get_style(c.get_style_id());
    s.m_url = linked.m_url;
    c.set_style_id(table.get_or_create_id(s));
  }
}

// The parse is done for its effect on a local table: the style that the sequence sets is the
// newest entry, hence the last id. With no sequence to parse, the last entry is the plain style.
style get_style_from_color_cap_name(const char *name) {
  style_table table;
  const styled_string parsed(table, diagnostics::color_start_sequence(true, name));
  return table.get_style(static_cast<style::id_t>(table.get_num_styles() - 1));
}

} // namespace text_art
