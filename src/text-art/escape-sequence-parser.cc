#include "text-art/escape-sequence-parser.h"

#include "libpreproc/charset-width.h"
#include "portability/char-classes.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace text_art {

namespace {

constexpr cppchar_t escape_char = 0x1B;
constexpr cppchar_t bel_char = 0x07;
constexpr cppchar_t variation_selector_16 = 0xFE0F;

bool parameter_byte_p(cppchar_t c) {
  return c >= 0x30 && c <= 0x3F;
}
bool intermediate_byte_p(cppchar_t c) {
  return c >= 0x20 && c <= 0x2F;
}
bool final_byte_p(cppchar_t c) {
  return c >= 0x40 && c <= 0x7E;
}

// One number of an SGR parameter list; huge values saturate for the
// comparisons but keep their low byte for colour components.
struct sgr_number {
  std::uint32_t value;
  std::uint8_t low_byte;
};

std::vector<sgr_number> split_sgr_numbers(const std::string &parameters) {
  std::vector<sgr_number> numbers;
  std::size_t i = 0;
  while (i < parameters.size()) {
    if (!is_digit_char(parameters[i])) {
      i++;
      continue;
    }
    std::uint64_t value = 0;
    std::uint8_t low_byte = 0;
    for (; i < parameters.size() && is_digit_char(parameters[i]); i++) {
      const unsigned digit = parameters[i] - '0';
      value =
          std::min<std::uint64_t>(value * 10 + digit, std::numeric_limits<std::uint32_t>::max());
      low_byte = static_cast<std::uint8_t>(low_byte * 10 + digit);
    }
    numbers.push_back({static_cast<std::uint32_t>(value), low_byte});
  }
  return numbers;
}

style::named_color named_color_from_offset(std::uint32_t offset) {
  return static_cast<style::named_color>(offset + 1);
}

// The extended colour that the 38 or 48 at NUMBERS[I] introduces: 5 and
// an index, or 2 and three components, stored in TARGET; with another kind
// both numbers are skipped. Returns how many numbers it used, or 0 when
// some it needs are missing, which drops the rest of the list.
std::size_t apply_extended_color(const std::vector<sgr_number> &numbers, std::size_t i,
                                 style::color &target, bool &changed) {
  changed = false;
  const std::size_t left = numbers.size() - i - 1;
  if (left == 0)
    return 0;
  switch (numbers[i + 1].value) {
  case 5:
    if (left < 2)
      return 0;
    target = style::color(numbers[i + 2].low_byte);
    changed = true;
    return 3;
  case 2:
    if (left < 4)
      return 0;
    target =
        style::color(numbers[i + 2].low_byte, numbers[i + 3].low_byte, numbers[i + 4].low_byte);
    changed = true;
    return 5;
  default:
    return 2;
  }
}

// Applies the code NUMBERS[I] (and the numbers it takes) to S, setting
// CHANGED when the code sets something; returns as apply_extended_color.
std::size_t apply_sgr_code(const std::vector<sgr_number> &numbers, std::size_t i, style &s,
                           bool &changed) {
  const std::uint32_t n = numbers[i].value;
  changed = true;
  if (n == 0)
    s = style();
  else if (n == 1)
    s.m_bold = true;
  else if (n == 4)
    s.m_underscore = true;
  else if (n == 5)
    s.m_blink = true;
  else if (n >= 30 && n <= 37)
    s.m_fg_color = style::color(named_color_from_offset(n - 30), false);
  else if (n >= 90 && n <= 97)
    s.m_fg_color = style::color(named_color_from_offset(n - 90), true);
  else if (n >= 40 && n <= 47)
    s.m_bg_color = style::color(named_color_from_offset(n - 40), false);
  else if (n >= 100 && n <= 107)
    s.m_bg_color = style::color(named_color_from_offset(n - 100), true);
  else if (n == 38 || n == 48)
    return apply_extended_color(numbers, i, n == 38 ? s.m_fg_color : s.m_bg_color, changed);
  else
    changed = false;
  return 1;
}

} // namespace

void escape_sequence_parser::feed(cppchar_t c) {
  switch (m_state) {
  case state::text:
    if (c == escape_char)
      m_state = state::after_escape;
    else
      on_text(c);
    return;
  case state::after_escape:
    if (c == '[')
      m_state = state::csi_parameters;
    else if (c == ']')
      m_state = state::osc;
    else
      on_text(c);
    return;
  case state::csi_parameters:
    if (parameter_byte_p(c)) {
      m_parameter_bytes.push_back(static_cast<char>(c));
    } else if (intermediate_byte_p(c)) {
      m_intermediate_bytes.push_back(static_cast<char>(c));
      m_state = state::csi_intermediates;
    } else if (final_byte_p(c)) {
      end_control_sequence(c);
    } else {
      on_text(c);
    }
    return;
  case state::csi_intermediates:
    if (intermediate_byte_p(c))
      m_intermediate_bytes.push_back(static_cast<char>(c));
    else if (final_byte_p(c))
      end_control_sequence(c);
    else
      on_text(c);
    return;
  case state::osc:
    if (c == bel_char) {
      end_operating_system_command();
    } else if (c == '\\' && !m_osc_text.empty() && m_osc_text.back() == escape_char) {
      // ESC and a backslash form the string terminator.
      m_osc_text.pop_back();
      end_operating_system_command();
    } else {
      m_osc_text.push_back(c);
    }
    return;
  }
}

void escape_sequence_parser::on_text(cppchar_t c) {
  if (c == variation_selector_16) {
    if (!m_result.empty())
      m_result.back().set_emoji_variant();
    return;
  }
  // Combining characters, and characters that take no column at all, belong
  // to the character before them; with none before them they are dropped,
  // since a character of width 0 cannot stand in a cell of its own.
  if (cpp_is_combining_char(c) || cpp_wcwidth(c) == 0) {
    if (!m_result.empty())
      m_result.back().add_combining_char(c);
    return;
  }
  m_result.push_back(styled_unichar(c, false, m_style_id));
}

void escape_sequence_parser::end_control_sequence(cppchar_t final_char) {
  if (final_char == 'm')
    apply_sgr();
  m_parameter_bytes.clear();
  m_intermediate_bytes.clear();
  m_state = state::text;
}

void escape_sequence_parser::end_operating_system_command() {
  static constexpr char link_prefix[] = "8;;";
  constexpr std::size_t prefix_length = sizeof link_prefix - 1;
  bool link = m_osc_text.size() >= prefix_length;
  for (std::size_t i = 0; link && i < prefix_length; i++)
    link = m_osc_text[i] == cppchar_t(link_prefix[i]);
  if (link) {
    style s = m_style;
    s.m_url.assign(m_osc_text.begin() + prefix_length, m_osc_text.end());
    set_style(s);
  }
  m_osc_text.clear();
  m_state = state::text;
}

void escape_sequence_parser::set_style(const style &s) {
  m_style = s;
  m_style_id = m_table.get_or_create_id(m_style);
}

void escape_sequence_parser::apply_sgr() {
  if (m_parameter_bytes.empty()) {
    set_style(style());
    return;
  }
  const std::vector<sgr_number> numbers = split_sgr_numbers(m_parameter_bytes);
  for (std::size_t i = 0; i < numbers.size();) {
    style s = m_style;
    bool changed = false;
    const std::size_t used = apply_sgr_code(numbers, i, s, changed);
    if (used == 0)
      return;
    // Each state the sequence passes through is interned.
    if (changed)
      set_style(s);
    i += used;
  }
}

} // namespace text_art
