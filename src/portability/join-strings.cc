/*
 * Joins strings by walking a null-terminated argument list, once to add up lengths and once to
 * copy. The allocating functions do both; the others expose one pass each and leave sizing the
 * destination to the caller.
 */
#include "portability/join-strings.h"

#include "portability/alloc-or-die.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

char *join_strings_shared_buffer;

namespace {

// `first` may be null (no strings); the rest come from the list up to the
// null terminator. The list is left unconsumed.
size_t joined_length(const char *first, va_list list) {
  // Walking a copy leaves the caller's list at its start, so the copying pass can read the same
  // strings again.
  va_list args;
  va_copy(args, list);
  size_t length = 0;
  for (const char *text = first; text; text = va_arg(args, const char *))
    length += std::strlen(text);
  va_end(args);
  return length;
}

char *copy_joined(char *destination, const char *first, va_list list) {
  va_list args;
  va_copy(args, list);
  char *out = destination;
  for (const char *text = first; text; text = va_arg(args, const char *)) {
    size_t length = std::strlen(text);
    // The strings must not overlap the destination, because memcpy does not allow it and earlier
    // output could overwrite text not yet read.
    std::memcpy(out, text, length);
    out += length;
  }
  *out = '\0';
  va_end(args);
  return destination;
}

char *join_into_new_block(const char *first, va_list args) {
  size_t length = joined_length(first, args);
  // The extra byte holds the terminator, so an empty list still yields a valid one-byte string.
  return copy_joined(static_cast<char *>(malloc_or_die(length + 1)), first, args);
}

} // namespace

char *join_strings(const char *first, ...) {
  va_list args;
  va_start(args, first);
  char *result = join_into_new_block(first, args);
  va_end(args);
  return result;
}

char *join_strings_freeing(char *old, ...) {
  va_list args;
  va_start(args, old);
  const char *first = va_arg(args, const char *);
  char *result = join_into_new_block(first, args);
  va_end(args);
  // Freeing waits until the copy is complete.
  std::free(old);
  return result;
}

size_t join_strings_length(const char *first, ...) {
  va_list args;
  va_start(args, first);
  size_t length = joined_length(first, args);
  va_end(args);
  return length;
}

char *join_strings_into(char *destination, ...) {
  va_list args;
  va_start(args, destination);
  const char *first = va_arg(args, const char *);
  copy_joined(destination, first, args);
  va_end(args);
  return destination;
}

char *join_strings_into_shared_buffer(const char *first, ...) {
  va_list args;
  va_start(args, first);
  // The buffer pointer must already be set, as nothing here allocates it or checks its size.
  copy_joined(join_strings_shared_buffer, first, args);
  va_end(args);
  return join_strings_shared_buffer;
}
