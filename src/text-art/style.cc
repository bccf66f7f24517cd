/*
 * Turns the difference between two styles into terminal output and interns styles under small ids.
 * A caller holding ids goes through the table, which looks both styles up and hands them to the
 * style code; that writes one SGR sequence for attributes and colours, then closes and opens
 * hyperlinks. The pieces of an SGR sequence share one separator flag, passed by reference, so they
 * must be appended in sequence to the same printer. Ids are positions in the table's vector, which
 * only grows, so an id stays valid as long as its table.
 */
#include "text-art/style.h"

#include "diagnostics/color.h"
#include "pretty-print.h"
#include "text-art/decoded-text.h"
#include "wox-assert.h"

#include <cstdio>
#include <initializer_list>

namespace text_art {

// DEFAULT has no code here and fails the assertion, so callers must filter it out first. The final
// minus one is there because BLACK is 1: bright RED (2) as a foreground gives 30 + 60 + 2 - 1 =
// 91.
int named_color_sgr_code(style::named_color name, bool foreground, bool bright) {
  const auto n = static_cast<std::uint32_t>(name);
  wox_assert(n >= 1 && n <= 8);
  // ECMA-48 puts the eight colours in a row from 30 (foreground) and 40
  // (background); the bright forms sit 60 higher.
  return (foreground ? 30 : 40) + (bright ? 60 : 0) + static_cast<int>(n) - 1;
}

bool style::color::operator==(const color &other) const {
  // The kinds must match before any value is read, because the values share a union and only the
  // member chosen by the kind is meaningful.
  if (m_kind != other.m_kind)
    return false;
  switch (m_kind) {
  case kind::NAMED:
    return m_named.m_name == other.m_named.m_name && m_named.m_bright == other.m_named.m_bright;
  case kind::BITS_8:
    return m_8bit == other.m_8bit;
  case kind::BITS_24:
    return m_24bit.r == other.m_24bit.r && m_24bit.g == other.m_24bit.g &&
           m_24bit.b == other.m_24bit.b;
  }
  wox_unreachable();
}

static void start_parameter(text_printer *pp, bool &need_separator) {
  if (need_separator)
    pp_add_char(pp, ';');
  need_separator = true;
}

// Sixteen bytes hold the sign, ten digits and terminator of a 32-bit int.
static void append_number(text_printer *pp, int n) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", n);
  pp_string(pp, digits);
}

// "38;5;N" or "48;5;N" and the like: the extended-colour introducer of one
// use, then the sub-parameters.
static void print_extended_color(text_printer *pp, bool foreground,
                                 std::initializer_list<int> parameters) {
  pp_string(pp, foreground ? "38" : "48");
  for (int n : parameters) {
    pp_add_char(pp, ';');
    append_number(pp, n);
  }
}

void style::color::print_sgr(text_printer *pp, bool foreground, bool &need_separator) const {
  switch (m_kind) {
  case kind::NAMED:
    wox_assert(static_cast<std::uint32_t>(m_named.m_name) <= 8);
    if (m_named.m_name == named_color::DEFAULT)
      return;
    start_parameter(pp, need_separator);
    append_number(pp, named_color_sgr_code(m_named.m_name, foreground, m_named.m_bright));
    return;
  case kind::BITS_8:
    start_parameter(pp, need_separator);
    print_extended_color(pp, foreground, {5, m_8bit});
    return;
  case kind::BITS_24:
    start_parameter(pp, need_separator);
    print_extended_color(pp, foreground, {2, m_24bit.r, m_24bit.g, m_24bit.b});
    return;
  }
  wox_unreachable();
}

static bool any_attribute_p(const style &s) {
  return s.m_bold || s.m_underscore || s.m_blink;
}

static void print_sgr_changes(text_printer *pp, const style &old_style, const style &new_style) {
  // Equal styles must write nothing at all: an SGR sequence without parameters is itself a full
  // reset. Going from red text to the plain style relies on that, as neither DEFAULT colour
  // appends a parameter.
  if (old_style.m_bold == new_style.m_bold && old_style.m_underscore == new_style.m_underscore &&
      old_style.m_blink == new_style.m_blink && old_style.m_fg_color == new_style.m_fg_color &&
      old_style.m_bg_color == new_style.m_bg_color)
    return;
  pp_string(pp, SGR_START);
  bool need_separator = false;
  // Terminals disagree on the codes that switch one attribute off, so any
  // attribute on either side starts from the full reset.
  if (any_attribute_p(old_style) || any_attribute_p(new_style)) {
    // The reset also discards colours, so the new style's colours are appended below even where
    // they did not change.
    pp_string(pp, COLOR_NONE);
    need_separator = true;
  }
  const struct {
    bool on;
    const char *code;
  } attributes[] = {{new_style.m_bold, COLOR_BOLD},
                    {new_style.m_underscore, COLOR_UNDERSCORE},
                    {new_style.m_blink, COLOR_BLINK}};
  for (const auto &attribute : attributes)
    if (attribute.on) {
      start_parameter(pp, need_separator);
      pp_string(pp, attribute.code);
    }
  new_style.m_fg_color.print_sgr(pp, true, need_separator);
  new_style.m_bg_color.print_sgr(pp, false, need_separator);
  pp_string(pp, SGR_END);
}

// Opens a link to URL with the printer's own OSC 8 writer, which takes the
// target as UTF-8.
static void begin_link(text_printer *pp, const std::vector<cppchar_t> &url) {
  // A scratch printer collects the encoded target, so none of it lands in the output as visible
  // text.
  text_printer utf8;
  for (cppchar_t c : url)
    pp_add_code_point(&utf8, c);
  pp->begin_url(pp_formatted_text(&utf8));
}

void style::print_changes(text_printer *pp, const style &old_style, const style &new_style) {
  if (pp->m_show_color)
    print_sgr_changes(pp, old_style, new_style);
  if (old_style.m_url == new_style.m_url)
    return;
  // The old link is closed before a new one opens.
  if (!old_style.m_url.empty())
    pp->end_url();
  if (pp->m_url_format != diagnostics::url_format::none && !new_style.m_url.empty())
    begin_link(pp, new_style.m_url);
}

void style::set_url(const char *url) {
  // Replaces any earlier target; an empty string leaves the style without a link, and null is not
  // allowed.
  m_url.clear();
  for_each_code_point(url, [this](cppchar_t c) { m_url.push_back(c); });
}

style_table::style_table() {
  // The default style takes index 0, which is what makes id_plain valid in every table.
  m_styles.emplace_back();
}

style::id_t style_table::get_or_create_id(const style &s) {
  // Searching before the size check lets a full table still find its existing styles. With at most
  // 127 entries, ids run from 0 to 126 and fit in seven bits.
  for (std::size_t i = 0; i < m_styles.size(); i++)
    if (m_styles[i] == s)
      return static_cast<style::id_t>(i);
  if (m_styles.size() >= max_styles)
    return style::id_plain;
  // Growing the vector can invalidate references obtained from get_style.
  m_styles.push_back(s);
  return static_cast<style::id_t>(m_styles.size() - 1);
}

const style &style_table::get_style(style::id_t id) const {
  wox_assert(id < m_styles.size());
  return m_styles[id];
}

void style_table::print_any_style_changes(text_printer *pp, style::id_t old_id,
                                          style::id_t new_id) const {
  wox_assert(pp);
  if (old_id == new_id)
    return;
  const style &old_style = get_style(old_id);
  const style &new_style = get_style(new_id);
  // Holds because a style is added only when no equal one exists, so different ids mean different
  // styles.
  wox_assert(!(old_style == new_style));
  style::print_changes(pp, old_style, new_style);
}

} // namespace text_art
