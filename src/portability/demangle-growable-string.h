// The demangler's result text: grown by doubling through realloc, with a
// sticky flag for an allocation that failed.
#pragma once

#include <cstddef>

struct growable_string {
  char *text; // NUL-terminated, or null
  size_t length;
  size_t allocation;
  bool allocation_failed;
};

// A demangle_sink: appends LENGTH characters of CHUNK to the growable_string
// CONTEXT. Once an allocation has failed, the text is gone and nothing more
// is appended.
void append_to_growable_string(const char *chunk, size_t length, void *context);
