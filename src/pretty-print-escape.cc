// Escaping for output (control bytes, broken UTF-8, identifiers in a
// non-UTF-8 locale, Graphviz labels), number printers and the
// singular/plural message chooser.
#include "portability/alloc-or-die.h"
#include "portability/char-classes.h"
#include "pretty-print.h"
#include "wox-assert.h"

#include <array>
#include <cstring>

// An empty run is dropped here, so callers can flush before every escape without checking whether
// anything has gathered.
static void append_escape_run(text_printer *pp, const char *start, const char *end) {
  if (start == end)
    return;
  if (pp->m_line_cutoff <= 0)
    pp_append_bytes(pp, start, end);
  else
    pp_append_wrapped(pp, start, end);
}

// Printable bytes and whole UTF-8 characters gather in a run, which is flushed ahead of each
// escape to keep the order. A byte that is neither becomes a hex escape by itself, and decoding
// starts again at the next byte. A length of size_t(-1) means the text ends at its NUL; with a
// real length, NUL bytes inside it are handled like others.
void pp_quoted_string(text_printer *pp, const char *bytes, size_t length) {
  wox_assert(bytes);
  if (length == size_t(-1))
    length = strlen(bytes);

  const char *run = bytes;
  const char *end = bytes + length;
  for (const char *p = bytes; p < end;) {
    const unsigned char c = *p;
    if (is_printable_char(c)) {
      p++;
      continue;
    }
    if (c >= 0x80) {
      uint32_t code_point;
      if (int n =
              utf8_decode_char(reinterpret_cast<const unsigned char *>(p), end - p, &code_point)) {
        p += n;
        continue;
      }
    }
    append_escape_run(pp, run, p);
    char escape[8];
    snprintf(escape, sizeof escape, "\\x%02x", c);
    // The escape has four characters for every byte value, since %02x pads to two digits and an
    // unsigned char needs no more: 7 gives \x07.
    append_escape_run(pp, escape, escape + 4);
    run = ++p;
  }
  append_escape_run(pp, run, end);
}

namespace {

// The pictures of U+2400 to U+2421 are E2 90 80 to E2 90 A1 in UTF-8.
struct control_pictures {
  std::array<std::array<char, 3>, 256> utf8{};
  // Where this is false the utf8 entry is three zero bytes, so it has to be asked before a picture
  // is used.
  std::array<bool, 256> shown{};
  constexpr control_pictures() {
    for (unsigned c = 0; c < 256; c++) {
      // Bytes from 0x80 up are not marked, so the bytes of multibyte UTF-8 characters pass through
      // unchanged.
      const bool control = (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F;
      if (!control)
        continue;
      // The picture of control byte c is U+2400 + c, which puts 0x80 + c in the last byte: 0x1B
      // gives E2 90 9B. 0x7F does not follow that rule; its picture is U+2421, ending in A1.
      const unsigned picture_low = c == 0x7F ? 0xA1 : 0x80 + c;
      utf8[c] = {char(0xE2), char(0x90), char(picture_low)};
      shown[c] = true;
    }
  }
};

constexpr control_pictures pictures;
static_assert(pictures.shown[0] && pictures.shown['\r'] && pictures.shown[0x1B] &&
              !pictures.shown['\t'] && !pictures.shown['\n'] && !pictures.shown[' '] &&
              !pictures.shown[0x80]);
static_assert(pictures.utf8[0x1B][2] == char(0x9B) && pictures.utf8[0x7F][2] == char(0xA1));

// Calls RUN for each stretch of bytes that shows as itself and PICTURE for
// each control byte's picture, in order.
template <typename Run, typename Picture>
void split_at_controls(const char *start, size_t length, Run run, Picture picture) {
  const char *stretch = start;
  const char *const end = start + length;
  for (const char *p = start; p != end; p++) {
    const unsigned char c = *p;
    if (!pictures.shown[c])
      continue;
    // Two control bytes in a row, or one at the very start, leave an empty stretch, for which run
    // is not called.
    if (stretch != p)
      run(stretch, size_t(p - stretch));
    picture(pictures.utf8[c].data());
    stretch = p + 1;
  }
  if (stretch != end)
    run(stretch, size_t(end - stretch));
}

} // namespace

// The result points at exactly three bytes with no NUL of their own, in a table that lives as long
// as the program.
const char *control_picture_utf8(unsigned char c) {
  return pictures.shown[c] ? pictures.utf8[c].data() : nullptr;
}

void pp_append_showing_controls(text_printer *pp, const char *start, size_t length) {
  output_buffer *buffer = pp->m_buffer;
  split_at_controls(
      start, length,
      [buffer](const char *run, size_t n) { output_buffer_append_r(buffer, run, n); },
      [buffer](const char *picture) { output_buffer_append_r(buffer, picture, 3); });
}

void obstack_append_showing_controls(obstack *ob, const char *start, size_t length) {
  split_at_controls(
      start, length, [ob](const char *run, size_t n) { obstack_append(ob, run, n); },
      [ob](const char *picture) { obstack_append(ob, picture, 3); });
}

std::string show_control_bytes(std::string_view text) {
  std::string out;
  // Enough when there is no control byte; each picture puts three bytes in place of one, and the
  // string grows for them.
  out.reserve(text.size());
  split_at_controls(
      text.data(), text.size(), [&out](const char *run, size_t n) { out.append(run, n); },
      [&out](const char *picture) { out.append(picture, 3); });
  return out;
}

// Good bytes are written in runs between replacements. Each bad byte gives one U+FFFD and decoding
// resumes right after it, so a text that breaks off after two bytes of a three-byte character ends
// in two of them.
void write_replacing_broken_utf8(FILE *out, const char *start, size_t length) {
  const auto *bytes = reinterpret_cast<const unsigned char *>(start);
  size_t run = 0;
  for (size_t i = 0; i < length;) {
    if (bytes[i] < 0x80) {
      i++;
      continue;
    }
    uint32_t code_point;
    if (int n = utf8_decode_char(bytes + i, length - i, &code_point)) {
      i += size_t(n);
      continue;
    }
    fwrite(start + run, 1, i - run, out);
    fwrite("\xEF\xBF\xBD", 1, 3, out);
    run = ++i;
  }
  fwrite(start + run, 1, length - run, out);
}

void *(*identifier_for_locale_allocator)(uint64_t size) = malloc_or_die;
bool locale_is_utf8 = false;

// The first pass only decides: it stops at the first bad or control character, and otherwise notes
// whether anything is multibyte. The result is either id itself or a new block from
// identifier_for_locale_allocator, so a caller must not free it without telling the two apart.
const char *identifier_for_locale(const char *id) {
  if (!*id)
    return id;
  const size_t length = strlen(id);
  const auto *bytes = reinterpret_cast<const unsigned char *>(id);

  bool all_single_bytes = true;
  for (size_t i = 0; i < length;) {
    uint32_t c;
    const int n = utf8_decode_char(bytes + i, length - i, &c);
    if (n == 0 || c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      // Undecodable or control characters: every byte outside printable
      // ASCII becomes an octal escape.
      char *copy = static_cast<char *>(identifier_for_locale_allocator(length * 4 + 1));
      // An octal escape takes four characters, hence four per byte above: 0x1B becomes \033.
      // Well-formed multibyte characters in the same identifier are escaped byte by byte too.
      char *q = copy;
      for (size_t j = 0; j < length; j++) {
        if (bytes[j] >= 0x20 && bytes[j] <= 0x7E)
          *q++ = bytes[j];
        else
          q += sprintf(q, "\\%03o", bytes[j]);
      }
      *q = '\0';
      return copy;
    }
    if (n > 1)
      all_single_bytes = false;
    i += n;
  }
  if (all_single_bytes || locale_is_utf8)
    return id;

  // \U and eight digits take ten characters and replace at least two bytes, so ten per byte is
  // ample. U+00E9, two bytes long, becomes \U000000e9.
  char *copy = static_cast<char *>(identifier_for_locale_allocator(length * 10 + 1));
  char *q = copy;
  for (size_t i = 0; i < length;) {
    uint32_t c;
    const int n = utf8_decode_char(bytes + i, length - i, &c);
    // The first pass has shown that every character decodes, so n is not 0 here and the loop moves
    // on.
    if (n == 1)
      *q++ = bytes[i];
    else
      q += sprintf(q, "\\U%08x", c);
    i += n;
  }
  *q = '\0';
  return copy;
}

// The printer's text by its length: a NUL byte in it does not end it.
static std::string_view printed_text(text_printer *pp) {
  obstack *ob = pp->m_buffer->m_obstack;
  return {static_cast<const char *>(obstack_current_base(ob)), obstack_current_size(ob)};
}

void pp_write_text_as_dot_label_to_stream(text_printer *pp, bool for_record) {
  const std::string_view text = printed_text(pp);
  FILE *out = pp->m_buffer->m_stream;
  const char *const end = text.data() + text.size();
  for (const char *p = text.data(); p != end; p++) {
    switch (*p) {
    case '\n':
      // End the line left-justified and continue the label.
      fputs("\\l\\\n", out);
      break;
    case '"':
      fputs("\\\"", out);
      break;
    case '\\':
      // A text that ends in a backslash fails this check. Only the backslash is doubled here; the
      // byte after it goes through the switch in its own turn.
      wox_assert(p + 1 != end);
      fputs("\\\\", out);
      break;
    case '<':
    case '>':
    case '{':
    case '|':
    case '}':
    case ' ':
      // These characters have a meaning of their own in a Graphviz record label, so there they
      // need a backslash to show as text.
      if (for_record)
        fputc('\\', out);
      fputc(*p, out);
      break;
    default:
      fputc(*p, out);
      break;
    }
  }
  // The text went straight to the stream, so the printer's copy is dropped rather than left to be
  // written again.
  pp_discard_output(pp);
}

void pp_write_text_as_dot_html_label(text_printer *pp) {
  const std::string_view text = printed_text(pp);
  FILE *out = pp->m_buffer->m_stream;
  const char *const end = text.data() + text.size();
  for (const char *p = text.data(); p != end; p++) {
    switch (*p) {
    case '"':
      fputs("&quot;", out);
      break;
    case '&':
      fputs("&amp;", out);
      break;
    case '<':
      fputs("&lt;", out);
      break;
    case '>':
      fputs("&gt;", out);
      break;
    default:
      fputc(*p, out);
      break;
    }
  }
  pp_discard_output(pp);
}

// A value whose b is zero prints as a plain number: a of 4 gives 4, while a of 4 with b of 2 gives
// [4,2]. Both numbers are formatted in the same digit buffer, so a is handed on before b
// overwrites it.
template <typename Coeff>
static void print_two_coefficients(text_printer *pp, const two_coefficient_int<Coeff> *value) {
  char *digits = pp->m_buffer->m_digit_buffer;
  const size_t room = sizeof pp->m_buffer->m_digit_buffer;
  if (value->b == 0) {
    snprintf(digits, room, "%ld", static_cast<long>(value->a));
    pp_string(pp, digits);
    return;
  }
  pp_add_char(pp, '[');
  snprintf(digits, room, "%ld", static_cast<long>(value->a));
  pp_string(pp, digits);
  pp_add_char(pp, ',');
  snprintf(digits, room, "%ld", static_cast<long>(value->b));
  pp_string(pp, digits);
  pp_add_char(pp, ']');
}

void pp_wide_integer_poly(text_printer *pp, const two_coefficient_int<uint16_t> *value) {
  print_two_coefficients(pp, value);
}

void pp_wide_integer_poly(text_printer *pp, const two_coefficient_int<int64_t> *value) {
  print_two_coefficients(pp, value);
}

// Knows only the two English forms: 0 takes the plural, as does everything else but 1.
const char *ngettext_fallback(const char *singular, const char *plural, uint64_t count) {
  return count == 1 ? singular : plural;
}

// Gives one space per byte, not per column, so a two-byte character yields two. The caller frees
// the result.
char *get_spaces(const char *text) {
  const size_t length = strlen(text);
  char *spaces = static_cast<char *>(malloc_or_die(length + 1));
  memset(spaces, ' ', length);
  spaces[length] = '\0';
  return spaces;
}
