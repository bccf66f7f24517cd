// One output line of the pp subcommand: tokens as written, with a single
// space where the source had whitespace (after paddings: where the
// padding's source, or else the token, had it) or where two tokens would
// otherwise paste. Embedded bytes are written the way a client must: as
// numbers.
#pragma once

#include "libpreproc/include/preproc.h"

#include <cstdio>

//
// The reader promises a token only until the next call (on a long line it
// reuses the slots of tokens read before), so what later tokens need of
// earlier ones is copied: the last token written, and whether the padding
// source that decides the next blank is there and had whitespace before it.
struct pp_token_line {
  std::FILE *out = stdout;
  bool written = false;
  bool pending = false;
  bool have_source = false;
  bool source_white = false;
  cpp_token previous{};

  void take(cpp_preprocessor *reader, const cpp_token *token) {
    if (token->type == CPP_PADDING) {
      pending = true;
      const cpp_token *from = token->val.padding_source;
      if (!have_source || (!source_white && !from)) {
        have_source = from != nullptr;
        source_white = from && (from->flags & TOKEN_PREV_WHITE);
      }
      return;
    }
    if (written) {
      const bool white = have_source ? source_white : bool(token->flags & TOKEN_PREV_WHITE);
      const bool space =
          pending ? white || cpp_tokens_would_paste(reader, previous, *token)
                  : bool(token->flags & TOKEN_PREV_WHITE) || suffix_split_off(reader, *token);
      if (space)
        std::fputc(' ', out);
    }
    if (token->type == CPP_EMBED) {
      for (std::uint32_t i = 0; i < token->val.str.len; i++)
        std::fprintf(out, i ? ",%u" : "%u", unsigned(token->val.str.text[i]));
    } else {
      cpp_write_token_to_stream(*token, out);
    }
    written = true;
    previous = *token;
    pending = false;
    have_source = false;
  }

  // Where the language has user-defined literals the lexer ends a literal
  // before a name that is a macro's, so the two meet in the source; written
  // together, the name would read back as the literal's suffix.
  bool suffix_split_off(cpp_preprocessor *reader, const cpp_token &token) const {
    const cpp_token_kind kind = previous.type;
    return cpp_string_kind_to_userdef(cpp_char_kind_to_userdef(kind)) != kind &&
           cpp_tokens_would_paste(reader, previous, token);
  }
};
