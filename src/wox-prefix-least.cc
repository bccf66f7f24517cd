// Least form of the prefix lists until program and file search land: the
// lists keep what is added to them and find nothing.
#include "wox-prefix.h"

prefix_search_list exec_prefixes{{}, "exec"};
prefix_search_list startfile_prefixes{{}, "startfile"};
prefix_search_list include_prefixes{{}, "include"};

void add_prefix(prefix_search_list *list, const char *prefix, const char *,
                prefix_priority priority, int, bool) {
  if (priority == prefix_priority::first)
    list->prefixes.insert(list->prefixes.begin(), prefix);
  else
    list->prefixes.push_back(prefix);
}

void set_std_prefix(const char *, size_t) {}

char *find_a_program(const char *) {
  return nullptr;
}
