// Argument vectors: null-terminated arrays of heap strings, each string and
// the array a block of its own, released with free_argument_vector.
#pragma once

// A deep copy; null for null.
char **copy_argument_vector(char *const *vector);

// Frees every string, then the array; nothing for null.
void free_argument_vector(char **vector);

// The number of strings before the null entry; 0 for null.
int count_arguments(char *const *vector);
