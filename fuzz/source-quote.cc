// Quoted source comes from the user's files: any bytes, with any ranges,
// labels and fix-it hints over them, must quote as text and HTML without
// going wrong.
#include "diagnostics/source-printing-selftest.h"
#include "diagnostics/source-printing.h"
#include "fuzz-source-file.h"
#include "pretty-print.h"
#include "xml.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr unsigned max_lines = 64;
constexpr unsigned columns = 300;

class fixed_label : public location_label {
public:
  maybe_owned_text text_for_range(unsigned) const override {
    return maybe_owned_text::borrowed("label \xcf\x80");
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 10)
    return 0;
  static diagnostics::selftest_diagnostic_context ctx;
  static const fixed_label label;
  const uint8_t flags = data[0];
  const char *text = reinterpret_cast<const char *>(data + 10);
  const size_t length = size - 10;

  const fuzz_source_file source(*ctx.get_file_cache(), text, length, max_lines, columns,
                                flags & 0x80 ? 0 : 5);
  auto at = [&](uint8_t line_byte, uint8_t column_byte) {
    return source.at(1 + line_byte % source.lines(), column_byte);
  };

  ctx.m_source_printing.show_line_numbers = flags & 1;
  ctx.m_source_printing.show_ruler = flags & 2;
  ctx.m_source_printing.colorize_source = flags & 4;
  ctx.m_source_printing.show_event_links = flags & 8;
  ctx.m_source_printing.max_width = data[1];
  ctx.m_escape_format = (flags >> 4) & 1;

  rich_location richloc(
      line_table, make_location(at(data[2], data[3]), at(data[2], data[4]), at(data[5], data[6])),
      &label, "highlight-a");
  richloc.push_range(at(data[7], data[8]), range_display_kind(data[9] % 3), &label, nullptr);
  richloc.set_escape_on_output(flags & 0x20);
  if (flags & 0x40) {
    richloc.add_insertion_before(at(data[7], data[3]), "\xf0\x9f\x98\x82");
    richloc.add_replacement(at(data[5], data[4]), at(data[5], data[6]), "x\t");
    richloc.add_insertion_before(at(data[2], 1), "whole line\n");
  }
  diagnostics::cfg_edge_columns edges = {data[9], -1};

  text_printer pp;
  pp.m_show_color = flags & 0x40;
  const diagnostics::source_quoting_policy policy(ctx);
  diagnostics::quote_source_as_text(policy, &pp, richloc, diagnostics::kind::path, &edges);
  (void)pp_formatted_text(&pp);

  xml::element root("root", false);
  xml::printer xp(root);
  diagnostics::print_layout_as_html(policy, xp, richloc, diagnostics::kind::error, nullptr,
                                    nullptr);
  return 0;
}
