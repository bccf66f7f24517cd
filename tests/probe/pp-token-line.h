// One output line of the pp subcommand: tokens as written, with a single
// space where the source had whitespace (after paddings: where the
// padding's source, or else the token, had it) or where two tokens would
// otherwise paste. Embedded bytes are written the way a client must: as
// numbers.
#pragma once

#include "libpreproc/include/preproc.h"

#include <cstdio>

struct pp_token_line {
  std::FILE *out = stdout;
  bool written = false;
  bool pending = false;
  const cpp_token *source = nullptr;
  const cpp_token *previous = nullptr;

  void take(cpp_preprocessor *reader, const cpp_token *token) {
    if (token->type == CPP_PADDING) {
      pending = true;
      if (!source || (!(source->flags & TOKEN_PREV_WHITE) && !token->val.padding_source))
        source = token->val.padding_source;
      return;
    }
    if (written) {
      const bool space = pending ? ((source ? source : token)->flags & TOKEN_PREV_WHITE) ||
                                       cpp_tokens_would_paste(reader, *previous, *token)
                                 : bool(token->flags & TOKEN_PREV_WHITE);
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
    previous = token;
    pending = false;
    source = nullptr;
  }
};
