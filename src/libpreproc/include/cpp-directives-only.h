// Directives-only processing: directives are carried out while the text
// between them reaches the client unchanged and unexpanded.
#pragma once

#include "libpreproc/include/line-map.h"

#include <cstdint>

struct cpp_preprocessor;

enum cpp_dironly_task : int {
  // (std::uint32_t line breaks in the text, const unsigned char *start,
  // std::size_t length)
  DIRONLY_TEXT = 0,
  // (location_t where the following text continues)
  DIRONLY_LOCATION = 1,
  // (const cpp_token *token, location_t spelling location)
  DIRONLY_TOKEN = 2,
};

using cpp_dironly_callback = void (*)(cpp_preprocessor *reader, cpp_dironly_task task,
                                      void *data, ...);

// Processes the current buffer and every buffer pushed or uncovered after
// it until the buffer stack is empty.
void cpp_directive_only_process(cpp_preprocessor *reader, void *data,
                                cpp_dironly_callback callback);
