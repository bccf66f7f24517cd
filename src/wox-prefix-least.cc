// Least form of the prefix lists until program and file search land: the
// lists keep what is added to them and find nothing.
#include "wox-prefix.h"

prefix_search_list exec_prefixes{{}, "exec"};
prefix_search_list startfile_prefixes{{}, "startfile"};
prefix_search_list include_prefixes{{}, "include"};

void add_prefix(prefix_search_list *list, const char *prefix, const char *,
                prefix_priority priority, int, bool) {
  // After every prefix of the same or a higher priority.
  unsigned position = 0;
  while (position < list->prefixes.length() && list->prefixes[position].priority <= priority)
    position++;
  list->prefixes.safe_insert(position, {prefix, priority});
}

void set_std_prefix(const char *, size_t) {}

char *find_a_program(const char *) {
  return nullptr;
}
