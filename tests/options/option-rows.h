// Finding rows of the option table by their text in tests, by a plain scan
// so that the tests do not lean on the lookup they check.
#pragma once

#include "options.h"

#include <gtest/gtest.h>

#include <cstring>

inline unsigned code_of(const char *text) {
  for (unsigned i = 0; i < OPTION_COUNT; i++)
    if (std::strcmp(option_table[i].option_text, text) == 0)
      return i;
  ADD_FAILURE() << "no option " << text;
  return OPTION_COUNT;
}

inline const option_descriptor &row(const char *text) {
  unsigned code = code_of(text);
  return option_table[code < OPTION_COUNT ? code : 0];
}
