// The ordered directory lists along which the driver finds programs and
// files.
#pragma once

#include "vec.h"

#include <cstddef>

enum class prefix_priority { first, last };

struct prefix_search_list {
  struct entry {
    const char *prefix;
    prefix_priority priority;
  };
  // A vec, which has no destructor: the lists live until the process ends.
  vec<entry> prefixes;
  const char *name;
};

extern prefix_search_list exec_prefixes;
extern prefix_search_list startfile_prefixes;
extern prefix_search_list include_prefixes;

void add_prefix(prefix_search_list *list, const char *prefix, const char *component,
                prefix_priority priority, int require_machine_suffix, bool os_multilib);
void set_std_prefix(const char *prefix, size_t length);
// The path of the program NAME on the program prefixes, or null.
char *find_a_program(const char *name);
