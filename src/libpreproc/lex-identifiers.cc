// Identifiers and pp-numbers: the hashed fast path for plain ASCII names,
// the slow path for '$', UTF-8 and universal character names, the checks
// a name may need where it is lexed, and the normalisation warnings.
#include "libpreproc/lex-internal.h"

#include "libpreproc/include/rich-location.h"
#include "portability/alloc-or-die.h"

#include <cstdlib>

// Takes one '$', UTF-8 character or universal character name at the cursor. Success moves the
// cursor past it; failure leaves the cursor where it was, so the caller can end the name there and
// lex the same bytes as something else.
bool identifier_char_here_p(cpp_preprocessor *reader, bool first, cpp_normalization_state *state) {
  cpp_input_buffer *buffer = reader->buffer;
  cpp_option_block &o = reader->opts;
  const unsigned char c = *buffer->cursor;
  if (c == '$') {
    if (!o.dollars_in_identifiers)
      return false;
    buffer->cursor++;
    state->previous = '$';
    state->previous_class = 0;
    // The option is cleared as it is used, so the pedantic report comes once per reader. A '$' in
    // a skipped group does not use it up.
    if (o.warn_first_dollar && !reader->state.skipping_group) {
      o.warn_first_dollar = false;
      cpp_report_error(reader, CPP_DL_PEDWARN, "%<$%> in identifier or number");
    }
    return true;
  }
  if (!o.extended_identifiers)
    return false;
  const int position = first ? 1 : 2;
  std::uint32_t code_point;
  // Bytes from 0x80 to 0xBF are continuation bytes in UTF-8 and cannot begin a character.
  if (c >= 0xC0) {
    // The bidirectional controls that are checked here are encoded with the lead byte 0xE2, so
    // other characters avoid the closer look.
    if (c == 0xE2 && cpp_bidi_checking(reader)) {
      location_t location;
      if (int kind = get_bidi_utf8_1(reader, buffer->cursor, &location))
        warn_bidi_control_char(reader, kind, false, location);
    }
    // Decoding works on a copy of the cursor, because a rejected character must not be consumed.
    const unsigned char *p = buffer->cursor;
    if (!_cpp_decode_identifier_utf8(reader, &p, current_line_limit(buffer), position, state,
                                     &code_point))
      return false;
    buffer->cursor = p;
    return true;
  }
  if (c == '\\' &&
      (buffer->cursor[1] == 'u' || buffer->cursor[1] == 'U' || buffer->cursor[1] == 'N')) {
    if (cpp_bidi_checking(reader))
      _cpp_check_bidi_escape(reader, buffer->cursor);
    // The validator starts after the backslash and its letter, whereas the bidirectional check
    // above wants the backslash itself.
    const unsigned char *p = buffer->cursor + 2;
    if (!_cpp_valid_ucn(reader, &p, current_line_limit(buffer), position, state, &code_point,
                        nullptr, nullptr))
      return false;
    buffer->cursor = p;
    return true;
  }
  return false;
}

// START is the identifier's first character. The fast form starts there;
// the slow form is entered with the cursor already past a first character
// that identifier_char_here_p accepted.
cpp_identifier_node *scan_identifier(cpp_preprocessor *reader, const unsigned char *start,
                                     bool slow, cpp_normalization_state *state,
                                     cpp_identifier_node **written_as) {
  cpp_input_buffer *buffer = reader->buffer;
  if (!slow) {
    const unsigned char *cur = start;
    std::uint32_t hash = 0;
    // The first character is taken untested, as the caller has already recognised it. Hashing in
    // the same pass saves reading the name again for the lookup.
    do
      hash = string_table_hash_step(hash, *cur++);
    while (lex_idchar_p(*cur));
    // The cursor has to be moved first, since identifier_char_here_p looks at the character under
    // it.
    buffer->cursor = cur;
    state->previous = cur[-1];
    state->previous_class = 0;
    // When an extended character does follow, it has just been consumed; the partial hash is
    // dropped and the slow loop goes on from there, with START still covering the whole name.
    if (!identifier_char_here_p(reader, false, state)) {
      const auto length = std::uint32_t(cur - start);
      auto *node = reinterpret_cast<cpp_identifier_node *>(string_table_lookup_hashed(
          reader->identifiers, start, length, string_table_hash_finish(hash, length), true));
      *written_as = node;
      return node;
    }
  }
  for (;;) {
    const unsigned char c = *buffer->cursor;
    if (lex_idchar_p(c)) {
      state->previous = c;
      state->previous_class = 0;
      buffer->cursor++;
    } else if (!identifier_char_here_p(reader, false, state)) {
      break;
    }
  }
  if (cpp_bidi_checking(reader))
    warn_unpaired_bidi_at_close(reader, buffer->cursor);
  // The bytes as written and the returned name are found separately, since a name spelled with
  // universal character names can have a different node from its UTF-8 form.
  const auto length = std::uint32_t(buffer->cursor - start);
  *written_as = cpp_find_identifier(reader, start, length);
  return cpp_identifier_to_utf8(reader, start, length);
}

void check_lexed_identifier(cpp_preprocessor *reader, cpp_identifier_node *node) {
  // NODE_DIAGNOSTIC guards every check below. A node that gets one of the other bits without this
  // one would never be reported.
  if (!(node->bits & NODE_DIAGNOSTIC) || reader->state.skipping_group)
    return;
  const cpp_option_block &o = reader->opts;
  if ((node->bits & NODE_POISONED) && !reader->state.poisoned_allowed) {
    cpp_report_error(reader, CPP_DL_ERROR, "attempt to use poisoned %qs", cpp_node_name(node));
    // The table may not exist, and an entry may have no location; the error then stands without
    // its note.
    if (reader->poison_locations) {
      auto *entry = reinterpret_cast<cpp_poison_location *>(
          string_table_lookup(reader->poison_locations, node->ident.str, node->ident.len, false));
      if (entry && entry->location)
        cpp_report_error_at(reader, CPP_DL_NOTE, entry->location, "poisoned here");
    }
  }
  if (node == reader->node_va_args && !reader->state.variadic_names_allowed) {
    if (o.cplusplus)
      cpp_report_error(reader, CPP_DL_PEDWARN,
                       "%<__VA_ARGS__%> can only appear in the expansion of a C++11 variadic "
                       "macro");
    else
      cpp_report_error(reader, CPP_DL_PEDWARN,
                       "%<__VA_ARGS__%> can only appear in the expansion of a C99 variadic macro");
  }
  if (node == reader->node_va_opt) {
    const bool system_header = reader->buffer && reader->buffer->system_header_kind;
    // Being unavailable in the chosen standard is reported ahead of being misplaced, so one use
    // gives at most one of the two messages.
    if (o.pedantic && !o.va_opt && !system_header) {
      if (o.cplusplus)
        cpp_report_pedwarning(reader, CPP_W_CXX20_EXTENSIONS,
                              "%<__VA_OPT__%> is not available until C++20");
      else
        cpp_report_pedwarning(reader, CPP_W_PEDANTIC, "%<__VA_OPT__%> is not available until C23");
    } else if (!reader->state.variadic_names_allowed) {
      cpp_report_error(reader, CPP_DL_PEDWARN,
                       "%<__VA_OPT__%> can only appear in the expansion of a C++20 variadic macro");
    }
  }
  if (node->bits & NODE_WARN_OPERATOR)
    cpp_report_warning(reader, CPP_W_CXX_OPERATOR_NAMES,
                       "identifier %qs is a special operator name in C++", cpp_node_name(node));
}

void warn_unnormalized_spelling(cpp_preprocessor *reader, cpp_token *token,
                                const cpp_normalization_state &state, bool identifier) {
  cpp_input_buffer *buffer = reader->buffer;
  line_map_table *table = reader->line_table;
  // The range is extended only for a real location, as 0 and 1 are reserved, and only when no note
  // is pending before the cursor. A splice not yet processed would make the column below count
  // from the wrong line_start.
  if (token->loc >= 2 && token->type != CPP_EOF && !reader->forced_location &&
      buffer->cursor < buffer->notes[buffer->next_note].pos) {
    // The cursor is one past the token, so the plain difference is the 1-based column of its last
    // character: a three-character token at the line start ends with the difference at 3.
    const location_t finish =
        linemap_position_for_column(table, unsigned(buffer->cursor - buffer->line_start));
    token->loc = linemap_make_location(table, token->loc, token->loc, finish);
  }
  // Every non-ASCII character is shown as a UCN.
  unsigned char *spelling;
  int length;
  if (token->type == CPP_NAME) {
    spelling = static_cast<unsigned char *>(malloc_or_die(cpp_token_spelling_bound(*token)));
    length = int(cpp_write_token_spelling(reader, *token, spelling, false) - spelling);
  } else {
    const cpp_counted_string &text = token->val.str;
    // Ten bytes for each input byte is the worst case, the length of a backslash, 'U' and eight
    // hexadecimal digits.
    spelling = static_cast<unsigned char *>(malloc_or_die(std::uint64_t(text.len) * 10 + 1));
    unsigned char *out = spelling;
    for (std::uint32_t i = 0; i < text.len;) {
      if (text.text[i] < 0x80) {
        *out++ = text.text[i++];
      } else {
        // The return value is the number of UTF-8 bytes read, while the output always grows by
        // ten. No NUL is added, so the messages print with an explicit length.
        i += utf8_to_ucn(out, text.text + i);
        out += 10;
      }
    }
    length = int(out - spelling);
  }
  rich_location where(table, token->loc);
  where.set_escape_on_output(true);
  const char *message = state.level == 1 ? "%<%.*s%> is not in NFKC" : "%<%.*s%> is not in NFC";
  // Only an identifier under the XID rules that is not in NFC gets the pedantic form; numbers and
  // NFKC findings stay ordinary warnings.
  if (state.level != 1 && identifier && reader->opts.xid_identifier_chars)
    cpp_report_pedwarning_at(reader, CPP_W_NORMALIZE, &where, message, length, spelling);
  else
    cpp_report_warning_at(reader, CPP_W_NORMALIZE, &where, message, length, spelling);
  std::free(spelling);
}

void scan_pp_number(cpp_preprocessor *reader, cpp_counted_string *str,
                    cpp_normalization_state *state) {
  cpp_input_buffer *buffer = reader->buffer;
  const cpp_option_block &o = reader->opts;
  // The first character has been consumed already, so cur[-1] below can be read from the first
  // pass on.
  const unsigned char *const start = buffer->cursor - 1;
  bool adjacent_reported = false;
  for (;;) {
    const unsigned char *cur = buffer->cursor;
    const unsigned char *adjacent = nullptr;
    for (;; cur++) {
      const unsigned char c = *cur;
      const unsigned char previous = cur[-1];
      // With digit separators on, a '.' straight after one ends the number, so "1'.5" stops before
      // the point.
      if (lex_idchar_p(c) || (c == '.' && !(o.digit_separators && previous == '\''))) {
      } else if (c == '\'' && o.digit_separators) {
        if (previous == '\'' && !adjacent)
          adjacent = cur;
      } else if ((c == '+' || c == '-') &&
                 (previous == 'e' || previous == 'E' ||
                  (o.p_exponent_numbers && (previous == 'p' || previous == 'P'))) &&
                 !(o.digit_separators && cur - 2 >= start && cur[-2] == '\'')) {
      } else {
        break;
      }
      state->previous = c;
      state->previous_class = 0;
    }
    // Separators at the end are given back, since a quote there may open a character literal.
    if (o.digit_separators)
      while (cur[-1] == '\'')
        cur--;
    // A doubled separator counts only if it stayed in the number. "1''2" is an error, but "12''"
    // is cut back to "12", which puts the recorded position beyond the end.
    if (adjacent && adjacent < cur && !adjacent_reported) {
      adjacent_reported = true;
      cpp_report_error(reader, CPP_DL_ERROR, "adjacent digit separators");
    }
    buffer->cursor = cur;
    // An extended character can continue a number as well; after one, the plain scan starts again
    // behind it.
    if (!identifier_char_here_p(reader, false, state))
      break;
  }
  const auto length = std::uint32_t(buffer->cursor - start);
  *str = {length, _cpp_save_bytes(reader, start, length)};
}
