/*
 * Appends text to a heap string, doubling its allocation when the text and its NUL no longer fit;
 * a failure drops the text and stops later appends.
 */
#include "portability/demangle-growable-string.h"

#include <cstdlib>
#include <cstring>

void append_to_growable_string(const char *chunk, size_t length, void *context) {
  growable_string *string = static_cast<growable_string *>(context);
  if (string->allocation_failed)
    return;
  // The 1 is for the NUL: a first chunk of 5 needs 6, so the allocation goes 2, 4, 8.
  size_t needed = string->length + length + 1;
  if (needed > string->allocation) {
    size_t allocation = string->allocation ? string->allocation : 2;
    while (allocation < needed)
      allocation *= 2;
    char *text = static_cast<char *>(std::realloc(string->text, allocation));
    if (!text) {
      // A failed realloc leaves the old block allocated.
      std::free(string->text);
      *string = growable_string{nullptr, 0, 0, true};
      return;
    }
    string->text = text;
    string->allocation = allocation;
  }
  std::memcpy(string->text + string->length, chunk, length);
  string->length += length;
  string->text[string->length] = '\0';
}
