// Joining null-terminated lists of strings.
#pragma once

#include <cstddef>

// The lists end with a null pointer. The functions whose first string is a
// named parameter accept the terminator there (an empty list), which the
// compiler's sentinel check would reject, so only the others carry it.

// A new heap string holding the strings one after another (empty for none).
char *join_strings(const char *first, ...);

// As join_strings, then frees `old`, which may itself be one of the strings.
char *join_strings_freeing(char *old, ...) __attribute__((sentinel));

// The sum of the strings' lengths.
size_t join_strings_length(const char *first, ...);

// Copies the strings into `destination`, which the caller has sized (for
// instance with join_strings_length + 1), terminates it and returns it.
char *join_strings_into(char *destination, ...) __attribute__((sentinel));

// The buffer join_strings_into_shared_buffer writes to; the caller sets it
// to a block large enough before each call.
extern char *join_strings_shared_buffer;
char *join_strings_into_shared_buffer(const char *first, ...);
