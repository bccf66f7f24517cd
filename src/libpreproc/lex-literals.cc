// String, character and header-name literals, and raw strings. Spellings
// are kept exactly as written; escapes are interpreted later. A raw string
// undoes the line cleaning inside it, so its text is gathered in an
// accumulator when it spans lines or needs characters restored.
#include "libpreproc/lex-internal.h"

#include "wox-assert.h"

#include <cstring>

namespace {

// The text of a raw string gathered across lines and restored characters.
// Characters appended after begin_replay are read back one at a time and
// lexed as if they came from the source.
struct literal_accumulator {
  cpp_pool_buffer *first = nullptr;
  cpp_pool_buffer *last = nullptr;
  const unsigned char *replay = nullptr;
  std::size_t total = 0;

  void append(cpp_preprocessor *reader, const unsigned char *bytes, std::size_t length) {
    if (!length)
      return;
    if (!last)
      first = last = _cpp_take_buffer(reader, length);
    const std::size_t room = pool_room(last);
    if (length > room) {
      wox_assert(!replay);
      std::memcpy(last->front, bytes, room);
      last->front += room;
      total += room;
      bytes += room;
      length -= room;
      last = _cpp_extend_buffer(reader, last, length);
    }
    std::memcpy(last->front, bytes, length);
    last->front += length;
    total += length;
  }
  void append(cpp_preprocessor *reader, const char *text) {
    append(reader, reinterpret_cast<const unsigned char *>(text), std::strlen(text));
  }

  // The longest replay is a "??/" trigraph that is a splice's backslash,
  // with the blank and the newline the splice removed: five bytes, which
  // must land in the block the replay reads.
  void begin_replay(cpp_preprocessor *reader) {
    constexpr std::size_t replay_room = 8;
    if (!last)
      first = last = _cpp_take_buffer(reader, replay_room);
    else if (pool_room(last) < replay_room)
      last = _cpp_extend_buffer(reader, last, replay_room);
    replay = last->front;
  }
  bool replaying() const { return replay != nullptr; }
  unsigned char next_replayed() {
    const unsigned char c = *replay++;
    if (replay == last->front)
      replay = nullptr;
    return c;
  }

  void make_token_text(cpp_preprocessor *reader, cpp_token *token, const unsigned char *rest,
                       std::size_t rest_length, const unsigned char *suffix,
                       std::size_t suffix_length, cpp_token_kind kind) {
    unsigned char *text = _cpp_bump_alloc_bytes(reader, total + rest_length + suffix_length + 1);
    unsigned char *out = text;
    for (cpp_pool_buffer *block = first; block; block = block->next) {
      const auto used = std::size_t(block->front - block->base);
      std::memcpy(out, block->base, used);
      out += used;
    }
    if (rest_length)
      std::memcpy(out, rest, rest_length);
    out += rest_length;
    if (suffix_length)
      std::memcpy(out, suffix, suffix_length);
    out += suffix_length;
    *out = 0;
    token->type = kind;
    token->val.str = {std::uint32_t(out - text), text};
  }

  void release(cpp_preprocessor *reader) {
    _cpp_release_buffers(reader, first);
    first = last = nullptr;
  }
};

struct literal_suffix {
  cpp_identifier_node *node;
  cpp_normalization_state state;
};

// An identifier at the cursor, consumed; none leaves the cursor alone.
literal_suffix scan_literal_suffix(cpp_preprocessor *reader) {
  cpp_input_buffer *buffer = reader->buffer;
  literal_suffix result = {nullptr, {0, 0, 0}};
  const unsigned char *start = buffer->cursor;
  cpp_identifier_node *written_as;
  if (lex_idstart_p(*start))
    result.node = scan_identifier(reader, start, false, &result.state, &written_as);
  else if (identifier_char_here_p(reader, true, &result.state))
    result.node = scan_identifier(reader, start, true, &result.state, &written_as);
  return result;
}

// Attaches a ud-suffix at the cursor when there is one. The suffix's name
// goes to SUFFIX; the kind may become the user-defined one.
void lex_suffix(cpp_preprocessor *reader, cpp_token *token, cpp_token_kind *kind,
                const cpp_identifier_node **suffix) {
  cpp_input_buffer *buffer = reader->buffer;
  const cpp_option_block &o = reader->opts;
  const unsigned char *literal_end = buffer->cursor;
  *suffix = nullptr;
  if (o.user_defined_literals) {
    literal_suffix found = scan_literal_suffix(reader);
    if (!found.node)
      return;
    const char *name = cpp_node_name(found.node);
    const bool single_underscore = name[0] == '_' && name[1] != '_';
    if (single_underscore || !cpp_node_is_macro(found.node)) {
      *kind = cpp_string_kind_to_userdef(cpp_char_kind_to_userdef(*kind));
      *suffix = found.node;
      if (found.state.level > o.warn_normalize && !reader->state.skipping_group) {
        cpp_token name_token = *token;
        name_token.type = CPP_NAME;
        name_token.val.ident = {found.node, found.node};
        warn_unnormalized_spelling(reader, &name_token, found.state, true);
      }
      return;
    }
    if (o.warn_literal_suffix && !reader->state.skipping_group)
      cpp_report_warning_at_line(reader, CPP_W_LITERAL_SUFFIX, token->loc, 0,
                                 "invalid suffix on literal; C++11 requires a space between "
                                 "literal and string macro");
    buffer->cursor = literal_end;
    return;
  }
  if (o.cxx11_compat && !reader->state.skipping_group && lex_idstart_p(*literal_end)) {
    const unsigned char *p = literal_end;
    while (lex_idstart_p(*p) || (*p >= '0' && *p <= '9'))
      p++;
    const cpp_identifier_node *node =
        cpp_find_identifier(reader, literal_end, std::uint32_t(p - literal_end));
    if (cpp_node_is_macro(node))
      cpp_report_warning_at_line(reader, CPP_W_CXX11_COMPAT, token->loc, 0,
                                 "C++11 requires a space between string literal and macro");
  }
}

// The token text: the spelling from START to the cursor, then the suffix.
void store_spelling(cpp_preprocessor *reader, cpp_token *token, const unsigned char *start,
                    const unsigned char *end, const cpp_identifier_node *suffix,
                    cpp_token_kind kind) {
  const auto length = std::size_t(end - start);
  const std::size_t suffix_length = suffix ? cpp_node_name_length(suffix) : 0;
  unsigned char *text = _cpp_bump_alloc_bytes(reader, length + suffix_length + 1);
  std::memcpy(text, start, length);
  if (suffix_length)
    std::memcpy(text + length, cpp_node_name(suffix), suffix_length);
  text[length + suffix_length] = 0;
  token->type = kind;
  token->val.str = {std::uint32_t(length + suffix_length), text};
}

bool delimiter_char_p(const cpp_option_block &o, unsigned char c) {
  if (c < '!' || c > '~' || c == '(' || c == ')' || c == '\\')
    return false;
  if (c == '$' || c == '@' || c == '`')
    return o.cplusplus ? o.language >= lang_zebcxx26 : bool(o.extended_basic_chars);
  return true;
}

// A raw string from the R; OPEN is its opening double quote.
void lex_raw_string(cpp_preprocessor *reader, cpp_token *token, const unsigned char *start,
                    const unsigned char *open, cpp_token_kind kind) {
  cpp_input_buffer *buffer = reader->buffer;
  const cpp_option_block &o = reader->opts;
  line_map_table *table = reader->line_table;
  const bool bidi = cpp_bidi_checking(reader);
  const unsigned char *cur = open + 1;
  const unsigned char *copied = start; // text before it is in the accumulator
  literal_accumulator accumulator;
  std::uint32_t note = buffer->next_note;
  while (buffer->notes[note].pos < cur && note + 1 < buffer->note_count)
    note++;

  unsigned char delimiter[17];
  unsigned delimiter_length = 0;
  bool in_delimiter = true;
  bool have_delimiter = true;
  bool matching = false;
  unsigned matched = 0;

  auto restore_splice = [&](const cpp_line_note &splice) {
    accumulator.append(reader, splice.kind == ' ' ? "\\ \n" : "\\\n");
  };

  for (;;) {
    bool from_replay = accumulator.replaying();
    if (!from_replay) {
      while (!accumulator.replaying() && note < buffer->note_count &&
             buffer->notes[note].pos == cur) {
        cpp_line_note &n = buffer->notes[note];
        if (n.kind == '\\' || n.kind == ' ') {
          accumulator.append(reader, copied, std::size_t(cur - copied));
          copied = cur;
          accumulator.begin_replay(reader);
          restore_splice(n);
        } else if (n.kind == '\n') {
          break;
        } else if (n.kind == 'L' || n.kind == 'S' || n.kind == 'T' || n.kind == 'W' ||
                   n.kind == 0) {
          n.kind = 0;
        } else {
          const auto trigraph = static_cast<unsigned char>(n.kind);
          n.kind = 0;
          if (o.trigraphs) {
            accumulator.append(reader, copied, std::size_t(cur - copied));
            accumulator.begin_replay(reader);
            const unsigned char restored[3] = {'?', '?', trigraph};
            accumulator.append(reader, restored, 3);
            const bool spliced = trigraph == '/' && note + 1 < buffer->note_count &&
                                 buffer->notes[note + 1].pos == n.pos;
            if (spliced) {
              // The trigraph is the splice's backslash: only the newline
              // (after one blank when blanks were removed) comes back.
              note++;
              wox_assert(buffer->notes[note].kind == '\\' || buffer->notes[note].kind == ' ');
              accumulator.append(reader, buffer->notes[note].kind == ' ' ? " \n" : "\n");
              copied = cur;
            } else {
              // The replacement character stands in the cleaned text.
              copied = ++cur;
            }
          }
        }
        note++;
      }
      from_replay = accumulator.replaying();
    }

    const unsigned char c = from_replay ? accumulator.next_replayed() : *cur++;

    if (in_delimiter) {
      if (c == '(') {
        delimiter[delimiter_length] = '"';
        in_delimiter = false;
        continue;
      }
      if (delimiter_length < 16 && delimiter_char_p(o, c)) {
        delimiter[delimiter_length++] = c;
        continue;
      }
      const auto column = unsigned(cur - 1 - buffer->line_start + 1);
      if (delimiter_length == 16)
        cpp_report_error_at_line(reader, CPP_DL_ERROR, token->loc, column,
                                 "raw string delimiter longer than 16 characters");
      else if (c == '\n')
        cpp_report_error_at_line(reader, CPP_DL_ERROR, token->loc, column,
                                 "invalid new-line in raw string delimiter");
      else
        cpp_report_error_at_line(reader, CPP_DL_ERROR, token->loc, column,
                                 "invalid character '%c' in raw string delimiter", int(c));
      kind = CPP_OTHER;
      in_delimiter = false;
      have_delimiter = false;
      delimiter_length = 0;
      if (c != '\n')
        continue;
    } else if (c != '\n' || from_replay) {
      if (matching) {
        if (c == delimiter[matched]) {
          if (++matched == delimiter_length + 1)
            break;
          continue;
        }
        matching = false;
      }
      if (!have_delimiter) {
        if (c == '"')
          break;
      } else if (c == ')') {
        matching = true;
        matched = 0;
        continue;
      }
      if (c >= 0x80 && !from_replay && (bidi || o.invalid_utf8)) {
        buffer->cursor = cur - 1;
        _cpp_examine_high_byte(reader);
        cur = buffer->cursor;
      }
      continue;
    }

    if (c != '\n' || from_replay)
      continue;
    // A newline of the source.
    matching = false;
    if ((reader->state.directive_mode || reader->state.gathering_args ||
         reader->state.in_pragma_line) &&
        buffer->next_line_start >= buffer->text_end) {
      cpp_report_error_at_line(reader, CPP_DL_ERROR, token->loc, 0, "unterminated raw string");
      kind = CPP_OTHER;
      cur--;
      break;
    }
    accumulator.append(reader, copied, std::size_t(cur - copied));
    buffer->cursor = cur;
    _cpp_process_line_notes(reader, false);
    if (buffer->next_line_start >= buffer->text_end) {
      accumulator.release(reader);
      const location_t literal_location = token->loc;
      token->type = CPP_EOF;
      token->loc = table->highest_location;
      token->flags |= TOKEN_BOL;
      cpp_report_error_at_line(reader, CPP_DL_ERROR, literal_location, 0,
                               "unterminated raw string");
      _cpp_pop_input_buffer(reader);
      return;
    }
    linemap_line_start(table, current_source_line(table) + 1, 0);
    cpp_clean_next_line(reader);
    cur = copied = buffer->cursor;
    note = 0;
  }

  buffer->cursor = cur;
  if (bidi)
    warn_unpaired_bidi_at_close(reader, cur);
  const cpp_identifier_node *suffix = nullptr;
  if (kind != CPP_OTHER)
    lex_suffix(reader, token, &kind, &suffix);
  if (!accumulator.total) {
    store_spelling(reader, token, start, cur, suffix, kind);
    return;
  }
  accumulator.make_token_text(
      reader, token, copied, std::size_t(cur - copied),
      suffix ? reinterpret_cast<const unsigned char *>(cpp_node_name(suffix)) : nullptr,
      suffix ? cpp_node_name_length(suffix) : 0, kind);
  accumulator.release(reader);
}

} // namespace

void scan_quoted_literal(cpp_preprocessor *reader, cpp_token *token, const unsigned char *start) {
  cpp_input_buffer *buffer = reader->buffer;
  const cpp_option_block &o = reader->opts;
  const unsigned char *cur = start;
  unsigned char terminator;
  cpp_token_kind kind;

  if (*cur == '<') {
    terminator = '>';
    kind = CPP_HEADER_NAME;
    cur++;
  } else {
    int prefix = 0; // 0 none, 1 L, 2 U, 3 u, 4 u8
    if (*cur == 'L') {
      prefix = 1;
      cur++;
    } else if (*cur == 'U') {
      prefix = 2;
      cur++;
    } else if (*cur == 'u') {
      prefix = cur[1] == '8' ? 4 : 3;
      cur += prefix == 4 ? 2 : 1;
    }
    static const cpp_token_kind strings[] = {CPP_STRING, CPP_WSTRING, CPP_STRING32, CPP_STRING16,
                                             CPP_UTF8STRING};
    static const cpp_token_kind chars[] = {CPP_CHAR, CPP_WCHAR, CPP_CHAR32, CPP_CHAR16,
                                           CPP_UTF8CHAR};
    if (*cur == 'R') {
      lex_raw_string(reader, token, start, cur + 1, strings[prefix]);
      return;
    }
    terminator = *cur++;
    kind = terminator == '"' ? strings[prefix] : chars[prefix];
  }

  const bool bidi = cpp_bidi_checking(reader);
  const bool escapes_checked = o.bidi_checks & 3;
  bool saw_nul = false;
  bool terminated = false;
  for (;;) {
    const unsigned char c = *cur++;
    if (c == '\\' && !reader->state.header_name_wanted && *cur != '\n') {
      const unsigned char letter = *cur++;
      if (escapes_checked && (letter == 'u' || letter == 'U' || (letter == 'N' && *cur == '{')))
        _cpp_check_bidi_escape(reader, cur - 2);
    } else if (c == terminator) {
      if (bidi)
        warn_unpaired_bidi_at_close(reader, cur - 1);
      terminated = true;
      break;
    } else if (c == '\n') {
      cur--;
      break;
    } else if (c == 0) {
      saw_nul = true;
    } else if (c >= 0x80 && (bidi || o.invalid_utf8)) {
      buffer->cursor = cur - 1;
      _cpp_examine_high_byte(reader);
      cur = buffer->cursor;
    }
  }

  if (!terminated && terminator == '>') {
    // Not a header name after all: the '<' is an operator.
    token->type = CPP_LESS;
    buffer->cursor = start + 1;
    return;
  }
  if (saw_nul && !reader->state.skipping_group)
    cpp_report_error(reader, CPP_DL_WARNING, "null character(s) preserved in literal");
  buffer->cursor = cur;
  const cpp_identifier_node *suffix = nullptr;
  if (!terminated) {
    if (o.language != lang_asm)
      cpp_report_error(reader, CPP_DL_PEDWARN, "missing terminating %c character", int(terminator));
    kind = CPP_OTHER;
  } else if (kind != CPP_HEADER_NAME) {
    lex_suffix(reader, token, &kind, &suffix);
  }
  store_spelling(reader, token, start, cur, suffix, kind);
}

cpp_token_kind cpp_string_kind_to_userdef(cpp_token_kind kind) {
  return kind >= CPP_STRING && kind <= CPP_UTF8STRING
             ? cpp_token_kind(kind - CPP_STRING + CPP_STRING_USERDEF)
             : kind;
}
cpp_token_kind cpp_userdef_to_string_kind(cpp_token_kind kind) {
  return cpp_is_userdef_string_kind(kind) ? cpp_token_kind(kind - CPP_STRING_USERDEF + CPP_STRING)
                                          : kind;
}
cpp_token_kind cpp_char_kind_to_userdef(cpp_token_kind kind) {
  return kind >= CPP_CHAR && kind <= CPP_UTF8CHAR
             ? cpp_token_kind(kind - CPP_CHAR + CPP_CHAR_USERDEF)
             : kind;
}
cpp_token_kind cpp_userdef_to_char_kind(cpp_token_kind kind) {
  return cpp_is_userdef_char_kind(kind) ? cpp_token_kind(kind - CPP_CHAR_USERDEF + CPP_CHAR) : kind;
}
bool cpp_is_userdef_string_kind(cpp_token_kind kind) {
  return kind >= CPP_STRING_USERDEF && kind <= CPP_UTF8STRING_USERDEF;
}
bool cpp_is_userdef_char_kind(cpp_token_kind kind) {
  return kind >= CPP_CHAR_USERDEF && kind <= CPP_UTF8CHAR_USERDEF;
}

const unsigned char *cpp_userdef_suffix_start(const cpp_token &token) {
  const unsigned char *text = token.val.str.text;
  const unsigned char *end = text + token.val.str.len;
  const unsigned char *quote = text;
  while (quote < end && *quote != '\'' && *quote != '"')
    quote++;
  if (quote == end)
    return end;
  const unsigned char *p = end;
  while (p > text + 1 && p[-1] != *quote)
    p--;
  return p;
}
