// The direct lexer: one token from the top input buffer per call, reading
// each byte once through a switch. Whitespace, comments that are not kept
// and line ends loop inside the call; literals go to the literal scanners.
#include "libpreproc/lex-internal.h"

#include "libpreproc/include/rich-location.h"
#include "portability/alloc-or-die.h"

#include <cstdlib>
#include <cstring>

// Turns the text of the top input buffer into preprocessing tokens, with _cpp_scan_token as the
// driver and the helpers above it taking the longer constructs. They share the buffer's cursor:
// the driver steps past a first byte and a helper moves on from there. Line notes at or before the
// cursor must be processed before a location is computed, since they can move the current line.
// Malformed UTF-8 is reported by warn_invalid_utf8_sequence, and the counter here tells lex_other
// how many of the following bytes such a message already covered, so that they are not reported
// again.
unsigned invalid_utf8_covered = 0;

namespace {

bool cxx_at_least(const cpp_option_block &o, int language) {
  return o.cplusplus && o.language >= language;
}

// Only the next note is tested, which relies on notes being in position order. There is no bound
// check: an entry must exist at next_note even when the real notes are used up.
void process_reached_notes(cpp_preprocessor *reader, bool in_comment) {
  cpp_input_buffer *buffer = reader->buffer;
  if (buffer->notes[buffer->next_note].pos <= buffer->cursor)
    _cpp_process_line_notes(reader, in_comment);
}

// FIRST has already been consumed, so the scan starts one byte back, on it. The cursor ends on the
// first byte that is not horizontal space; the caller sets TOKEN_PREV_WHITE itself.
void skip_whitespace(cpp_preprocessor *reader, unsigned char first) {
  cpp_input_buffer *buffer = reader->buffer;
  bool saw_nul = false;
  const unsigned char *p = buffer->cursor - 1;
  for (unsigned char c = first; lex_hspace_p(c); c = *++p) {
    if (c == 0) {
      saw_nul = true;
    } else if ((c == '\f' || c == '\v') && reader->state.directive_mode) {
      cpp_report_pedwarning_at_line(reader, CPP_W_PEDANTIC, reader->line_table->highest_location,
                                    unsigned(p - buffer->line_start + 1),
                                    "%s in preprocessing directive",
                                    c == '\f' ? "form feed" : "vertical tab");
    }
  }
  buffer->cursor = p;
  // NUL bytes count as white space, and one warning covers the whole run however many it holds.
  if (saw_nul) {
    rich_location where(reader->line_table, cpp_current_diagnostic_location(reader));
    where.set_escape_on_output(true);
    cpp_report_error_at(reader, CPP_DL_WARNING, &where, "null character(s) ignored");
  }
}

// A block comment from its '*'; true when the input ends inside it.
bool skip_block_comment(cpp_preprocessor *reader) {
  cpp_input_buffer *buffer = reader->buffer;
  line_map_table *table = reader->line_table;
  const bool bidi = cpp_bidi_checking(reader);
  const bool high = bidi || reader->opts.invalid_utf8;
  const unsigned char *cur = buffer->cursor + 1;
  if (*cur == '/')
    cur++;
  for (;;) {
    const unsigned char c = *cur++;
    if (c == '/') {
      if (cur[-2] == '*') {
        if (bidi)
          warn_unpaired_bidi_at_close(reader, cur);
        break;
      }
      if (*cur == '*' && cur[1] != '/' && reader->opts.warn_comments) {
        buffer->cursor = cur;
        _cpp_process_line_notes(reader, true);
        cpp_report_warning_at_line(reader, CPP_W_COMMENTS, table->highest_line,
                                   unsigned(cur - buffer->line_start), "%</*%> within comment");
      }
    } else if (c == '\n') {
      if (bidi)
        warn_unpaired_bidi_at_close(reader, cur);
      // At the newline, not past it: when the input ends here the lexer
      // reads on from the cursor, and after the last line's newline there
      // is only padding.
      buffer->cursor = cur - 1;
      _cpp_process_line_notes(reader, true);
      if (buffer->next_line_start >= buffer->text_end) {
        // Stay on the newline: past the last one only padding follows.
        buffer->cursor = cur - 1;
        return true;
      }
      // The comment crosses lines without going back to _cpp_scan_token, so the next line is
      // cleaned, entered in the line map and picked up through the cursor here. The notes of the
      // finished line had to be processed above, while it was still the current one.
      cpp_clean_next_line(reader);
      linemap_line_start(table, current_source_line(table) + 1,
                         unsigned(buffer->next_line_start - buffer->line_start));
      cur = buffer->cursor;
    } else if (c >= 0x80 && high) {
      buffer->cursor = cur - 1;
      _cpp_examine_high_byte(reader);
      cur = buffer->cursor;
    }
  }
  buffer->cursor = cur;
  _cpp_process_line_notes(reader, true);
  return false;
}

// A line comment from after its "//"; true when it ran over an escaped
// newline.
bool skip_line_comment(cpp_preprocessor *reader) {
  cpp_input_buffer *buffer = reader->buffer;
  const location_t line_before = reader->line_table->highest_line;
  const bool bidi = cpp_bidi_checking(reader);
  // With no check on high bytes, memchr finds the end. Its result is used untested, so a newline
  // must lie before current_line_limit.
  if (!bidi && !reader->opts.invalid_utf8) {
    buffer->cursor = static_cast<const unsigned char *>(std::memchr(
        buffer->cursor, '\n', std::size_t(current_line_limit(buffer) - buffer->cursor)));
  } else {
    while (*buffer->cursor != '\n') {
      if (*buffer->cursor >= 0x80)
        _cpp_examine_high_byte(reader);
      else
        buffer->cursor++;
    }
    if (bidi)
      warn_unpaired_bidi_at_close(reader, buffer->cursor);
  }
  // Processing the notes of escaped newlines advances highest_line; comparing it with the value
  // saved at the start shows whether the comment ran on to another line.
  _cpp_process_line_notes(reader, true);
  return reader->line_table->highest_line != line_before;
}

// Whether "//" starts a comment here, giving the dialect's messages once
// per buffer; false makes it the operator "/".
bool line_comment_allowed(cpp_preprocessor *reader) {
  cpp_input_buffer *buffer = reader->buffer;
  const cpp_option_block &o = reader->opts;
  if (buffer->system_header_kind)
    return true;
  const bool warned = buffer->flags & BUFFER_WARNED_LINE_COMMENT;
  // REPORTED is the reporter's result, so the follow-up note appears only if the message was
  // issued. The flag is set either way, which keeps a suppressed message from being tried again in
  // this buffer.
  auto note_once = [&](bool reported) {
    if (reported)
      cpp_report_error(reader, CPP_DL_NOTE, "(this will be reported only once per input file)");
    buffer->flags |= BUFFER_WARNED_LINE_COMMENT;
  };
  if (o.language == lang_zebc89) {
    if (o.pedantic) {
      if (!warned)
        note_once(cpp_report_pedwarning(reader, CPP_W_PEDANTIC,
                                        "C++ style comments are not allowed in ISO C90"));
    } else if (o.c90_c99_compat > 0 && !warned) {
      note_once(
          cpp_report_error(reader, CPP_DL_WARNING, "C++ style comments are incompatible with C90"));
    }
    return true;
  }
  if (o.cplusplus || o.language == lang_asm)
    return true;
  if (o.c90_c99_compat > 0 && !warned) {
    note_once(
        cpp_report_error(reader, CPP_DL_WARNING, "C++ style comments are incompatible with C90"));
  } else if (o.language == lang_stdc89 || o.language == lang_stdc94) {
    if (buffer->cursor[1] == '*' || reader->state.directive_mode || reader->state.skipping_group)
      return false;
    if (!warned)
      note_once(
          cpp_report_error(reader, CPP_DL_ERROR, "C++ style comments are not allowed in ISO C90"));
  }
  return true;
}

// Makes TOKEN the kept comment that runs from START to the cursor.
void keep_comment(cpp_preprocessor *reader, cpp_token *token, const unsigned char *start,
                  bool block) {
  const auto length = std::size_t(reader->buffer->cursor - start);
  const bool as_block = !block && (reader->state.directive_mode || reader->state.gathering_args);
  const std::size_t size = as_block ? length + 2 : length;
  unsigned char *text = _cpp_bump_alloc_bytes(reader, size + 1);
  std::memcpy(text, start, length);
  if (as_block) {
    // A line comment would swallow the rest of a directive or argument
    // list once written out; store it as a block comment.
    text[1] = '*';
    for (std::size_t i = 2; i < length; i++)
      if (text[i] == '/' && (text[i - 1] == '*' || (i + 1 < length && text[i + 1] == '*')))
        text[i] = '|';
    text[length] = '*';
    text[length + 1] = '/';
  }
  text[size] = 0;
  token->type = CPP_COMMENT;
  token->val.str = {std::uint32_t(size), text};

  cpp_comment_table &saved = reader->saved_comments;
  // The table grows by doubling, from 256 entries to 512 and so on. It gets its own heap copy of
  // the text, apart from the bytes the token points to. An entry stores no length, so its text is
  // delimited by the NUL alone.
  if (saved.count == saved.allocated) {
    saved.allocated = saved.allocated ? saved.allocated * 2 : 256;
    saved.entries = static_cast<cpp_saved_comment *>(
        realloc_or_die(saved.entries, saved.allocated * sizeof(cpp_saved_comment)));
  }
  auto *copy = static_cast<unsigned char *>(malloc_or_die(size + 1));
  std::memcpy(copy, text, size + 1);
  saved.entries[saved.count++] = {copy, token->loc};
}

// The kind a prefix letter C at the cursor starts a literal with, or false.
bool literal_prefix_p(const cpp_option_block &o, unsigned char c, const unsigned char *p) {
  // P is the byte after the prefix letter. A false result is no error: the caller lexes an
  // identifier instead, and a quote that follows it becomes a literal of its own.
  if (c == 'L')
    return *p == '\'' || *p == '"' || (o.raw_strings && *p == 'R' && p[1] == '"');
  if (!(o.raw_strings || (c != 'R' && o.char16_char32_literals)))
    return false;
  if (c == 'R')
    return *p == '"';
  if (*p == '\'' || *p == '"')
    return true;
  if (*p == 'R' && p[1] == '"')
    return o.raw_strings;
  // With u8_char_constants off, u8'a' is the identifier u8 followed by the plain constant 'a'.
  if (c == 'u' && *p == '8') {
    if (p[1] == '"')
      return true;
    if (p[1] == '\'')
      return o.u8_char_constants;
    if (p[1] == 'R' && p[2] == '"')
      return o.raw_strings;
  }
  return false;
}

void lex_identifier(cpp_preprocessor *reader, cpp_token *result, const unsigned char *start,
                    bool slow, bool fallthrough) {
  cpp_normalization_state state = {0, 0, 0};
  cpp_identifier_node *written_as;
  cpp_identifier_node *node = scan_identifier(reader, start, slow, &state, &written_as);
  result->type = CPP_NAME;
  result->val.ident = {node, written_as};
  check_lexed_identifier(reader, node);
  if (state.level > reader->opts.warn_normalize && !reader->state.skipping_group)
    warn_unnormalized_spelling(reader, result, state, true);
  if (slow)
    return;
  // A named operator such as "and" in C++ keeps val.ident as its spelling but takes the operator's
  // token type; TOKEN_NAMED_OP marks the difference.
  if (node->bits & NODE_OPERATOR) {
    result->type = cpp_token_kind(cpp_node_code(node));
    result->flags |= TOKEN_NAMED_OP;
  }
  if (fallthrough)
    result->flags |= TOKEN_PREV_FALLTHROUGH;
}

// Expects the cursor one past the number's first character, which is a digit or, as in ".5", the
// dot.
void lex_number(cpp_preprocessor *reader, cpp_token *result) {
  cpp_normalization_state state = {0, 0, 0};
  scan_pp_number(reader, &result->val.str, &state);
  result->type = CPP_NUMBER;
  if (state.level > reader->opts.warn_normalize && !reader->state.skipping_group)
    warn_unnormalized_spelling(reader, result, state, false);
}

// The token is one byte, or a full UTF-8 sequence when it decodes. Reporting needs the cursor back
// on the first byte, so the token's end is worked out separately and written to the cursor last.
void lex_other(cpp_preprocessor *reader, cpp_token *result) {
  cpp_input_buffer *buffer = reader->buffer;
  const bool check = reader->opts.invalid_utf8;
  const unsigned char *start = buffer->cursor - 1;
  const unsigned char c = *start;
  const unsigned char *end = start + 1;
  if (c >= 0xC0) {
    const cpp_utf8_decoded decoded =
        cpp_decode_utf8(start, std::size_t(current_line_limit(buffer) - start));
    if (decoded.length) {
      if (check && decoded.value > 0x10FFFF) {
        buffer->cursor = start;
        warn_invalid_utf8_sequence(reader);
      }
      end = start + decoded.length;
    } else if (check) {
      buffer->cursor = start;
      // The message may name more bytes than the one-byte token takes. For E2 82 followed by 'x'
      // it names two, so 2 - 1 = 1 is stored; the next call finds 82, lowers the count to 0 and
      // says nothing.
      invalid_utf8_covered = unsigned(warn_invalid_utf8_sequence(reader) - start - 1);
    }
  } else if (c >= 0x80 && c < 0xC0) {
    if (invalid_utf8_covered) {
      invalid_utf8_covered--;
    } else if (check) {
      buffer->cursor = start;
      warn_invalid_utf8_sequence(reader);
    }
  }
  buffer->cursor = end;
  result->type = CPP_OTHER;
  result->val.str = {std::uint32_t(end - start), _cpp_save_bytes(reader, start, end - start)};
}

} // namespace

bool cpp_bidi_checking(const cpp_preprocessor *reader) {
  return reader->opts.bidi_checks & 3;
}

const unsigned char *warn_invalid_utf8_sequence(cpp_preprocessor *reader) {
  cpp_input_buffer *buffer = reader->buffer;
  const unsigned char *p = buffer->cursor;
  const auto column = unsigned(p - buffer->line_start + 1);
  const location_t here = reader->line_table->highest_location;
  unsigned n = 1;
  // Counts a lead byte plus up to three continuation bytes, stopping at the first that does not
  // fit: E2 82 78 gives n = 2, and a stray continuation byte gives n = 1.
  if (p[0] >= 0xC0 && (p[1] & 0xC0) == 0x80) {
    n = 2;
    if ((p[2] & 0xC0) == 0x80) {
      n = 3;
      if ((p[3] & 0xC0) == 0x80)
        n = 4;
    }
  }
  static const char *const messages[] = {
      "invalid UTF-8 character %<<%x>%>", "invalid UTF-8 character %<<%x><%x>%>",
      "invalid UTF-8 character %<<%x><%x><%x>%>", "invalid UTF-8 character %<<%x><%x><%x><%x>%>"};
  const cpp_option_block &o = reader->opts;
  // All four bytes are passed whatever n is, and the chosen format uses the first n. The three
  // bytes after the cursor must therefore be readable even at the end of the input.
  if (o.pedantic && o.invalid_utf8 == 2)
    cpp_report_error_at_line(reader, CPP_DL_PEDWARN, here, column, messages[n - 1], p[0], p[1],
                             p[2], p[3]);
  else
    cpp_report_warning_at_line(reader, CPP_W_INVALID_UTF8, here, column, messages[n - 1], p[0],
                               p[1], p[2], p[3]);
  return p + n;
}

// Moves the cursor on by at least one byte on each path, which the comment loops depend on to
// finish.
void _cpp_examine_high_byte(cpp_preprocessor *reader) {
  cpp_input_buffer *buffer = reader->buffer;
  const unsigned char *p = buffer->cursor;
  // The bidi controls U+202A to U+202E and U+2066 to U+2069 begin with E2 in UTF-8, so other lead
  // bytes skip the lookup.
  if (*p == 0xE2 && cpp_bidi_checking(reader)) {
    location_t location;
    if (int kind = get_bidi_utf8_1(reader, p, &location))
      warn_bidi_control_char(reader, kind, false, location);
  }
  if (!reader->opts.invalid_utf8) {
    buffer->cursor = p + 1;
    return;
  }
  const cpp_utf8_decoded decoded = cpp_decode_utf8(p, std::size_t(current_line_limit(buffer) - p));
  if (decoded.length && decoded.value <= 0x10FFFF)
    buffer->cursor = p + decoded.length;
  else
    buffer->cursor = warn_invalid_utf8_sequence(reader);
}

// Takes the next token slot without a bound check, so the current run must have room. Flags gather
// in the slot on each trip round the loop until a token is complete. The pointer returned refers
// to storage owned by the reader, which a later line start may reuse.
cpp_token *_cpp_scan_token(cpp_preprocessor *reader) {
  cpp_token *result = reader->next_token_slot++;
  line_map_table *table = reader->line_table;
  cpp_lexer_state &state = reader->state;
  const cpp_option_block &o = reader->opts;
  location_t newline_location = 0;
  bool fallthrough = false;
  const cpp_input_buffer *fallthrough_buffer = nullptr;
  result->flags = 0;

  if (!reader->buffer) {
    // Everything was popped already: the end of input repeats.
    result->type = CPP_EOF;
    result->loc = table->highest_location;
    return result;
  }
  cpp_input_buffer *buffer = reader->buffer;
  // The label lies inside the loop below: once a line is loaded, control runs off the end of the
  // loop body and starts a normal pass.
  if (buffer->flags & BUFFER_NEEDS_LINE)
    goto fresh_line;

  for (;;) {
    // Loading a line can change the top buffer, so it is fetched again on each pass. Pending notes
    // come next because they may move to another source line, on which the location below depends.
    buffer = reader->buffer;
    process_reached_notes(reader, false);
    {
      const unsigned char *const start = buffer->cursor;
      const unsigned char c = *buffer->cursor++;
      result->loc =
          reader->forced_location
              ? reader->forced_location
              : linemap_position_for_column(table, unsigned(start - buffer->line_start + 1));
      // An alias, not a copy: steps made here and in the helpers move the same cursor.
      const unsigned char *&cur = buffer->cursor;

      switch (c) {
      case ' ':
      case '\t':
      case '\f':
      case '\v':
      case '\0':
        result->flags |= TOKEN_PREV_WHITE;
        skip_whitespace(reader, c);
        continue;

      case '\n':
        if (cur < buffer->text_end || (state.directive_mode >= 2 && !o.traditional))
          linemap_line_start(table, current_source_line(table) + 1, 0);
        buffer->flags |= BUFFER_NEEDS_LINE;
        if (state.in_pragma_line) {
          result->type = CPP_PRAGMA_EOL;
          result->flags &= ~TOKEN_PREV_WHITE;
          state.in_pragma_line = false;
          if (!state.pragma_expands)
            state.expansion_blocked--;
          return result;
        }
        // Kept for an end of input inside a directive or argument list, which is then located at
        // this newline instead of at the highest location.
        newline_location = result->loc;
        goto fresh_line;

      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9':
        lex_number(reader, result);
        break;

      case 'L':
      case 'u':
      case 'U':
      case 'R':
        if (literal_prefix_p(o, c, cur)) {
          scan_quoted_literal(reader, result, start);
          if (result->type == CPP_EOF)
            return result;
          break;
        }
        // The mark counts only if the comment was in this same buffer, so a comment at the end of
        // one file does not mark a token of another.
        lex_identifier(reader, result, start, false, fallthrough && fallthrough_buffer == buffer);
        break;

      case '_':
      case 'a':
      case 'b':
      case 'c':
      case 'd':
      case 'e':
      case 'f':
      case 'g':
      case 'h':
      case 'i':
      case 'j':
      case 'k':
      case 'l':
      case 'm':
      case 'n':
      case 'o':
      case 'p':
      case 'q':
      case 'r':
      case 's':
      case 't':
      case 'v':
      case 'w':
      case 'x':
      case 'y':
      case 'z':
      case 'A':
      case 'B':
      case 'C':
      case 'D':
      case 'E':
      case 'F':
      case 'G':
      case 'H':
      case 'I':
      case 'J':
      case 'K':
      case 'M':
      case 'N':
      case 'O':
      case 'P':
      case 'Q':
      case 'S':
      case 'T':
      case 'V':
      case 'W':
      case 'X':
      case 'Y':
      case 'Z':
        lex_identifier(reader, result, start, false, fallthrough && fallthrough_buffer == buffer);
        break;

      case '\'':
      case '"':
        scan_quoted_literal(reader, result, start);
        if (result->type == CPP_EOF)
          return result;
        break;

      case '/': {
        bool block;
        if (*cur == '*') {
          block = true;
          if (skip_block_comment(reader))
            cpp_report_error(reader, CPP_DL_ERROR, "unterminated comment");
        } else if (*cur == '/' && !o.traditional && line_comment_allowed(reader)) {
          block = false;
          cur++;
          if (skip_line_comment(reader) && o.warn_comments)
            cpp_report_warning(reader, CPP_W_COMMENTS, "multi-line comment");
        } else if (*cur == '=') {
          cur++;
          result->type = CPP_DIV_EQ;
          break;
        } else {
          result->type = CPP_DIV;
          break;
        }
        if (o.fallthrough_comment_level && fallthrough_comment_p(reader, start + 2, cur, block)) {
          // Stays set across further white space and comments, so the marking comment need not
          // stand directly before the token.
          fallthrough = true;
          fallthrough_buffer = buffer;
        }
        if (reader->hooks.on_comment)
          reader->hooks.on_comment(reader, result->loc, start, std::size_t(cur - start));
        if (state.keep_comments) {
          keep_comment(reader, result, start, block);
          if (fallthrough && fallthrough_buffer == buffer)
            result->flags |= TOKEN_PREV_FALLTHROUGH;
          break;
        }
        result->flags |= TOKEN_PREV_WHITE;
        continue;
      }

      case '<':
        // Getting CPP_LESS back means no header name was formed, and the '<' is then lexed as an
        // operator below.
        if (state.header_name_wanted) {
          scan_quoted_literal(reader, result, start);
          if (result->type != CPP_LESS)
            break;
        }
        result->type = CPP_LESS;
        if (*cur == '=') {
          cur++;
          result->type = CPP_LESS_EQ;
          if (*cur == '>' && cxx_at_least(o, lang_zebcxx20)) {
            cur++;
            result->type = CPP_SPACESHIP;
          }
        } else if (*cur == '<') {
          cur++;
          result->type = CPP_LSHIFT;
          if (*cur == '=') {
            cur++;
            result->type = CPP_LSHIFT_EQ;
          }
        } else if (o.digraphs) {
          // Under C++11 rules "<::a" gives '<' and "::", while "<:::a" gives '[' and "::", and
          // "<::>" gives '[' and ']'.
          if (*cur == ':') {
            // In C++11 "<::" followed by anything but ':' or '>' is a
            // template argument list starting with "::".
            if (!(cxx_at_least(o, lang_zebcxx11) && cur[1] == ':' && cur[2] != ':' &&
                  cur[2] != '>')) {
              cur++;
              result->type = CPP_OPEN_SQUARE;
              result->flags |= TOKEN_DIGRAPH;
            }
          } else if (*cur == '%') {
            cur++;
            result->type = CPP_OPEN_BRACE;
            result->flags |= TOKEN_DIGRAPH;
          }
        }
        break;

      case '>':
        result->type = CPP_GREATER;
        if (*cur == '=') {
          cur++;
          result->type = CPP_GREATER_EQ;
        } else if (*cur == '>') {
          cur++;
          result->type = CPP_RSHIFT;
          if (*cur == '=') {
            cur++;
            result->type = CPP_RSHIFT_EQ;
          }
        }
        break;

      case '%':
        result->type = CPP_MOD;
        if (*cur == '=') {
          cur++;
          result->type = CPP_MOD_EQ;
        } else if (o.digraphs) {
          if (*cur == ':') {
            cur++;
            result->flags |= TOKEN_DIGRAPH;
            result->type = CPP_HASH;
            if (cur[0] == '%' && cur[1] == ':') {
              cur += 2;
              result->type = CPP_PASTE;
              result->val.paste_no = 0;
            }
          } else if (*cur == '>') {
            cur++;
            result->flags |= TOKEN_DIGRAPH;
            result->type = CPP_CLOSE_BRACE;
          }
        }
        break;

      case '.':
        result->type = CPP_DOT;
        if (*cur >= '0' && *cur <= '9') {
          lex_number(reader, result);
        } else if (cur[0] == '.' && cur[1] == '.') {
          cur += 2;
          result->type = CPP_ELLIPSIS;
        } else if (*cur == '*' && o.cplusplus) {
          cur++;
          result->type = CPP_DOT_STAR;
        }
        break;

      case '+':
        result->type = CPP_PLUS;
        if (*cur == '+') {
          cur++;
          result->type = CPP_PLUS_PLUS;
        } else if (*cur == '=') {
          cur++;
          result->type = CPP_PLUS_EQ;
        }
        break;

      case '-':
        result->type = CPP_MINUS;
        if (*cur == '>') {
          cur++;
          result->type = CPP_DEREF;
          if (*cur == '*' && o.cplusplus) {
            cur++;
            result->type = CPP_DEREF_STAR;
          }
        } else if (*cur == '-') {
          cur++;
          result->type = CPP_MINUS_MINUS;
        } else if (*cur == '=') {
          cur++;
          result->type = CPP_MINUS_EQ;
        }
        break;

      case '&':
        result->type = CPP_AND;
        if (*cur == '&') {
          cur++;
          result->type = CPP_AND_AND;
        } else if (*cur == '=') {
          cur++;
          result->type = CPP_AND_EQ;
        }
        break;

      case '|':
        result->type = CPP_OR;
        if (*cur == '|') {
          cur++;
          result->type = CPP_OR_OR;
        } else if (*cur == '=') {
          cur++;
          result->type = CPP_OR_EQ;
        }
        break;

      case ':':
        result->type = CPP_COLON;
        if (*cur == ':') {
          if (o.scope_operator) {
            cur++;
            result->type = CPP_SCOPE;
          } else {
            // Without a scope operator "::" becomes two colons, and this flag records on the first
            // that the second touched it.
            result->flags |= TOKEN_COLON_SCOPE;
          }
        } else if (*cur == ']' && cxx_at_least(o, lang_zebcxx26)) {
          cur++;
          result->type = CPP_CLOSE_SPLICE;
        } else if (*cur == '>' && o.digraphs) {
          cur++;
          result->flags |= TOKEN_DIGRAPH;
          result->type = CPP_CLOSE_SQUARE;
        }
        break;

      case '*':
        result->type = *cur == '=' ? (cur++, CPP_MULT_EQ) : CPP_MULT;
        break;
      case '=':
        result->type = *cur == '=' ? (cur++, CPP_EQ_EQ) : CPP_EQ;
        break;
      case '!':
        result->type = *cur == '=' ? (cur++, CPP_NOT_EQ) : CPP_NOT;
        break;
      case '^':
        result->type = CPP_XOR;
        if (*cur == '=') {
          cur++;
          result->type = CPP_XOR_EQ;
        } else if (*cur == '^' && cxx_at_least(o, lang_zebcxx26)) {
          cur++;
          result->type = CPP_REFLECT;
        }
        break;
      case '#':
        result->type = CPP_HASH;
        if (*cur == '#') {
          cur++;
          result->type = CPP_PASTE;
          result->val.paste_no = 0;
        }
        break;
      case '[':
        result->type = CPP_OPEN_SQUARE;
        // Tells the splice opener from a '[' before a scope operator or digraph: "[:x" and "[:::x"
        // open a splice, "[::x" is '[' then "::", and "[:>" is '[' then the digraph for ']'.
        if (cxx_at_least(o, lang_zebcxx26) && cur[0] == ':' &&
            ((cur[1] == ':' && cur[2] == ':') || (cur[1] != ':' && cur[1] != '>'))) {
          cur++;
          result->type = CPP_OPEN_SPLICE;
        }
        break;

      case '?':
        result->type = CPP_QUERY;
        break;
      case '~':
        result->type = CPP_COMPL;
        break;
      case ',':
        result->type = CPP_COMMA;
        break;
      case '(':
        result->type = CPP_OPEN_PAREN;
        break;
      case ')':
        result->type = CPP_CLOSE_PAREN;
        break;
      case ']':
        result->type = CPP_CLOSE_SQUARE;
        break;
      case '{':
        result->type = CPP_OPEN_BRACE;
        break;
      case '}':
        result->type = CPP_CLOSE_BRACE;
        break;
      case ';':
        result->type = CPP_SEMICOLON;
        break;
      case '@':
        result->type = CPP_ATSIGN;
        break;

      default: {
        // Bytes without a case, such as '\\', '$' and those from 0x80 up, may still begin an
        // identifier. The check looks at the cursor, so it is moved back onto the byte; on failure
        // it must go one past it again, because lex_other reads the byte before the cursor.
        cpp_normalization_state ident_state = {0, 0, 0};
        cur = start;
        if (identifier_char_here_p(reader, true, &ident_state)) {
          cpp_identifier_node *written_as;
          cpp_identifier_node *node =
              scan_identifier(reader, start, true, &ident_state, &written_as);
          result->type = CPP_NAME;
          result->val.ident = {node, written_as};
          check_lexed_identifier(reader, node);
          if (ident_state.level > o.warn_normalize && !state.skipping_group)
            warn_unnormalized_spelling(reader, result, ident_state, true);
        } else {
          cur = start + 1;
          lex_other(reader, result);
        }
        break;
      }
      }
    }

    // The token's range ends at its last character.
    if (result->loc >= 2 && result->type != CPP_EOF && !reader->forced_location) {
      // A note passed inside the token may have moved line_start, so notes go first. The cursor is
      // one past the last character, which makes the difference already a 1-based column: "ab" at
      // the start of a line spans columns 1 to 2.
      process_reached_notes(reader, false);
      const location_t finish = linemap_position_for_column(
          table, unsigned(reader->buffer->cursor - reader->buffer->line_start));
      result->loc = linemap_make_location(table, result->loc, result->loc, finish);
    }
    return result;

  fresh_line:
    result->flags = 0;
    buffer = reader->buffer;
    if (state.in_pragma_line) {
      result->type = CPP_PRAGMA_EOL;
      result->loc = table->highest_location;
      state.in_pragma_line = false;
      if (!state.pragma_expands)
        state.expansion_blocked--;
      return result;
    }
    // Inside a directive or argument list the end of input leaves the buffer in place. Otherwise
    // the ended buffer is popped, and the next call goes on with the buffer then on top or, if
    // none is left, repeats CPP_EOF.
    if (!_cpp_load_fresh_line(reader)) {
      result->type = CPP_EOF;
      if (state.directive_mode || state.gathering_args) {
        result->loc = newline_location ? newline_location : table->highest_location;
        return result;
      }
      result->loc = table->highest_location;
      result->flags = TOKEN_BOL;
      _cpp_pop_ended_buffer(reader);
      return result;
    }
    // With no tokens to keep, the new line reuses the first run from its base and overwrites
    // earlier tokens, so code holding token pointers across lines needs a nonzero
    // token_keep_count. RESULT can change here, which is why the flags are set afterwards.
    if (!reader->token_keep_count) {
      reader->current_run = &reader->first_run;
      result = reader->first_run.base;
      reader->next_token_slot = result + 1;
    }
    result->flags = TOKEN_BOL | (state.gathering_args == 2 ? TOKEN_PREV_WHITE : 0);
    if (reader->buffer != buffer)
      fallthrough = false;
  }
}

bool _cpp_skip_block_comment(cpp_preprocessor *reader) {
  return skip_block_comment(reader);
}
