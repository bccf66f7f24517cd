// Unicode bidirectional controls: the lexer classifies each one it meets,
// keeps the embeddings, overrides and isolates still open on one
// process-wide stack, and warns about those a line, comment, literal or
// identifier leaves open (and, on request, about every control).
#include "libpreproc/lex-internal.h"

#include "libpreproc/include/rich-location.h"
#include "portability/char-classes.h"
#include "wox-assert.h"

#include <vector>

namespace {

// One opener that is still unclosed. The kind is 1 to 7, since on_char pushes nothing else, and
// the location is kept so that a later warning can point back at the opener.
struct bidi_context {
  location_t loc;
  std::uint32_t kind;
  unsigned char flags; // bit 0 closed by U+202C, bit 1 opened by a UCN
};

constexpr unsigned char closed_by_pdf = 1;
constexpr unsigned char opened_by_ucn = 2;

// Sixteen contexts in place; deeper nesting moves to the heap, which the
// stack's destructor frees at exit.
using bidi_context_stack = small_vector<bidi_context, 16>;

bidi_context_stack &stack() {
  static bidi_context_stack contexts;
  return contexts;
}

// Gives the text for a kind. The table's order is the numbering used throughout: 1 to 4 are
// embeddings and overrides, 5 to 7 isolates, 8 and 9 the two closers, 10 and 11 the marks. A
// change to this order must also be made in both decoders and in on_char. Kind 0 means "no
// control" and fails the assertion.
const char *to_str(int kind) {
  static const char *const names[] = {
      nullptr,
      "U+202A (LEFT-TO-RIGHT EMBEDDING)",
      "U+202B (RIGHT-TO-LEFT EMBEDDING)",
      "U+202D (LEFT-TO-RIGHT OVERRIDE)",
      "U+202E (RIGHT-TO-LEFT OVERRIDE)",
      "U+2066 (LEFT-TO-RIGHT ISOLATE)",
      "U+2067 (RIGHT-TO-LEFT ISOLATE)",
      "U+2068 (FIRST STRONG ISOLATE)",
      "U+202C (POP DIRECTIONAL FORMATTING)",
      "U+2069 (POP DIRECTIONAL ISOLATE)",
      "U+200E (LEFT-TO-RIGHT MARK)",
      "U+200F (RIGHT-TO-LEFT MARK)",
  };
  wox_assert(kind >= 1 && kind <= 11);
  return names[kind];
}

// 8 or 9: the kind that closes the context at INDEX.
int bidi_closer_at(int index) {
  return stack()[index].flags & closed_by_pdf ? 8 : 9;
}

// The closer that the innermost open context waits for, or 0 when nothing is open.
int bidi_current_closer() {
  return stack().count() ? bidi_closer_at(stack().count() - 1) : 0;
}

// Applies one control to the stack. Kinds 1 to 7 open a context, 8 and 9 may close some, and the
// marks 10 and 11 change nothing.
void on_char(int kind, bool is_ucn, location_t location) {
  bidi_context_stack &s = stack();
  if (kind == 8) {
    // U+202C closes only an embedding or override on top. With an isolate on top, or an empty
    // stack, it has no effect.
    if (bidi_current_closer() == 8)
      s.truncate(s.count() - 1);
  } else if (kind == 9) {
    // U+2069 closes the innermost isolate together with everything opened inside it. With kinds 1,
    // 5, 2 open, the search passes the 2, finds the 5 at index 1 and truncates to one entry,
    // leaving the 1. Without an open isolate the stack stays as it is.
    for (int i = s.count() - 1; i >= 0; i--)
      if (bidi_closer_at(i) == 9) {
        s.truncate(i);
        break;
      }
  } else if (kind >= 1 && kind <= 7) {
    // Kinds below 5 are the embeddings and overrides, which U+202C closes; the isolates 5 to 7
    // leave that bit clear and so wait for U+2069.
    s.push({location, std::uint32_t(kind),
            static_cast<unsigned char>((kind < 5 ? closed_by_pdf : 0) |
                                       (is_ucn ? opened_by_ucn : 0))});
  }
}

// Range 0 is where the contexts had to end; range I names the opener of
// open context I - 1. The kinds are copied when the label is made, so a
// diagnostic printed later (after the stack was emptied) still reads them.
class bidi_label : public location_label {
public:
  bidi_label() {
    for (int i = 0; i < stack().count(); i++)
      m_kinds.push_back(int(stack()[i].kind));
  }
  maybe_owned_text text_for_range(unsigned range_idx) const override {
    if (range_idx == 0)
      return maybe_owned_text::borrowed("end of bidirectional context");
    wox_assert(range_idx - 1 < m_kinds.size());
    return maybe_owned_text::borrowed(to_str(m_kinds[range_idx - 1]));
  }

private:
  std::vector<int> m_kinds;
};

// The kind a "20XY" escape's last two digits name, or 0.
int kind_of_digits(const unsigned char *p) {
  if (p[0] != '2' || p[1] != '0' || !is_hex_digit_char(p[2]) || !is_hex_digit_char(p[3]))
    return 0;
  const unsigned value = hex_digit_value(p[2]) * 16 + hex_digit_value(p[3]);
  switch (value) {
  case 0x2A:
    return 1;
  case 0x2B:
    return 2;
  case 0x2D:
    return 3;
  case 0x2E:
    return 4;
  case 0x66:
    return 5;
  case 0x67:
    return 6;
  case 0x68:
    return 7;
  case 0x2C:
    return 8;
  case 0x69:
    return 9;
  case 0x0E:
    return 10;
  case 0x0F:
    return 11;
  default:
    return 0;
  }
}

// Takes WORD at *P, comparing byte by byte so nothing past a mismatch (the
// line's newline at the latest) is read.
bool take(const unsigned char **p, const char *word) {
  const unsigned char *q = *p;
  for (; *word; word++, q++)
    if (*q != static_cast<unsigned char>(*word))
      return false;
  *p = q;
  return true;
}

} // namespace

void bidi_reset() {
  stack().release();
}

// Decodes a control written directly in UTF-8, with P at its first byte. The embeddings,
// overrides, marks and U+202C start with E2 80, the isolates and U+2069 with E2 81. The result is
// 0 for other characters, but *LOCATION is set to the three bytes even then.
int get_bidi_utf8_1(cpp_preprocessor *reader, const unsigned char *p, location_t *location) {
  wox_assert(p[0] == 0xE2);
  int kind = 0;
  if (p[1] == 0x80) {
    switch (p[2]) {
    case 0xAA:
      kind = 1;
      break;
    case 0xAB:
      kind = 2;
      break;
    case 0xAD:
      kind = 3;
      break;
    case 0xAE:
      kind = 4;
      break;
    case 0xAC:
      kind = 8;
      break;
    case 0x8E:
      kind = 10;
      break;
    case 0x8F:
      kind = 11;
      break;
    }
  } else if (p[1] == 0x81 && p[2] >= 0xA6 && p[2] <= 0xA9) {
    // Indexed by the last byte less A6: E2 81 A6 is U+2066 and gives 5, E2 81 A9 is U+2069 and
    // gives 9. Kind 8 is absent because U+202C belongs to the E2 80 group.
    static const int isolates[] = {5, 6, 7, 9};
    kind = isolates[p[2] - 0xA6];
  }
  *location = get_location_for_byte_range_in_cur_line(reader, p, 3);
  return kind;
}

// P is just past the 'u' or 'U'. *END moves past the escape once its digits are well formed, even
// if they name no control; otherwise it stays at the starting P.
int bidi_kind_of_ucn_escape(const unsigned char *p, bool is_upper_u, const unsigned char **end) {
  *end = p;
  // The long form has eight digits, and the controls all lie below U+10000, so the first four must
  // be zeros. The other four are then read as in the short form.
  if (is_upper_u) {
    if (!take(&p, "0000"))
      return 0;
  } else if (*p == '{') {
    p++;
    // Any number of zeros, then exactly four digits and the brace; the
    // four digits of a control start with '2'.
    while (*p == '0')
      p++;
    // For "{0000202E}" the zeros are skipped, 202E is checked, and the brace must follow at once;
    // the result is 4. A value with fewer or more digits left after the zeros cannot be a control
    // and gives 0.
    const unsigned char *q = p;
    for (int i = 0; i < 4; i++, q++)
      if (!is_hex_digit_char(*q))
        return 0;
    if (*q != '}')
      return 0;
    *end = q + 1;
    return kind_of_digits(p);
  }
  for (int i = 0; i < 4; i++)
    if (!is_hex_digit_char(p[i]))
      return 0;
  *end = p + 4;
  return kind_of_digits(p);
}

// P is at the '{' of a \N{...} escape, so the backslash is two bytes before it. *LOCATION is
// written only when a control is recognized.
int bidi_kind_of_named_escape(cpp_preprocessor *reader, const unsigned char *p,
                              location_t *location) {
  const unsigned char *const backslash = p - 2;
  p++;
  int kind = 0;
  const unsigned char *q = p;
  // A matched prefix stays consumed in q, and the endings are then tried from there. Each ending
  // includes the closing brace, so a longer name that merely begins like a control's is not taken
  // for one.
  const bool ltr = take(&q, "LEFT-TO-RIGHT ");
  if (ltr || take(&q, "RIGHT-TO-LEFT ")) {
    if (take(&q, "MARK}"))
      kind = ltr ? 10 : 11;
    else if (take(&q, "EMBEDDING}"))
      kind = ltr ? 1 : 2;
    else if (take(&q, "OVERRIDE}"))
      kind = ltr ? 3 : 4;
    else if (take(&q, "ISOLATE}"))
      kind = ltr ? 5 : 6;
  } else if (take(&q, "POP DIRECTIONAL ")) {
    if (take(&q, "FORMATTING}"))
      kind = 8;
    else if (take(&q, "ISOLATE}"))
      kind = 9;
  } else if (take(&q, "FIRST STRONG ISOLATE}")) {
    kind = 7;
  }
  // By now q is past the closing brace, so the range runs from the backslash through the brace.
  if (kind)
    *location =
        get_location_for_byte_range_in_cur_line(reader, backslash, std::size_t(q - backslash));
  return kind;
}

// Makes a location for N bytes at P, which must lie in the current buffer's current line, with the
// caret on the first byte. A forced location replaces it altogether.
location_t get_location_for_byte_range_in_cur_line(cpp_preprocessor *reader, const unsigned char *p,
                                                   std::size_t n) {
  if (reader->forced_location)
    return reader->forced_location;
  wox_assert(n > 0);
  line_map_table *table = reader->line_table;
  // Columns count from 1 and the last one is inclusive: three bytes at offset 4 cover columns 5 to
  // 7.
  const auto first = unsigned(p - reader->buffer->line_start + 1);
  const auto last = unsigned(first + n - 1);
  const location_t start = linemap_position_for_column(table, first);
  if (first == last)
    return start;
  const location_t finish = linemap_position_for_column(table, last);
  return linemap_make_location(table, start, start, finish);
}

// Reports one control as the options ask, then records it. KIND must not be 0: with an empty stack
// it would equal the current closer, and the code below would index a context that does not exist.
void warn_bidi_control_char(cpp_preprocessor *reader, int kind, bool is_ucn, location_t location) {
  // As used here, bit 0 asks for unpaired contexts, bit 1 for any control, and bit 2 extends the
  // checks to escapes.
  const unsigned checks = reader->opts.bidi_checks;
  if (checks & 3) {
    rich_location where(reader->line_table, location);
    where.set_escape_on_output(true);
    // A control that properly closes the innermost context is not reported by the "any" check. It
    // can only draw the mismatch warning, which is made when exactly bits 0 and 2 are set and one
    // end is an escape while the other is UTF-8.
    if (kind == bidi_current_closer()) {
      const bidi_context &top = stack()[stack().count() - 1];
      if (checks == 5 && bool(top.flags & opened_by_ucn) != is_ucn) {
        where.push_range(top.loc, DISPLAY_WITHOUT_CARET, nullptr, nullptr);
        cpp_report_warning_at(reader, CPP_W_BIDIRECTIONAL, &where,
                              "UTF-8 vs UCN mismatch when closing a context by %qs", to_str(kind));
      }
    } else if ((checks & 2) && (!is_ucn || (checks & 4))) {
      cpp_report_warning_at(reader, CPP_W_BIDIRECTIONAL, &where,
                            kind == 8 || kind == 9 ? "%qs is closing an unopened context"
                                                   : "found problematic Unicode character %qs",
                            to_str(kind));
    }
  }
  // The stack is kept up to date whatever the checks say. This has to come after the comparison
  // above, which still needs the context that this control may close.
  on_char(kind, is_ucn, location);
}

// Called where open contexts have to end. It gives at most one warning, pointing at every open
// context, and leaves the stack empty.
void warn_unpaired_bidi_at_close(cpp_preprocessor *reader, const unsigned char *position) {
  bidi_context_stack &s = stack();
  const unsigned checks = reader->opts.bidi_checks;
  const int count = s.count();
  // The innermost context decides: if an escape opened it, the warning also needs bit 2, whatever
  // opened the outer ones.
  if (count && (checks & 1) && (!(s[count - 1].flags & opened_by_ucn) || (checks & 4))) {
    line_map_table *table = reader->line_table;
    // No 1 is added to the offset, so the column is that of the byte just before POSITION.
    const location_t end =
        linemap_position_for_column(table, unsigned(position - reader->buffer->line_start));
    // The label takes its copy of the kinds before the stack is cleared, and it is declared ahead
    // of the rich location that refers to it, so it outlives that.
    const bidi_label label;
    rich_location where(table, end, &label);
    where.set_escape_on_output(true);
    // The end location is already range 0, so context i becomes range i + 1, which is the shift
    // the label undoes.
    for (int i = 0; i < count; i++)
      where.push_range(s[i].loc, DISPLAY_WITHOUT_CARET, &label, nullptr);
    cpp_report_warning_at(reader, CPP_W_BIDIRECTIONAL, &where,
                          count == 1 ? "unpaired UTF-8 bidirectional control character detected"
                                     : "unpaired UTF-8 bidirectional control characters detected");
  }
  // Done even when nothing was reported, so that contexts left open here do not carry over into
  // the next piece of text.
  s.truncate(0);
}

void _cpp_check_bidi_escape(cpp_preprocessor *reader, const unsigned char *p) {
  const unsigned char letter = p[1];
  int kind = 0;
  location_t location = 0;
  if (letter == 'u' || letter == 'U') {
    const unsigned char *end;
    kind = bidi_kind_of_ucn_escape(p + 2, letter == 'U', &end);
    if (kind)
      location = get_location_for_byte_range_in_cur_line(reader, p, std::size_t(end - p));
  } else if (letter == 'N' && p[2] == '{') {
    kind = bidi_kind_of_named_escape(reader, p + 2, &location);
  }
  if (kind)
    warn_bidi_control_char(reader, kind, true, location);
}
