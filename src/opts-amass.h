// The option list that the driver exports in AMASS_WOX_OPTIONS: words in
// single quotes, a quote inside a word written as '\''.
#pragma once

#include "portability/obstack.h"

// Whether every word of TEXT is closed.
bool amass_wox_options_valid_p(const char *text);

// Splits TEXT into its words, pushes a pointer to each and then a null
// pointer onto STACK as one finished object, stores the number of words in
// *COUNT and returns the object.  The words live in one heap copy of TEXT
// that is never freed.  A word without its closing quote is fatal.
char **split_amass_wox_options(const char *text, obstack *stack, int *count);

// Appends " '-Xassembler' 'WORD'" for each word of TEXT to the current
// object of STACK, without finishing it, and returns the number of words.
// A quote inside a word is written as '\''.
int quote_xassembler_options(const char *text, obstack *stack);
