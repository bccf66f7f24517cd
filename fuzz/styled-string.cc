// Coloured text reaches the styled-string parser from other programs' output
// and from formatted messages: any bytes must parse into characters whose
// styles exist, and the result must paint and print on a canvas sized from
// its width. Printed without colour, the row holds no control character
// but its newline, since each would move a terminal's cursor away from
// the column the width counted.
#include "text-art/styled-string.h"
#include "pretty-print.h"
#include "text-art/canvas.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  text_art::style_table table;
  text_art::styled_string s(table, text.c_str());
  if (table.get_num_styles() > text_art::style_table::max_styles)
    __builtin_trap();
  for (const text_art::styled_unichar &c : s)
    if (c.get_style_id() >= table.get_num_styles())
      __builtin_trap();

  // The input doubles as a link target for the whole string.
  s.set_url(table, text.c_str());

  const int width = s.calc_canvas_width();
  text_art::canvas canvas({width, 1}, table);
  canvas.put_text({0, 0}, s);
  for (diagnostics::url_format urls :
       {diagnostics::url_format::none, diagnostics::url_format::st, diagnostics::url_format::bel}) {
    text_printer pp;
    pp.m_show_color = urls != diagnostics::url_format::none;
    pp.m_url_format = urls;
    canvas.print_to_printer(&pp, "|");
    const std::string printed = pp_formatted_text(&pp);
    if (urls != diagnostics::url_format::none)
      continue;
    for (std::size_t i = 0; i < printed.size(); i++) {
      const unsigned char byte = printed[i];
      const bool c1_control = byte == 0xC2 && i + 1 < printed.size() &&
                              static_cast<unsigned char>(printed[i + 1]) < 0xA0;
      if ((byte < 0x20 && i + 1 != printed.size()) || byte == 0x7F || c1_control)
        __builtin_trap();
    }
  }
  return 0;
}
