// A diagnostic callback for tests that compare what a reader reported:
// each message's format text, one line each, in reported_messages.
#pragma once

#include "libpreproc/include/preproc.h"

#include <cstdarg>
#include <string>

inline std::string reported_messages;

inline bool record_message(cpp_preprocessor *, int, int, rich_location *, const char *message,
                           va_list *) {
  reported_messages += message;
  reported_messages += '\n';
  return true;
}
