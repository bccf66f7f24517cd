// How quoted source characters are measured and printed: as they are, or
// escaped as "<U+XXXX>" code points or "<xx>" bytes when the diagnostic asks
// for escaping (for text that would otherwise be invisible or misleading).
#include "diagnostics/source-printing.h"

#include "pretty-print.h"
#include "xml.h"

#include <cstdio>
#include <string>

namespace diagnostics {

namespace {

bool printable_ascii_p(const cpp_decoded_char &ch) {
  return ch.valid && ch.ch >= 0x20 && ch.ch <= 0x7E;
}

// NUL and carriage return would disturb a terminal; they show as a space.
char plain_byte(char c) {
  return c == '\0' || c == '\r' ? ' ' : c;
}

// The other control bytes show as their pictures, one column each like the
// byte they stand for.
void print_plain_text(text_printer *pp, const cpp_decoded_char &ch) {
  for (const char *p = ch.start_byte; p != ch.next_byte; p++) {
    const char c = plain_byte(*p);
    if (const char *picture = control_picture_utf8(c))
      output_buffer_append_r(pp->m_buffer, picture, 3);
    else
      pp_add_char(pp, c);
  }
}

// Bytes that are not UTF-8 cannot go into the UTF-8 document; each becomes
// one replacement character, one column like the byte it stands for.
void print_plain_html(xml::printer &xp, const cpp_decoded_char &ch) {
  if (!ch.valid) {
    xp.add_text("\xEF\xBF\xBD");
    return;
  }
  std::string text;
  for (const char *p = ch.start_byte; p != ch.next_byte; p++)
    text += plain_byte(*p);
  xp.add_text(std::move(text));
}

std::string byte_escapes(const cpp_decoded_char &ch) {
  std::string out;
  char buf[8];
  for (const char *p = ch.start_byte; p != ch.next_byte; p++) {
    std::snprintf(buf, sizeof buf, "<%02x>", unsigned(static_cast<unsigned char>(*p)));
    out += buf;
  }
  return out;
}

std::string unicode_escape(const cpp_decoded_char &ch) {
  if (printable_ascii_p(ch))
    return std::string(1, char(ch.ch));
  if (!ch.valid)
    return byte_escapes(ch);
  char buf[16];
  std::snprintf(buf, sizeof buf, "<U+%04X>", unsigned(ch.ch));
  return buf;
}

std::string bytes_escape(const cpp_decoded_char &ch) {
  if (printable_ascii_p(ch))
    return std::string(1, char(ch.ch));
  return byte_escapes(ch);
}

template <std::string (*escape)(const cpp_decoded_char &)>
void print_escaped_text(text_printer *pp, const cpp_decoded_char &ch) {
  pp_string(pp, escape(ch).c_str());
}

template <std::string (*escape)(const cpp_decoded_char &)>
void print_escaped_html(xml::printer &xp, const cpp_decoded_char &ch) {
  xp.add_text(escape(ch));
}

bool printable_ascii_code_p(std::uint32_t c) {
  return c >= 0x20 && c <= 0x7E;
}

int unicode_escape_width(std::uint32_t c) {
  if (printable_ascii_code_p(c))
    return cpp_wcwidth(c);
  return c <= 0xFFFF ? 8 : c <= 0xFFFFF ? 9 : 10;
}

int bytes_escape_width(std::uint32_t c) {
  if (printable_ascii_code_p(c))
    return cpp_wcwidth(c);
  return c < 0x80 ? 4 : c < 0x800 ? 8 : c < 0x10000 ? 12 : 16;
}

} // namespace

char_print_policy make_char_policy(const source_quoting_policy &policy,
                                   const rich_location &richloc) {
  char_print_policy result(policy.m_location_settings.m_column_converter.m_tabstop, cpp_wcwidth,
                           print_plain_text, print_plain_html);
  if (!richloc.escape_on_output_p())
    return result;
  result.undecodable_byte_width = 4;
  switch (policy.m_escape_format) {
  case 0:
    result.width_callback = unicode_escape_width;
    result.m_print_text_cb = print_escaped_text<unicode_escape>;
    result.m_print_html_cb = print_escaped_html<unicode_escape>;
    break;
  case 1:
    result.width_callback = bytes_escape_width;
    result.m_print_text_cb = print_escaped_text<bytes_escape>;
    result.m_print_html_cb = print_escaped_html<bytes_escape>;
    break;
  default:
    wox_unreachable();
  }
  return result;
}

char_print_policy make_char_policy(const context &ctx, const rich_location &richloc) {
  return make_char_policy(source_quoting_policy(ctx), richloc);
}

} // namespace diagnostics
