// Ordered lists of directory prefixes and the lookup of a file name along
// them, for the archive-tool wrappers.
#pragma once

#include <cstddef>

// One prefix: plain text to which a file name is appended with no
// separator, so a prefix that names a directory ends in "/".
struct search_path_entry {
  char *dir_prefix;
  search_path_entry *next;
};

// A zero-initialised object is an empty list. Entries are never removed:
// the lists live as long as the process.
struct search_path {
  search_path_entry *entries;
  // Length of the longest prefix ever added; sizes a lookup's buffer.
  size_t max_len;
};

// When true, the operations below describe what they do on standard error.
extern bool search_path_trace;
void search_path_set_trace(bool flag);

// Both store exactly the text they are given.
void search_path_append(search_path *list, const char *prefix);
void search_path_prepend(search_path *list, const char *prefix);

// Appends every ":"-separated piece of TEXT, each ending in one "/"; an
// empty piece stands for "./".
void search_path_from_string(const char *text, search_path *list);

// As search_path_from_string on the variable's value, when it is set.
void search_path_from_env(const char *name, search_path *list);

// The first prefix + NAME that exists, is not a directory and passes
// access() with MODE, as a heap string the caller frees; null when there is
// none. An absolute NAME is checked on its own, with access() alone.
char *search_path_find(const search_path *list, const char *name, int mode);
