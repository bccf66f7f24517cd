// Tokens as text: spellings, kind names, stream output, comparison, and
// whether two tokens printed side by side would lex as something else.

#include "libpreproc/include/cpp-token-spelling.h"
#include "libpreproc/internal.h"

#include "portability/char-classes.h"
#include "wox-assert.h"

#include <cstring>

namespace {

bool spelled_as_identifier(const cpp_token &token) {
  const cpp_token_category category = cpp_token_kinds[token.type].category;
  return category == cpp_token_category::identifier ||
         (category == cpp_token_category::operator_ && (token.flags & TOKEN_NAMED_OP));
}

const char *operator_spelling(const cpp_token &token) {
  if (token.flags & TOKEN_DIGRAPH)
    return cpp_digraph_spellings[token.type - CPP_HASH];
  return cpp_token_kinds[token.type].spelling;
}

unsigned char *copy(unsigned char *buffer, const void *text, std::size_t length) {
  if (length)
    std::memcpy(buffer, text, length);
  return buffer + length;
}

constexpr char lower_hex[] = "0123456789abcdef";

} // namespace

unsigned utf8_to_ucn(unsigned char *buffer, const unsigned char *bytes) {
  unsigned length = 1;
  std::uint32_t value = bytes[0];
  if (value >= 0x80) {
    length = 0;
    for (unsigned bit = 0x80; value & bit; bit >>= 1)
      length++;
    value &= 0x7f >> length;
    for (unsigned i = 1; i < length; i++) {
      // A lead byte where a continuation byte belongs: the identifier
      // table holds malformed UTF-8.
      wox_assert(bytes[i] < 0xC0);
      value = (value << 6) | (bytes[i] & 0x3f);
    }
  }
  *buffer++ = '\\';
  *buffer++ = 'U';
  for (int shift = 28; shift >= 0; shift -= 4)
    *buffer++ = static_cast<unsigned char>(lower_hex[(value >> shift) & 0xf]);
  return length;
}

unsigned char *write_identifier_as_ucns(unsigned char *buffer, const cpp_identifier_node *node) {
  const auto *name = reinterpret_cast<const unsigned char *>(cpp_node_name(node));
  const std::uint32_t length = cpp_node_name_length(node);
  for (std::uint32_t i = 0; i < length;) {
    if (name[i] < 0x80) {
      *buffer++ = name[i++];
      continue;
    }
    i += utf8_to_ucn(buffer, name + i);
    buffer += 10;
  }
  return buffer;
}

std::uint32_t cpp_token_spelling_bound(const cpp_token &token) {
  switch (cpp_token_kinds[token.type].category) {
  case cpp_token_category::identifier:
    return cpp_node_name_length(token.val.ident.node) * 10;
  case cpp_token_category::literal:
    return token.val.str.len;
  default:
    return 6;
  }
}

unsigned char *cpp_write_token_spelling(cpp_preprocessor *reader, const cpp_token &token,
                                        unsigned char *buffer, bool for_string) {
  const cpp_token_category category = cpp_token_kinds[token.type].category;
  if (spelled_as_identifier(token)) {
    if (!for_string)
      return write_identifier_as_ucns(buffer, token.val.ident.node);
    const cpp_identifier_node *written = token.val.ident.written_as;
    return copy(buffer, cpp_node_name(written), cpp_node_name_length(written));
  }
  switch (category) {
  case cpp_token_category::operator_: {
    const char *spelling = operator_spelling(token);
    return copy(buffer, spelling, std::strlen(spelling));
  }
  case cpp_token_category::literal:
    return copy(buffer, token.val.str.text, token.val.str.len);
  default:
    cpp_report_error(reader, CPP_DL_ICE, "unspellable token %s",
                     cpp_token_kinds[token.type].spelling);
    return buffer;
  }
}

const unsigned char *cpp_token_text(cpp_preprocessor *reader, const cpp_token &token) {
  const std::uint32_t bound = cpp_token_spelling_bound(token);
  auto *start =
      static_cast<unsigned char *>(obstack_new_object(&reader->buffer_obstack, bound + 1));
  unsigned char *end = cpp_write_token_spelling(reader, token, start, false);
  *end = '\0';
  return start;
}

const char *cpp_token_kind_name(cpp_token_kind kind, std::uint16_t flags) {
  if (flags & TOKEN_DIGRAPH)
    return cpp_digraph_spellings[kind - CPP_HASH];
  if (flags & TOKEN_NAMED_OP)
    return cpp_named_operator_spelling(kind);
  return cpp_token_kinds[kind].spelling;
}

void cpp_write_token_to_stream(const cpp_token &token, std::FILE *stream) {
  if (spelled_as_identifier(token)) {
    const cpp_identifier_node *node = token.val.ident.node;
    const auto *name = reinterpret_cast<const unsigned char *>(cpp_node_name(node));
    const std::uint32_t length = cpp_node_name_length(node);
    for (std::uint32_t i = 0; i < length;) {
      if (name[i] >= 0x80) {
        unsigned char ucn[10];
        i += utf8_to_ucn(ucn, name + i);
        for (unsigned char c : ucn)
          putc_unlocked(c, stream);
      } else if (name[i] == ' ' && i + 1 == length) {
        // The module directive nodes end in a blank that is not written.
        break;
      } else {
        putc_unlocked(name[i++], stream);
      }
    }
    return;
  }
  switch (cpp_token_kinds[token.type].category) {
  case cpp_token_category::literal: {
    const bool header = token.type == CPP_HEADER_NAME;
    if (header)
      putc_unlocked('"', stream);
    for (std::uint32_t i = 0; i < token.val.str.len; i++)
      putc_unlocked(token.val.str.text[i], stream);
    if (header)
      putc_unlocked('"', stream);
    return;
  }
  case cpp_token_category::operator_:
    for (const char *p = operator_spelling(token); *p; p++)
      putc_unlocked(*p, stream);
    return;
  default:
    return;
  }
}

bool _cpp_tokens_equal_p(const cpp_token &a, const cpp_token &b) {
  if (a.type != b.type || a.flags != b.flags)
    return false;
  switch (cpp_token_kinds[a.type].category) {
  case cpp_token_category::literal:
    return a.val.str.len == b.val.str.len &&
           (a.val.str.len == 0 || std::memcmp(a.val.str.text, b.val.str.text, a.val.str.len) == 0);
  case cpp_token_category::identifier:
    return a.val.ident.node == b.val.ident.node && a.val.ident.written_as == b.val.ident.written_as;
  case cpp_token_category::none:
    if (a.type == CPP_MACRO_ARG)
      return a.val.param.index == b.val.param.index &&
             a.val.param.written_as == b.val.param.written_as;
    return true;
  case cpp_token_category::operator_:
    return a.type != CPP_PASTE || a.val.paste_no == b.val.paste_no;
  }
  return true;
}

namespace {

bool is_string_kind(cpp_token_kind kind) {
  return kind >= CPP_STRING && kind <= CPP_UTF8STRING;
}

bool is_char_kind(cpp_token_kind kind) {
  return kind >= CPP_CHAR && kind <= CPP_UTF8CHAR;
}

bool is_user_defined_literal_kind(cpp_token_kind kind) {
  return kind >= CPP_CHAR_USERDEF && kind <= CPP_UTF8STRING_USERDEF;
}

// String and character literals of every prefix, with or without a suffix.
bool is_quoted_literal_kind(cpp_token_kind kind) {
  return is_string_kind(kind) || is_char_kind(kind) || is_user_defined_literal_kind(kind);
}

unsigned char first_byte(const cpp_token &token) {
  return token.val.str.len ? token.val.str.text[0] : 0;
}

// Whether C, the first byte of what follows, would continue an identifier
// or a number written before it: a letter, a digit, '_', '$' where dollars
// are identifier characters, or any byte of a UTF-8 sequence (which may
// be an identifier character that cannot start a name, a combining mark
// for one).
bool continues_identifier(cpp_preprocessor *reader, unsigned char c) {
  return is_identifier_char(c) || c >= 0x80 || (c == '$' && reader->opts.dollars_in_identifiers);
}

// Whether the second token, written directly after a name (AFTER_NAME) or
// a number, would be read as part of it: a number starting with a digit
// (the name takes the digits up to its dot, "u" and "1.5" read as "u1" and
// ".5"), any literal after a name (which may read as its prefix), a literal
// with a prefix or a character literal (a digit separator) after a number,
// and stray bytes that may be identifier characters.
bool joins_name_or_number(cpp_preprocessor *reader, const cpp_token &second, cpp_token_kind b,
                          bool after_name) {
  if (b == CPP_NAME)
    return true;
  if (b == CPP_NUMBER || b == CPP_OTHER)
    return second.val.str.len == 0 || continues_identifier(reader, first_byte(second));
  if (is_quoted_literal_kind(b))
    return after_name || second.val.str.len == 0 || first_byte(second) == '\'' ||
           continues_identifier(reader, first_byte(second));
  return false;
}

} // namespace

bool cpp_tokens_would_paste(cpp_preprocessor *reader, const cpp_token &first,
                            const cpp_token &second) {
  const cpp_token_kind a = first.flags & TOKEN_NAMED_OP ? CPP_NAME : first.type;
  const cpp_token_kind b = second.flags & TOKEN_NAMED_OP ? CPP_NAME : second.type;
  int c = -1;
  if (cpp_token_kinds[b].category == cpp_token_category::operator_)
    c = static_cast<unsigned char>(operator_spelling(second)[0]);

  if (c == '=' && a <= CPP_LSHIFT)
    return true;
  switch (a) {
  case CPP_GREATER:
  case CPP_LESS_EQ:
    return c == '>';
  case CPP_LESS:
    return c == '<' || c == '%' || c == ':';
  case CPP_PLUS:
    return c == '+';
  case CPP_MINUS:
    return c == '-' || c == '>';
  case CPP_DIV:
    return c == '/' || c == '*';
  case CPP_MOD:
    return c == '>' || c == ':';
  case CPP_COLON:
    // ":]" closes a splice.
    return c == '>' || c == ':' || c == ']';
  case CPP_AND:
    return c == '&';
  case CPP_OR:
    return c == '|';
  case CPP_XOR:
    // "^^" is the reflection operator.
    return c == '^';
  case CPP_OPEN_SQUARE:
    // "[:" opens a splice, and "<:" before ':' may read as '<' and "::".
    return c == ':';
  case CPP_OPEN_SPLICE:
    // "[:" before ':' or '>' reads as '[' and "::" or ":>".
    return c == ':' || c == '>';
  case CPP_QUERY: {
    // Two question marks, or the second of them and the character after,
    // may make a trigraph: the tokens before the pair are not seen here.
    const int lead = c >= 0 ? c
                     : cpp_token_kinds[b].category == cpp_token_category::literal
                         ? first_byte(second)
                         : 0;
    return reader->opts.trigraphs && lead != 0 && std::strchr("?=(/)'<!>-", lead);
  }
  case CPP_HASH:
    return c == '%' || c == '#';
  case CPP_DEREF:
    return c == '*';
  case CPP_DOT:
    return c == '%' || c == '.' || b == CPP_NUMBER || (c == '*' && reader->opts.cplusplus);
  case CPP_NAME:
  case CPP_PRAGMA:
  case CPP_NUMBER:
    if (joins_name_or_number(reader, second, b, a != CPP_NUMBER))
      return true;
    // A number goes on through dots, and so through a number starting
    // with one.
    return a == CPP_NUMBER && (b == CPP_NUMBER || c == '.' || c == '+' || c == '-');
  case CPP_OTHER:
  case CPP_ATSIGN: {
    const unsigned char lead = a == CPP_ATSIGN ? '@' : first_byte(first);
    if (lead == '\\' && b == CPP_NAME)
      return true;
    // Stray bytes of UTF-8 sequences may join into one character.
    if (a == CPP_OTHER && b == CPP_OTHER && first.val.str.len &&
        first.val.str.text[first.val.str.len - 1] >= 0x80 && first_byte(second) >= 0x80)
      return true;
    return reader->opts.objective_c && lead == '@' && (b == CPP_NAME || b == CPP_STRING);
  }
  default:
    break;
  }
  // A suffix already written goes on with whatever could continue a name.
  if (is_user_defined_literal_kind(a))
    return joins_name_or_number(reader, second, b, false);
  if ((is_string_kind(a) || is_char_kind(a)) && reader->opts.user_defined_literals) {
    if (b == CPP_NAME)
      return true;
    if (cpp_token_kinds[b].category == cpp_token_category::literal && second.val.str.len) {
      const unsigned char lead = second.val.str.text[0];
      return is_alpha_char(lead) || lead == '_';
    }
  }
  return false;
}
