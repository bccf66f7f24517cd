// The ordered directory lists along which the driver finds programs and
// files.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

struct prefix_node {
  char *text; // ends in "/"
  prefix_node *next;
  int require_machine_suffix; // 0 itself too, 1 machine subdirectories, 2 also the bare one
  int priority;               // 0 for -B directories
  int os_multilib;
};

struct prefix_search_list {
  prefix_node *first;
  size_t longest;
  const char *name;
  // The node inserted last: directories come in runs of one priority (the
  // -B options, the LIBRARY_PATH entries), each going right after it.
  prefix_node *last_inserted = nullptr;
};

enum class prefix_priority { first, last };

extern prefix_search_list exec_prefixes;
extern prefix_search_list startfile_prefixes;
extern prefix_search_list include_prefixes;

// Built by the specs set-up; the multilib ones stay null without multilibs.
extern const char *target_version_dir;
extern const char *target_dir;
extern const char *target_tool_prefix;
extern const char *multilib_subdir;
extern const char *multilib_os_subdir;
extern const char *multiarch_subdir;

void insert_prefix(prefix_search_list *list, const char *directory, const char *key, int priority,
                   int require_machine_suffix, int os_multilib);
inline void add_prefix(prefix_search_list *list, const char *directory, const char *key,
                       prefix_priority priority, int require_machine_suffix, bool os_multilib) {
  insert_prefix(list, directory, key, priority == prefix_priority::first ? 0 : 1,
                require_machine_suffix, os_multilib);
}
// DIRECTORY under the sysroot (set): the sysroot less one final '/', then
// SUFFIX when not null, then DIRECTORY.
std::string under_sysroot(const char *suffix, const char *directory);
// Adds an absolute DIRECTORY under the sysroot to the startfile list.
void add_sysroot_prefix(const char *directory, const char *key);

// Calls VISIT with every candidate directory until it returns true; true
// when one did.
bool for_each_prefix_path(prefix_search_list *list, bool use_multilib,
                          const std::function<bool(const char *)> &visit);
char *search_prefix_list(prefix_search_list *list, bool use_multilib, const char *name);
char *find_file_in_prefixes(prefix_search_list *list, const char *name, bool use_multilib);
// The path of the program NAME on the program prefixes, or null.
char *locate_program(const char *name);
// "NAME=dir:dir..." for the environment.
char *build_path_env_value(prefix_search_list *list, const char *name, bool directories_only,
                           bool use_multilib);
bool is_directory_path(const char *path);
// Empties the three lists.
void clear_prefix_lists();

void set_std_prefix(const char *prefix, size_t length);
// PATH with a leading standard prefix replaced by the reference KEY names,
// and "dir/.." pairs of missing directories collapsed.
char *translate_install_path(const char *path, const char *key);
char *expand_prefix_references(char *text);
