// Directives-only processing: each buffer's raw text is scanned without
// cleaning or tokenising, looking only for what can hide a '#' or a line
// break (comments, literals, raw strings, splices), so the text between
// directives reaches the client byte for byte and unexpanded. Directives,
// and module control lines when enabled, go through the ordinary code.
#include "libpreproc/directives-only-internal.h"
#include "libpreproc/directives-internal.h"

#include "wox-assert.h"

#include <algorithm>

namespace {

bool newline_p(unsigned char c) {
  return c == '\n' || c == '\r';
}

// One past the line break at P ("\n", "\r\n" or "\r").
const unsigned char *after_newline(const unsigned char *p) {
  return p[0] == '\r' && p[1] == '\n' ? p + 2 : p + 1;
}

// Scans raw text for the client and hands directives and module control lines to the ordinary
// lexer. Each scan_buffer() call covers the text up to one such line, or to the buffer's end, then
// returns, because that line may have changed which buffer is on top. The next call resumes from
// that buffer's next_line_start. One object serves all the calls, so m_plain_hash can carry over
// between them.
class dironly_scanner {
public:
  dironly_scanner(cpp_preprocessor *reader, void *data, cpp_dironly_callback callback)
      : m_reader(reader), m_data(data), m_callback(callback) {}
  // Scans the top buffer from its next line; false when the buffer stack
  // is empty afterwards.
  bool scan_buffer();

private:
  cpp_preprocessor *m_reader;
  void *m_data;
  cpp_dironly_callback m_callback;
  cpp_input_buffer *m_buffer = nullptr;
  // Start of the text not yet given to the client. It stays put while m_line_start moves on with
  // each line, so one DIRONLY_TEXT call can cover many lines.
  const unsigned char *m_base = nullptr;
  const unsigned char *m_line_start = nullptr;
  // The furthest back dironly_quote_starts_literal() may look: the last character of the latest
  // comment or literal, or the buffer position where the scan began. The character here may still
  // be examined, nothing before it.
  const unsigned char *m_low_water = nullptr;
  const unsigned char *m_end = nullptr;
  // The '#' that _cpp_dispatch_directive() declined. scan_buffer() does not reset it, so the scan
  // that restarts at this address steps over the '#' instead of dispatching it forever.
  const unsigned char *m_plain_hash = nullptr;
  // Line breaks passed since this scan_buffer() call began, spliced ones included, reported to the
  // client along with the text.
  std::uint32_t m_lines = 0;
  // True while only blanks, splices and comments have been seen since the last unspliced line
  // break; only then can '#' or a module keyword start a special line.
  bool m_bol = true;

  bool skipping() const { return m_reader->state.skipping_group; }
  // Must run once for every physical line break, including those inside comments, literals and
  // splices, or the line map drifts away from the text. NEXT is the first character of the new
  // line, from which here() counts columns starting at 1.
  void new_line(const unsigned char *next) {
    line_map_table *table = m_reader->line_table;
    linemap_line_start(table, current_source_line(table) + 1, 0);
    m_lines++;
    m_line_start = next;
  }
  location_t here(const unsigned char *p) {
    return linemap_position_for_column(m_reader->line_table, unsigned(p - m_line_start + 1));
  }
  void text(const unsigned char *end) {
    m_callback(m_reader, DIRONLY_TEXT, m_data, m_lines, m_base, std::size_t(end - m_base));
  }
  // Called after a directive or module line, when the buffer or line may have changed. Moves
  // highest_location back to the start of the current line, then tells the client where the
  // following text begins, unless that text is skipped or the buffer has nothing left.
  void continue_location() {
    line_map_table *table = m_reader->line_table;
    table->highest_location = table->highest_line;
    if (!skipping() && m_reader->buffer &&
        m_reader->buffer->next_line_start < m_reader->buffer->text_end)
      m_callback(m_reader, DIRONLY_LOCATION, m_data, table->highest_line);
  }
  // The line break or splice at P, or null when there is none.
  const unsigned char *skip_line_break(const unsigned char *p) {
    if (!newline_p(*p))
      return nullptr;
    const unsigned char *next = after_newline(p);
    new_line(next);
    return next;
  }
  const unsigned char *directive(const unsigned char *hash);
  const unsigned char *comment(const unsigned char *slash, const unsigned char *opener);
  const unsigned char *literal(const unsigned char *quote, bool raw);
  const unsigned char *raw_string(const unsigned char *quote, location_t location);
  bool module_line(const unsigned char *p);
};

// Line breaks between FROM and TO are the splices a peek skipped.
const unsigned char *count_splices(const unsigned char *from, const unsigned char *to,
                                   auto &&new_line) {
  // A peek moves its pointer without touching the line map, so the caller comes back here to
  // register each line it crossed.
  while (from < to) {
    if (newline_p(*from)) {
      from = after_newline(from);
      new_line(from);
    } else {
      from++;
    }
  }
  return to;
}

} // namespace

const unsigned char *skip_escaped_newlines_forward(const unsigned char *p,
                                                   const unsigned char *limit) {
  while (*p == '\\') {
    const unsigned char *next = p + 1;
    if (!newline_p(*next))
      break;
    next = after_newline(next);
    // A splice that would end at LIMIT is left alone, so the result still points at the backslash
    // and can be read.
    if (next >= limit)
      break;
    p = next;
  }
  return p;
}

const unsigned char *step_back_over_escaped_newlines(const unsigned char *p,
                                                     const unsigned char *low_water) {
  for (;;) {
    if (p <= low_water)
      return nullptr;
    --p;
    if (*p != '\n')
      return p;
    const unsigned char *q = p;
    if (q > low_water && q[-1] == '\r')
      q--;
    // Resume from the backslash, so the next round looks at the character before the splice. With
    // "a", backslash, newline, "b", stepping back from b lands on the newline, then the backslash,
    // then returns a. A newline with no backslash before it is returned as an ordinary character.
    if (q > low_water && q[-1] == '\\')
      p = q - 1;
    else
      return p;
  }
}

const unsigned char *match_keyword_across_splices(const char *keyword, const unsigned char *p,
                                                  const unsigned char *limit) {
  // Starts at the second letter because the caller's switch has already matched the first.
  for (const char *k = keyword + 1; *k; k++) {
    if (*p == '\\')
      p = skip_escaped_newlines_forward(p, limit);
    if (p >= limit || *p != static_cast<unsigned char>(*k))
      return nullptr;
    p++;
  }
  if (*p == '\\')
    p = skip_escaped_newlines_forward(p, limit);
  // The keyword must end here: "importer" matches all of "import", but the following 'e' makes it
  // a different identifier.
  if (p < limit && lex_idchar_p(*p))
    return nullptr;
  for (;;) {
    if (*p == '\\') {
      const unsigned char *next = skip_escaped_newlines_forward(p, limit);
      if (next == p)
        return p;
      p = next;
    } else if (p < limit && (*p == ' ' || *p == '\t')) {
      p++;
    } else {
      return p;
    }
  }
}

// Walks backward from the quote, since the raw scan keeps no tokens. For '"' it first looks for an
// R, then an optional L, U, u or u8 before it, then checks that nothing earlier makes these part
// of a longer identifier or number. For a single quote only the number question matters: in 1'000
// the 1 shows that the quote is a separator.
bool dironly_quote_starts_literal(const cpp_option_block &o, const unsigned char *quote,
                                  const unsigned char *low_water, bool *raw) {
  const unsigned char c = *quote;
  bool quote_first = c == '"';
  bool quote_eight = false;
  // Whether the leftmost character examined so far is a digit, and so could begin a pp-number. In
  // u8'a' the 8 sets it and the u clears it again, leaving a literal.
  bool maybe_number_start = false;
  // Set by a '.' or an exponent sign. From then on identifier characters no longer settle the
  // question, and the walk goes on looking for the digit that starts the number.
  bool want_number = false;
  *raw = false;
  for (const unsigned char *p = quote;
       (p = step_back_over_escaped_newlines(p, low_water)) != nullptr;) {
    const unsigned char ch = *p;
    bool identifier_check = false;
    if (quote_first) {
      if (!*raw) {
        if (ch != 'R')
          break;
        *raw = true;
        continue;
      }
      quote_first = false;
      // The 8 is a prefix only as part of u8, so the next character back must be a u.
      if (ch == '8')
        quote_eight = true;
      else if (ch != 'L' && ch != 'U' && ch != 'u')
        identifier_check = true;
    } else if (quote_eight) {
      if (ch != 'u') {
        *raw = false;
        break;
      }
      quote_eight = false;
    } else {
      identifier_check = c == '"';
    }
    // The R belongs to a longer identifier: in fooR"x" the o before the R shows that the string is
    // an ordinary one.
    if (identifier_check && lex_idchar_p(ch) && !want_number) {
      *raw = false;
      break;
    }
    if (ch >= '0' && ch <= '9') {
      maybe_number_start = true;
    } else if (ch == '.') {
      want_number = true;
    } else if (lex_idchar_p(ch)) {
      maybe_number_start = false;
    } else if (ch == '+' || ch == '-') {
      // A sign continues a pp-number only after e, E, p or P. In 1e+R"x" the walk jumps from the +
      // to the e and then reaches the 1, so the R is part of the number and the string is not raw.
      const unsigned char *before = step_back_over_escaped_newlines(p, low_water);
      if (!before || (*before != 'e' && *before != 'E' && *before != 'p' && *before != 'P'))
        break;
      want_number = true;
      maybe_number_start = false;
      p = before;
    } else if (ch == '\'' || ch == '"') {
      if (p == low_water && o.char16_char32_literals) {
        if (!maybe_number_start && !want_number)
          *raw = false;
        else if (ch == '\'' && o.digit_separators)
          maybe_number_start = true;
      }
      break;
    } else if (c == '\'' || (!quote_first && !quote_eight)) {
      break;
    }
  }
  // The characters before the quote form a number. A single quote is then a separator, while a
  // double quote still opens a literal, though not a raw one.
  if (maybe_number_start) {
    *raw = false;
    return c == '"';
  }
  return true;
}

namespace {

// Gives the client the text before the '#', then has the ordinary code read the rest of the line.
// Groups being skipped come through here too, since their conditionals must still be processed;
// only their text is held back.
const unsigned char *dironly_scanner::directive(const unsigned char *hash) {
  cpp_preprocessor *reader = m_reader;
  cpp_input_buffer *buffer = m_buffer;
  if (m_base < hash && !skipping())
    text(hash);
  // The lexer's line starts just after the '#', which this scan has already consumed.
  buffer->next_line_start = const_cast<unsigned char *>(hash + 1);
  buffer->flags |= BUFFER_NEEDS_LINE;
  if (!_cpp_load_fresh_line(reader)) {
    cpp_report_error(reader, CPP_DL_ICE, "no fresh line after %<#%> in directives-only mode");
    return nullptr;
  }
  // Moves line_start back over the '#' and what precedes it, so that columns count from the
  // physical line. For a '#' in column 3 the shift is 3.
  buffer->line_start -= hash + 1 - m_line_start;
  const bool indented = hash != m_line_start;
  const int result = _cpp_dispatch_directive(reader, indented);
  if (result == 0) {
    // Not a directive after all: the line stays text, read again from the
    // '#', which the scan then takes as an ordinary character.
    reader->lookahead_count = 0;
    buffer->next_line_start = const_cast<unsigned char *>(hash);
    m_plain_hash = hash;
    return nullptr;
  }
  // The directive left tokens for the client: one in directive_token, where padding means there is
  // none, and the others in a macro context, which has to be popped once they are delivered.
  if (result == 2) {
    if (reader->directive_token.type != CPP_PADDING)
      m_callback(reader, DIRONLY_TOKEN, m_data, &reader->directive_token,
                 reader->directive_token.loc);
    if (reader->context && reader->context != reader->base_context) {
      const cpp_token *first = nullptr;
      std::size_t count = 0;
      if (!_cpp_direct_context_tokens(reader, &first, &count))
        cpp_report_error(reader, CPP_DL_ICE, "directive tokens not stored directly");
      for (std::size_t i = 0; i < count; i++)
        m_callback(reader, DIRONLY_TOKEN, m_data, &first[i], first[i].loc);
      _cpp_pop_context(reader);
    }
  }
  continue_location();
  return nullptr;
}

const unsigned char *dironly_scanner::comment(const unsigned char *slash,
                                              const unsigned char *opener) {
  // Saved before any line is counted, because an unterminated comment is reported at its start,
  // while new_line() moves highest_line on.
  const location_t line = m_reader->line_table->highest_line;
  const auto column = unsigned(slash - m_line_start + 1);
  const unsigned char *p = count_splices(slash + 1, opener, [&](auto *n) { new_line(n); }) + 1;
  if (*opener == '/') {
    for (;;) {
      if (*p == '\\' && newline_p(p[1]) && p + 1 < m_end) {
        p = after_newline(p + 1);
        new_line(p);
      } else if (newline_p(*p) || p >= m_end) {
        break;
      } else {
        p++;
      }
    }
    m_low_water = p - 1;
    return p;
  }
  for (;;) {
    if (p >= m_end) {
      cpp_report_error_at_line(m_reader, CPP_DL_ERROR, line, column, "unterminated comment");
      m_low_water = m_end - 1;
      return m_end;
    }
    if (const unsigned char *next = skip_line_break(p)) {
      p = next;
    } else if (*p == '*' && p[1] == '/') {
      m_low_water = p + 1;
      return p + 2;
    } else {
      p++;
    }
  }
}

// Reads the delimiter, then searches for its closing form. Null means the delimiter was bad and
// already reported; literal() then scans the same quote as an ordinary string. Backslashes have no
// meaning in the body, but line breaks are still counted.
const unsigned char *dironly_scanner::raw_string(const unsigned char *quote, location_t location) {
  constexpr unsigned max_delimiter = 16;
  const unsigned char *delimiter = quote + 1;
  const unsigned char *p = delimiter;
  for (;; p++) {
    if (*p == '(')
      break;
    // Tested after the '(' check, so a delimiter of exactly 16 characters is accepted.
    if (unsigned(p - delimiter) == max_delimiter) {
      cpp_report_error_at(m_reader, CPP_DL_ERROR, location,
                          "raw string delimiter longer than %d characters", int(max_delimiter));
      return nullptr;
    }
    switch (*p) {
    case ')':
    case ' ':
    case '\\':
    case '\t':
    case '\v':
    case '\f':
    case '\n':
    case '\r':
    case '\0':
      cpp_report_error_at(m_reader, CPP_DL_ERROR, location,
                          "invalid character '%c' in raw string delimiter", int(*p));
      return nullptr;
    default:
      break;
    }
  }
  const auto length = std::size_t(p - delimiter);
  for (p++;;) {
    if (p >= m_end) {
      cpp_report_error_at(m_reader, CPP_DL_ERROR, location, "unterminated literal");
      m_low_water = m_end - 1;
      return m_end;
    }
    if (const unsigned char *next = skip_line_break(p)) {
      p = next;
      continue;
    }
    // The length test keeps the comparison inside the buffer. For R"ab(x)ab" the length is 2:
    // after the ')' come two delimiter characters, the quote is p[3], and scanning resumes at p +
    // 4.
    if (*p == ')' && std::size_t(m_end - p) > length + 1 &&
        std::equal(delimiter, delimiter + length, p + 1) && p[length + 1] == '"') {
      m_low_water = p + length + 1;
      return p + length + 2;
    }
    p++;
  }
}

const unsigned char *dironly_scanner::literal(const unsigned char *quote, bool raw) {
  const location_t location = here(quote);
  if (raw)
    if (const unsigned char *end = raw_string(quote, location))
      return end;
  const unsigned char *p = quote + 1;
  for (;;) {
    if (p >= m_end) {
      cpp_report_error_at(m_reader, CPP_DL_ERROR, location, "unterminated literal");
      m_low_water = m_end - 1;
      return m_end;
    }
    // Consumes the backslash with what follows, so an escaped quote does not close the literal and
    // a spliced line break is still counted.
    if (*p == '\\') {
      p++;
      if (const unsigned char *next = skip_line_break(p))
        p = next;
      else if (p < m_end)
        p++;
    } else if (const unsigned char *next = skip_line_break(p)) {
      p = next;
    } else if (*p == *quote) {
      m_low_water = p;
      return p + 1;
    } else {
      p++;
    }
  }
}

// Whether the line from P (its first non-blank character) is a module
// control line.
bool dironly_scanner::module_line(const unsigned char *p) {
  const cpp_option_block &o = m_reader->opts;
  const unsigned char *limit = m_end;
  bool import_form = *p != 'm';
  const unsigned char *next = nullptr;
  switch (*p) {
  case 'e':
    if (!(next = match_keyword_across_splices("export", p + 1, limit)))
      return false;
    // After export only import or module may follow. Their first letter is tested here because
    // match_keyword_across_splices() starts at the second.
    if (*next != 'i' && *next != 'm')
      return false;
    import_form = *next == 'i';
    next = match_keyword_across_splices(import_form ? "import" : "module", next + 1, limit);
    break;
  case 'i':
    next = match_keyword_across_splices("import", p + 1, limit);
    break;
  case '_':
    next = match_keyword_across_splices("__import", p + 1, limit);
    break;
  default:
    next = match_keyword_across_splices("module", p + 1, limit);
    break;
  }
  if (!next)
    return false;
  auto peek = [&](const unsigned char *q) {
    return *q == '\\' ? skip_escaped_newlines_forward(q, limit) : q;
  };
  const unsigned char c = *next;
  const unsigned char *after = peek(next + 1);
  auto raw_start = [&](const unsigned char *q) {
    return o.raw_strings && *q == 'R' && *peek(q + 1) == '"';
  };
  switch (c) {
  // These letters may be an encoding prefix or begin a name: import util is a module line, but
  // import u8"x" is not.
  case 'u':
  case 'U':
  case 'L': {
    const unsigned char *q = after;
    if (c == 'u' && *q == '8')
      q = peek(q + 1);
    return *q != '"' && *q != '\'' && !raw_start(q);
  }
  case 'R':
    return !(o.raw_strings && *after == '"');
  // Opens a header name, as in import <vector>, unless the '<' is part of <=, << or the digraph
  // <:.
  case '<':
    return import_form && *after != '=' && *after != '<' && !(o.digraphs && *after == ':');
  // Only module can stand alone before a semicolon, as in "module;".
  case ';':
    return !import_form;
  case '"':
    return import_form;
  // Introduces a partition, as in import :part, but not when it begins :: or the digraph :>.
  case ':':
    return *after != ':' && !(o.digraphs && *after == '>');
  default:
    return lex_idstart_p(c) || c >= 0x80 || (c == '$' && o.dollars_in_identifiers);
  }
}

bool dironly_scanner::scan_buffer() {
  cpp_preprocessor *reader = m_reader;
  const cpp_option_block &o = reader->opts;
  cpp_input_buffer *buffer = m_buffer = reader->buffer;
  // Drops whatever line the lexer had loaded and starts the raw scan at the first unread one.
  buffer->flags &= ~BUFFER_NEEDS_LINE;
  buffer->next_note = buffer->note_count = 0;
  buffer->cursor = buffer->line_start = buffer->next_line_start;
  m_end = buffer->text_end;
  // The newline at text_end acts as a sentinel: the scans can look one character ahead and still
  // stop there.
  if (!newline_p(*m_end))
    cpp_report_error(reader, CPP_DL_ICE, "buffer does not end in a newline");
  const unsigned char *p = m_base = m_line_start = m_low_water = buffer->cursor;
  m_lines = 0;
  m_bol = true;
  while (p < m_end) {
    const unsigned char c = *p;
    switch (c) {
    case ' ':
    case '\t':
    case '\f':
    case '\v':
      p++;
      continue;
    case '\n':
    case '\r':
      p = skip_line_break(p);
      m_bol = true;
      continue;
    case '\\':
      if (newline_p(p[1])) {
        // m_bol is left as it was, since a splice joins lines: a '#' after "x" and a splice is
        // still in mid-line.
        p = skip_line_break(p + 1);
        continue;
      }
      break;
    case '#':
      if (m_bol && p != m_plain_hash) {
        directive(p);
        return reader->buffer != nullptr;
      }
      break;
    case '/': {
      const unsigned char *opener = p[1] == '\\' ? skip_escaped_newlines_forward(p + 1, m_end)
                                                 : p + 1;
      if (*opener == '*' || *opener == '/') {
        p = comment(p, opener);
        continue;
      }
      break;
    }
    case '\'':
    case '"': {
      const unsigned char *next = p[1] == '\\' ? skip_escaped_newlines_forward(p + 1, m_end)
                                               : p + 1;
      bool raw = false;
      bool starts = true;
      // The backward check runs only where the answer can vary: for '"' when raw strings exist,
      // for a single quote when separators are enabled and an identifier character follows.
      // Otherwise the quote simply opens a literal.
      if (c == '"' ? o.raw_strings : o.digit_separators && lex_idchar_p(*next))
        starts = dironly_quote_starts_literal(o, p, m_low_water, &raw);
      if (starts) {
        p = literal(p, raw);
        m_bol = false;
        // Literals, ordinary characters and module lines clear guard.valid; blanks, splices and
        // comments leave it alone.
        reader->guard.valid = false;
        continue;
      }
      break;
    }
    case '_':
    case 'e':
    case 'i':
    case 'm':
      if (m_bol && o.module_control_lines && !skipping() && module_line(p)) {
        if (m_base < p)
          text(p);
        // Returns the line to the lexer from its first keyword. Its tokens go to the client up to
        // and including CPP_PRAGMA_EOL, which marks the end of the line.
        buffer->next_line_start = const_cast<unsigned char *>(p);
        buffer->flags |= BUFFER_NEEDS_LINE;
        for (;;) {
          location_t location = 0;
          const cpp_token *token = cpp_next_token_with_location(reader, &location);
          m_callback(reader, DIRONLY_TOKEN, m_data, token, location);
          if (token->type == CPP_PRAGMA_EOL)
            break;
          // The line's end may already be lexed and waiting (a header-unit
          // name gathered up to it steps it back).
          if (!reader->state.in_pragma_line && !reader->lookahead_count) {
            cpp_report_error(reader, CPP_DL_ICE, "module control line left unexpectedly");
            break;
          }
        }
        continue_location();
        reader->guard.valid = false;
        return reader->buffer != nullptr;
      }
      break;
    default:
      break;
    }
    m_bol = false;
    reader->guard.valid = false;
    p++;
  }
  if (!skipping() && m_base < m_end) {
    const unsigned char *end = m_end;
    // The last line has no line break of its own, so the sentinel is sent as its newline and
    // counted. For "a", newline, "b" the client gets two lines, both terminated.
    if (!newline_p(end[-1])) {
      end++;
      new_line(end);
    }
    text(end);
  }
  buffer->next_line_start = buffer->text_end;
  _cpp_pop_input_buffer(reader);
  return reader->buffer != nullptr;
}

} // namespace

void cpp_directive_only_process(cpp_preprocessor *reader, void *data,
                                cpp_dironly_callback callback) {
  dironly_scanner scanner(reader, data, callback);
  // Each pass handles one directive, module line or buffer end; popping an included buffer lets
  // the next pass continue in the one below.
  while (reader->buffer && scanner.scan_buffer()) {
  }
}
