// The state machine that turns the code points of coloured text into styled
// characters: ECMA-48 control sequences (of which SGR sets the style) and
// operating-system commands (of which OSC 8 sets the hyperlink) are taken
// out, everything else is text in the style in force when it was read.
#pragma once

#include "text-art/styled-string.h"

#include <string>
#include <vector>

namespace text_art {

class escape_sequence_parser {
public:
  escape_sequence_parser(style_table &table, styled_string &result)
      : m_table(table), m_result(result) {}

  void feed(cppchar_t c);

private:
  enum class state { text, after_escape, csi_parameters, csi_intermediates, osc };

  void on_text(cppchar_t c);
  void end_control_sequence(cppchar_t final_char);
  void end_operating_system_command();
  void apply_sgr();
  void set_style(const style &s);

  style_table &m_table;
  styled_string &m_result;
  style m_style;
  style::id_t m_style_id = style::id_plain;
  state m_state = state::text;
  std::string m_parameter_bytes;
  std::string m_intermediate_bytes;
  std::vector<cppchar_t> m_osc_text;
};

} // namespace text_art
