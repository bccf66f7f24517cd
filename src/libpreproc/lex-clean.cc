// Line cleaning: each logical line is rewritten in place before the lexer
// reads it (splices removed, trigraphs converted, the ending made a plain
// newline), and every change or whitespace problem leaves a note that the
// lexer processes when its cursor passes, so warnings and line numbers
// come out where the characters really stood.
#include "libpreproc/directives-internal.h"

#include "portability/alloc-or-die.h"
#include "wox-assert.h"

namespace {

// The character "??" plus C stands for, or 0 when C makes no trigraph.
constexpr unsigned char trigraph_replacement(unsigned char c) {
  // The 0 result doubles as the test for a trigraph: the cleaner calls this on the third character
  // and treats 0 as no match, so a NUL or newline there is rejected too.
  switch (c) {
  case '=':
    return '#';
  case '(':
    return '[';
  case '/':
    return '\\';
  case ')':
    return ']';
  case '\'':
    return '^';
  case '<':
    return '{';
  case '!':
    return '|';
  case '>':
    return '}';
  case '-':
    return '~';
  default:
    return 0;
  }
}

// POS points into the rewritten text. Notes must be added in rising position order, because
// _cpp_process_line_notes takes them in sequence and stops at the first one beyond the cursor.
void add_line_note(cpp_input_buffer *buffer, const unsigned char *pos, std::uint32_t kind) {
  if (buffer->note_count == buffer->note_capacity) {
    // Capacity goes 0, 200, 600, 1400 and so on. The array may move when it grows, so a pointer to
    // a note must not be kept across a call that adds one.
    buffer->note_capacity = buffer->note_count * 2 + 200;
    buffer->notes = static_cast<cpp_line_note *>(realloc_or_die(
        buffer->notes, std::uint64_t(buffer->note_capacity) * sizeof(cpp_line_note)));
  }
  buffer->notes[buffer->note_count++] = {pos, kind};
}

// Records at most one leading-whitespace note for the physical line at P.
void find_leading_whitespace_issues(cpp_preprocessor *reader, const unsigned char *p) {
  const cpp_option_block &o = reader->opts;
  std::uint32_t kind = 'L';
  switch (o.leading_whitespace_check) {
  case 1:
    while (*p == ' ')
      p++;
    break;
  case 2:
    while (*p == '\t')
      p++;
    break;
  default:
    while (*p == '\t')
      p++;
    if (*p != ' ')
      break;
    // PASSED counts the spaces already stepped over after the tabs. With a tab stop of 8, seven
    // spaces are let through and an eighth gets 'S'; a tab after three spaces gets 'T'.
    for (int passed = 0;; passed++, p++) {
      if (passed == o.tab_stop - 1) {
        kind = 'S';
        break;
      }
      if (*p != ' ') {
        kind = *p == '\t' ? 'T' : 'L';
        break;
      }
    }
    break;
  }
  // P now stands on the first character the chosen style does not allow. If that is not
  // whitespace, the indentation was fine.
  if (!lex_hspace_p(*p))
    return;
  const unsigned char *rest = p;
  while (lex_hspace_p(*rest))
    rest++;
  // A line of nothing but whitespace gets no leading note; the trailing whitespace check deals
  // with it. The walk over REST needs no bound, since the byte at text_end is a line ending.
  if (*rest == '\n' || *rest == '\r')
    return;
  add_line_note(reader->buffer, p, kind);
}

} // namespace

// S reads the raw text and D marks the end of the rewritten text, which never runs ahead of S, so
// the work can be done in place. While the line is being cleaned, next_line_start holds the start
// of the current physical line within the rewritten text; only the last statement makes it the
// start of the next raw line.
void cpp_clean_next_line(cpp_preprocessor *reader) {
  cpp_input_buffer *buffer = reader->buffer;
  const cpp_option_block &o = reader->opts;
  buffer->flags &= ~BUFFER_NEEDS_LINE;
  buffer->cursor = buffer->line_start = buffer->next_line_start;
  // The previous line's notes are dropped but their array is kept for reuse, so any note still
  // wanted must have been processed before this call.
  buffer->next_note = buffer->note_count = 0;

  unsigned char *s = buffer->next_line_start;
  unsigned char *d;
  const unsigned char *const text_end = buffer->text_end;

  if (buffer->flags & BUFFER_PREPROCESSED_TEXT) {
    while (*s != '\n' && *s != '\r')
      s++;
    d = s;
    // A '\n' at text_end is the buffer's closing byte and not part of the text, so a final '\r' is
    // not paired with it.
    if (*s == '\r' && s[1] == '\n' && s + 1 != text_end)
      s++;
    goto finish;
  }

  {
    const bool leading = o.leading_whitespace_check != 0;
    if (leading)
      find_leading_whitespace_issues(reader, s);
    // True once the current physical line has had its leading whitespace check. The first line is
    // checked above on the raw text; each spliced line resets this and is checked after its start
    // has been copied into place.
    bool examined = true;
    const unsigned char *backslash = nullptr;

    // The fast scan rewrites nothing until a splice or a converted
    // trigraph forces it.
    for (;;) {
      s = const_cast<unsigned char *>(_cpp_search_line(s));
      const unsigned char c = *s;
      if (c == '\\') {
        backslash = s++;
        continue;
      }
      if (c == '?') {
        // Looking two bytes ahead needs no bound, because the bytes after text_end are
        // addressable.
        if (s[1] == '?' && trigraph_replacement(s[2])) {
          add_line_note(buffer, s, s[2]);
          if (o.trigraphs) {
            *s = trigraph_replacement(s[2]);
            d = s;
            s += 2;
            goto slow;
          }
        }
        s++;
        continue;
      }
      break;
    }

    d = s;
    // The line was ended by the closing byte and not by a newline in the text, so a backslash
    // before it splices nothing.
    if (s == text_end)
      goto trailing;
    if (*s == '\r' && s[1] == '\n') {
      s++;
      if (s == text_end)
        goto trailing;
    }
    if (!backslash)
      goto trailing;
    {
      unsigned char *p = d;
      while (p > buffer->next_line_start && lex_hspace_p(p[-1]))
        p--;
      // Only the last backslash seen can make a splice, and only if nothing but whitespace lies
      // between it and the line ending.
      if (p - 1 != backslash)
        goto trailing;
      add_line_note(buffer, backslash, p == d ? '\\' : ' ');
      // The next byte copied lands on the backslash. In "ab", backslash, newline, "cd", D becomes
      // 1 and 'c' is written at 2, which is also where the new physical line now starts.
      d = p - 2;
      buffer->next_line_start = p - 1;
      examined = false;
    }

  slow:
    for (;;) {
      const unsigned char c = *++s;
      *++d = c;
      if (c == '\n' || c == '\r') {
        // The check waits until the line's text has been copied, since it reads the rewritten
        // bytes. It must still come before the splice note below, to keep the notes in order.
        if (leading && !examined) {
          find_leading_whitespace_issues(reader, buffer->next_line_start);
          examined = true;
        }
        if (s == text_end)
          break;
        if (c == '\r' && s[1] == '\n') {
          s++;
          if (s == text_end)
            break;
        }
        if (d == buffer->next_line_start)
          goto finish;
        unsigned char *p = d;
        while (p > buffer->next_line_start && lex_hspace_p(p[-1]))
          p--;
        // The bound at next_line_start matters: after a line ending in two backslashes, the first
        // one stays in the text, and a following blank line must not take it for its own.
        if (p == buffer->next_line_start || p[-1] != '\\')
          break;
        add_line_note(buffer, p - 1, p == d ? '\\' : ' ');
        d = p - 2;
        buffer->next_line_start = p - 1;
        examined = false;
        continue;
      }
      if (c == '?' && s[1] == '?' && trigraph_replacement(s[2])) {
        // The leading whitespace note belongs at or before this trigraph, so it has to be added
        // first. The '?' just copied stops the whitespace walk.
        if (leading && !examined) {
          find_leading_whitespace_issues(reader, buffer->next_line_start);
          examined = true;
        }
        add_line_note(buffer, d, s[2]);
        if (o.trigraphs) {
          *d = trigraph_replacement(s[2]);
          s += 2;
        }
      }
    }
  }

trailing:
  // Only the last physical line is looked at, and an empty one has nothing to check. Style 1
  // counts spaces and tabs; style 2 adds form feeds and vertical tabs but leaves out NUL.
  if (buffer->next_line_start < d) {
    const unsigned char last = d[-1];
    if ((o.trailing_whitespace_check == 1 && (last == ' ' || last == '\t')) ||
        (o.trailing_whitespace_check == 2 && last != 0 && lex_hspace_p(last)))
      add_line_note(buffer, d - 1, 'W');
  }

finish:
  *d = '\n';
  // The end note doubles as the sentinel that stops note processing.
  add_line_note(buffer, d + 1, '\n');
  // This is text_end + 1 when the closing byte ended the line, a state that
  // _cpp_process_line_notes and _cpp_load_fresh_line both test for.
  buffer->next_line_start = s + 1;
}

// Handles the notes up to and including the cursor's position, and must run before a location is
// computed from line_start, because splice notes move both line_start and the line table.
void _cpp_process_line_notes(cpp_preprocessor *reader, bool in_comment) {
  cpp_input_buffer *buffer = reader->buffer;
  line_map_table *table = reader->line_table;
  const cpp_option_block &o = reader->opts;
  for (;;) {
    const cpp_line_note *note = &buffer->notes[buffer->next_note];
    if (note->pos > buffer->cursor || note->kind == '\n')
      break;
    // Advancing first makes next_note name the following note, which the trigraph case reads.
    // There is always one, as the end note is never consumed.
    buffer->next_note++;
    const auto column = unsigned(note->pos - buffer->line_start + 1);
    const location_t here = table->highest_location;

    switch (note->kind) {
    case 0:
      break;
    case '\\':
    case ' ':
      if (note->kind == ' ') {
        if (!in_comment)
          cpp_report_error_at_line(reader, CPP_DL_WARNING, here, column,
                                   "backslash and newline separated by space");
        else if (o.trailing_whitespace_check)
          cpp_report_warning_at_line(reader, CPP_W_TRAILING_WHITESPACE, here, column,
                                     "trailing whitespace");
      }
      if (buffer->next_line_start > buffer->text_end) {
        cpp_report_error_at_line(reader, CPP_DL_PEDWARN, here, column,
                                 "backslash-newline at end of file");
        // Pulling the pointer back keeps a second splice in the same line from repeating the
        // report.
        buffer->next_line_start = buffer->text_end;
      }
      // The next physical line's first character was written over the backslash, so columns now
      // count from there and that character is column 1.
      buffer->line_start = note->pos;
      if (!last_ordinary_map(table)) {
        cpp_report_error(reader, CPP_DL_ICE, "line note with no line map");
        break;
      }
      linemap_line_start(table, current_source_line(table) + 1, 0);
      break;
    case 'L': {
      const char *message = nullptr;
      switch (o.leading_whitespace_check) {
      case 1:
        message = "whitespace other than spaces in leading whitespace";
        break;
      case 2:
        message = "whitespace other than tabs in leading whitespace";
        break;
      case 3:
        message = "whitespace other than spaces and tabs in leading whitespace";
        break;
      default:
        cpp_report_error(reader, CPP_DL_ICE, "unexpected leading whitespace check %d",
                         int(o.leading_whitespace_check));
        break;
      }
      if (message)
        cpp_report_warning_at_line(reader, CPP_W_LEADING_WHITESPACE, here, column, message);
      break;
    }
    case 'S':
      cpp_report_warning_at_line(reader, CPP_W_LEADING_WHITESPACE, here, column,
                                 "too many consecutive spaces in leading whitespace");
      break;
    case 'T':
      cpp_report_warning_at_line(reader, CPP_W_LEADING_WHITESPACE, here, column,
                                 "tab after space in leading whitespace");
      break;
    case 'W':
      cpp_report_warning_at_line(reader, CPP_W_TRAILING_WHITESPACE, here, column,
                                 "trailing whitespace");
      break;
    default: {
      const unsigned char c = static_cast<unsigned char>(note->kind);
      const unsigned char replacement = trigraph_replacement(c);
      if (!replacement || note->kind > 0xff) {
        cpp_report_error(reader, CPP_DL_ICE, "unexpected line note kind %u", note->kind);
        break;
      }
      if (!o.warn_trigraphs)
        break;
      if (in_comment) {
        // Only a trigraph that makes an escaped newline matters there.
        if (c != '/')
          break;
        const cpp_line_note *next = &buffer->notes[buffer->next_note];
        if (o.trigraphs) {
          if (next->pos != note->pos)
            break;
        } else {
          const unsigned char *p = note->pos + 3;
          while (lex_hspace_p(*p))
            p++;
          if (*p != '\n' || p >= next->pos)
            break;
        }
      }
      if (o.trigraphs)
        cpp_report_warning_at_line(reader, CPP_W_TRIGRAPHS, here, column,
                                   "trigraph %<??%c%> converted to %<%c%>", int(c),
                                   int(replacement));
      else
        cpp_report_warning_at_line(reader, CPP_W_TRIGRAPHS, here, column,
                                   "trigraph %<??%c%> ignored, use %<-trigraphs%> to enable",
                                   int(c));
      break;
    }
    }
  }
}

// True means the current buffer has a line to read; false means the caller gets an end of input or
// of directive instead.
bool _cpp_load_fresh_line(cpp_preprocessor *reader) {
  if (reader->state.directive_mode)
    return false;
  for (;;) {
    cpp_input_buffer *buffer = reader->buffer;
    if (!(buffer->flags & BUFFER_NEEDS_LINE))
      return true;
    if (buffer->next_line_start < buffer->text_end) {
      cpp_clean_next_line(reader);
      return true;
    }
    // The ended buffer stays on the stack here, so neither macro arguments nor an owner's buffer
    // run on into the one below.
    if (reader->state.gathering_args || (buffer->flags & BUFFER_OWNER_POPS))
      return false;
    if (buffer->text != buffer->text_end && buffer->next_line_start > buffer->text_end &&
        !(buffer->flags & BUFFER_PREPROCESSED_TEXT))
      buffer->next_line_start = buffer->text_end;
    if (buffer->below && !(buffer->flags & BUFFER_STOP_AT_END)) {
      _cpp_pop_input_buffer(reader);
      // The buffer below may be in the middle of a line, in which case the next pass returns at
      // once without cleaning anything.
      continue;
    }
    // Conditionals still open at the end of the input are reported once.
    if (buffer->cond_stack)
      _cpp_report_open_conditionals(reader);
    // The end-of-input token stands on a line of its own.
    if (last_ordinary_map(reader->line_table))
      linemap_line_start(reader->line_table, current_source_line(reader->line_table) + 1, 0);
    return false;
  }
}

void cpp_lexer_init() {
  invalid_utf8_covered = 0;
  bidi_reset();
}
