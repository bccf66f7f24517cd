// Quoted source comes from the user's files: any bytes, with any ranges,
// labels and fix-it hints over them, must quote as text and HTML without
// going wrong. Reported through a text sink, with the input's bytes in the
// message, a label and a fix-it too, every diagnostic reaches the output
// whole, no control byte reaches it raw but the newlines and tabs of the
// text and the engine's own colour sequences, and every other byte is part
// of valid UTF-8.
#include "diagnostics/location-text.h"
#include "diagnostics/source-printing-selftest.h"
#include "diagnostics/source-printing.h"
#include "diagnostics/text-sink.h"
#include "fuzz-source-file.h"
#include "pretty-print.h"
#include "string-slice.h"
#include "xml.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

class text_label : public location_label {
public:
  explicit text_label(std::string text) : m_text(std::move(text)) {}
  maybe_owned_text text_for_range(unsigned) const override {
    return maybe_owned_text::borrowed(m_text.c_str());
  }

private:
  std::string m_text;
};

// The length of the engine's colour sequence at AT (ESC "[", digits and
// semicolons, "m", then ESC "[K"), or 0.
size_t color_sequence_length(const std::string &text, size_t at) {
  size_t i = at + 1;
  if (i >= text.size() || text[i] != '[')
    return 0;
  for (i++;
       i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == ';');
       i++) {
  }
  return text.compare(i, 4, "m\33[K") == 0 ? i + 4 - at : 0;
}

// TEXT without the engine's colour sequences; traps on any other control
// byte but newline and tab, and on bytes that are not UTF-8.
std::string checked_text(const std::string &text, bool color) {
  std::string plain;
  for (size_t i = 0; i < text.size(); i++) {
    const unsigned char c = text[i];
    if (color && c == 0x1B)
      if (const size_t length = color_sequence_length(text, i)) {
        i += length - 1;
        continue;
      }
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F)
      __builtin_trap();
    if (c >= 0x80) {
      uint32_t code_point;
      const int n = utf8_decode_char(reinterpret_cast<const unsigned char *>(text.data() + i),
                                     text.size() - i, &code_point);
      if (n == 0)
        __builtin_trap();
      plain.append(text, i, size_t(n));
      i += size_t(n) - 1;
      continue;
    }
    plain += char(c);
  }
  return plain;
}

// The formats use the engine's own directives (%B), which printf does not
// know.
void report(diagnostics::context &ctx, diagnostics::kind k, rich_location &richloc,
            const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  ctx.report_in_group(k, &richloc, nullptr, 0, format, &ap);
  va_end(ap);
}

// Reports an error at RICHLOC whose message holds BYTES, then a warning
// without a location, through CTX's text sink; returns what it wrote.
std::string report_twice(diagnostics::context &ctx, rich_location &richloc, const char *bytes,
                         size_t length, bool color) {
  ctx.apply_color_mode(color ? 1 : 0);
  char *written = nullptr;
  size_t size = 0;
  FILE *stream = open_memstream(&written, &size);
  text_printer *pp = ctx.get_sink(0).get_printer();
  FILE *saved = pp->m_buffer->m_stream;
  pp->m_buffer->m_stream = stream;
  const string_slice message(bytes, length);
  rich_location nowhere(line_table, 0);
  report(ctx, diagnostics::kind::error, richloc, "%B|%s", &message,
         std::string(bytes, length).c_str());
  report(ctx, diagnostics::kind::warning, nowhere, "second");
  pp->m_buffer->m_stream = saved;
  std::fclose(stream);
  std::string text(written, size);
  std::free(written);
  return text;
}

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

  // The input's text, cut at its first newline, labels a range and is
  // inserted by a fix-it; its bytes are the message.
  const text_label own(std::string(text, strnlen(text, length)).substr(0, 40));
  richloc.push_range(at(data[3], data[2]), DISPLAY_WITHOUT_CARET, &own, nullptr);
  richloc.add_insertion_after(at(data[7], data[8]), own.text_for_range(0).get());
  const bool color = data[9] & 0x40;
  const std::string plain = checked_text(report_twice(ctx, richloc, text, length, color), color);
  const std::string last = std::string(progname) + ": warning: second\n";
  const size_t first_line = plain.find('\n');
  if (plain.compare(0, 7, "fuzz.c:") != 0 || plain.find(": error: ") > first_line ||
      plain.size() < last.size() || plain.compare(plain.size() - last.size(), last.size(), last))
    __builtin_trap();
  return 0;
}
