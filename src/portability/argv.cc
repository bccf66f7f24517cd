/*
 * Copies, counts and frees null-terminated string vectors, with a separate heap block for each
 * string and for the array.
 */
#include "portability/argv.h"

#include "portability/alloc-or-die.h"

#include <cstdlib>

char **copy_argument_vector(char *const *vector) {
  if (!vector)
    return nullptr;
  int count = count_arguments(vector);
  // The extra slot holds the terminating null.
  char **copy = static_cast<char **>(malloc_or_die(sizeof(char *) * (uint64_t(count) + 1)));
  for (int i = 0; i < count; ++i)
    copy[i] = strdup_or_die(vector[i]);
  copy[count] = nullptr;
  return copy;
}

void free_argument_vector(char **vector) {
  if (!vector)
    return;
  // Strings are freed first, since their pointers are read from the array.
  for (char **p = vector; *p; ++p)
    std::free(*p);
  std::free(vector);
}

int count_arguments(char *const *vector) {
  int count = 0;
  if (vector)
    while (vector[count])
      ++count;
  return count;
}
