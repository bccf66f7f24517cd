// The raw-text scanner of directives-only processing: the splice-aware
// peeks and the backward check that tells a literal's opening quote from a
// digit separator or a raw-string prefix.
#pragma once

#include "libpreproc/lex-internal.h"

// P points at a backslash: the position after every backslash-newline that
// starts there and ends before LIMIT.
const unsigned char *skip_escaped_newlines_forward(const unsigned char *p,
                                                   const unsigned char *limit);
// The character before P, stepping over backslash-newlines; null at
// LOW_WATER, which the step never passes.
const unsigned char *step_back_over_escaped_newlines(const unsigned char *p,
                                                     const unsigned char *low_water);
// P points at KEYWORD's second character: past the keyword, its splices
// and the blanks after it, or null when the keyword does not stand there.
const unsigned char *match_keyword_across_splices(const char *keyword, const unsigned char *p,
                                                  const unsigned char *limit);
// Whether the quote at QUOTE starts a literal (false: a digit separator
// inside a pp-number), and through RAW whether the literal is a raw string;
// the text before QUOTE is examined back to LOW_WATER.
bool dironly_quote_starts_literal(const cpp_option_block &o, const unsigned char *quote,
                                  const unsigned char *low_water, bool *raw);
