/*
 * Builds linked lists of directory prefixes and tries a file name against them in list order, so
 * an earlier prefix wins. Strings and environment variables are cut into pieces at each colon and
 * added at the tail, while a prepended prefix goes ahead of what is there. Insertions go through
 * one helper that also raises the list's longest-prefix length, and the lookup relies on that
 * length to size a single buffer for its candidates.
 */
#include "archive-wrappers/search-path.h"

#include "portability/alloc-or-die.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

bool search_path_trace = false;

void search_path_set_trace(bool flag) {
  search_path_trace = flag;
}

// Copies PREFIX, so the caller may reuse or free its own text. The entry is not yet reachable from
// the list: the caller stores the returned pointer in a link.
static search_path_entry *make_entry(search_path *list, const char *prefix,
                                     search_path_entry *next) {
  size_t length = strlen(prefix);
  if (length > list->max_len)
    list->max_len = length;
  auto *entry = static_cast<search_path_entry *>(malloc_or_die(sizeof(search_path_entry)));
  entry->dir_prefix = strdup_or_die(prefix);
  entry->next = next;
  return entry;
}

// Returns the address of the null link that ends the list. For an empty list that is the entries
// field itself, so appending needs no special case.
static search_path_entry **last_link(search_path *list) {
  search_path_entry **link = &list->entries;
  while (*link)
    link = &(*link)->next;
  return link;
}

void search_path_append(search_path *list, const char *prefix) {
  *last_link(list) = make_entry(list, prefix, nullptr);
}

void search_path_prepend(search_path *list, const char *prefix) {
  list->entries = make_entry(list, prefix, list->entries);
}

// For example, "a::b/" gives "a/", "./" and "b/". An empty TEXT still adds "./", and so does a
// trailing colon.
void search_path_from_string(const char *text, search_path *list) {
  // Room for the longest piece, a "/" or the "./" of an empty piece, and
  // the terminator.
  char *piece = static_cast<char *>(malloc_or_die(strlen(text) + 3));
  if (search_path_trace)
    fprintf(stderr, "Convert string '%s' into prefixes, separator = '%c'\n", text, ':');
  // The end of the list is found once, not once a piece: a long PATH
  // would otherwise be walked again for every directory in it.
  search_path_entry **tail = last_link(list);
  const char *start = text;
  for (;;) {
    const char *end = start + strcspn(start, ":");
    size_t length = end - start;
    if (length == 0) {
      memcpy(piece, "./", 3);
    } else {
      memcpy(piece, start, length);
      if (piece[length - 1] != '/')
        piece[length++] = '/';
      piece[length] = '\0';
    }
    if (search_path_trace)
      fprintf(stderr, "  - add prefix: %s\n", piece);
    *tail = make_entry(list, piece, nullptr);
    tail = &(*tail)->next;
    if (*end == '\0')
      break;
    start = end + 1;
  }
  free(piece);
}

void search_path_from_env(const char *name, search_path *list) {
  if (const char *value = getenv(name))
    search_path_from_string(value, list);
}

char *search_path_find(const search_path *list, const char *name, int mode) {
  if (search_path_trace)
    fprintf(stderr, "Looking for '%s'\n", name);

  if (name[0] == '/') {
    if (access(name, mode) == 0) {
      if (search_path_trace)
        fprintf(stderr, "  - found: absolute path\n");
      return strdup_or_die(name);
    }
    if (search_path_trace) {
      fprintf(stderr, "  - failed to locate using absolute path\n");
      if (!list->entries)
        fprintf(stderr, "  - failed: no entries in prefix list\n");
    }
    return nullptr;
  }

  if (!list->entries) {
    if (search_path_trace)
      fprintf(stderr, "  - failed: no entries in prefix list\n");
    return nullptr;
  }

  size_t name_length = strlen(name);
  char *candidate = static_cast<char *>(malloc_or_die(list->max_len + name_length + 1));
  for (const search_path_entry *entry = list->entries; entry; entry = entry->next) {
    size_t prefix_length = strlen(entry->dir_prefix);
    memcpy(candidate, entry->dir_prefix, prefix_length);
    memcpy(candidate + prefix_length, name, name_length + 1);
    struct stat info;
    // Directories are ruled out explicitly because they commonly pass an X_OK check.
    if (stat(candidate, &info) == 0 && !S_ISDIR(info.st_mode) && access(candidate, mode) == 0)
      return candidate;
  }
  free(candidate);
  return nullptr;
}
