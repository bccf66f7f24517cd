// The prefix lists and the searches along them.
#include "wox-prefix.h"
#include "build-config.h"
#include "diagnostic-core.h"
#include "portability/alloc-or-die.h"
#include "wox-specs.h"
#include "wox.h"

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Keeps directory lists sorted by priority and searches them for files and programs. insert_prefix
// builds a list; for_each_prefix_path turns its nodes into candidate directories by adding
// machine, multiarch and multilib parts, and hands them to a visitor that decides when to stop.
// The file search and the path-value builder are such visitors, while locate_program walks
// exec_prefixes itself and tries a tool prefix instead of multilib parts. The subdirectory globals
// are read at search time, so they must be set before a search.
prefix_search_list exec_prefixes{nullptr, 0, "exec"};
prefix_search_list startfile_prefixes{nullptr, 0, "startfile"};
prefix_search_list include_prefixes{nullptr, 0, "include"};

// These three are glued straight between a node's text and a name, so a directory here must bring
// its own final '/', and none may be null. The multilib and multiarch ones are stored without that
// '/', which the searches add.
const char *target_version_dir = "";
const char *target_dir = "";
const char *target_tool_prefix = "";
const char *multilib_subdir;
const char *multilib_os_subdir;
const char *multiarch_subdir;

// The node owns the text that translate_install_path returns; clear_prefix_lists frees it. Equal
// priorities keep their insertion order: adding B(0) to A(0), C(1) gives A, B, C.
void insert_prefix(prefix_search_list *list, const char *directory, const char *key, int priority,
                   int require_machine_suffix, int os_multilib) {
  char *text = translate_install_path(directory, key);
  size_t length = std::strlen(text);
  if (length > list->longest)
    list->longest = length;
  // The node goes after the last one of its priority or a lower one; the
  // list need not be walked when that is the node inserted last.
  prefix_node *hint = list->last_inserted;
  prefix_node **link = &list->first;
  // The hint serves only if the new node belongs directly after it. With A(0), C(1) and C inserted
  // last, a new priority 0 fails this test and the list is walked from its start.
  if (hint && hint->priority <= priority && (!hint->next || hint->next->priority > priority))
    link = &hint->next;
  else
    while (*link && (*link)->priority <= priority)
      link = &(*link)->next;
  *link = list->last_inserted =
      new prefix_node{text, *link, require_machine_suffix, priority, os_multilib};
}

std::string under_sysroot(const char *suffix, const char *directory) {
  // The sysroot must not be null here, since a std::string cannot be built from null;
  // add_sysroot_prefix tests it first.
  std::string root = target_system_root;
  if (!root.empty() && root.back() == '/')
    root.pop_back();
  if (suffix)
    root += suffix;
  return root + directory;
}

void add_sysroot_prefix(const char *directory, const char *key) {
  if (directory[0] != '/')
    fatal_error(0, "system path %qs is not absolute", directory);
  if (target_system_root) {
    // Under a sysroot the caller's KEY is not used; it matters only for the plain directory below.
    insert_prefix(&startfile_prefixes, under_sysroot(target_sysroot_suffix, directory).c_str(),
                  "WOX", 1, 0, 1);
    return;
  }
  insert_prefix(&startfile_prefixes, directory, key, 1, 0, 1);
}

// Makes at most two passes over the list: one with the multilib parts, then one without them if
// either was set. With multilib "m/" and a plain node "/l/", the first pass ends in "/l/m/" and
// the second in "/l/". The string given to VISIT is reused, so a visitor must copy what it keeps.
bool for_each_prefix_path(prefix_search_list *list, bool use_multilib,
                          const std::function<bool(const char *)> &visit) {
  std::string multilib = use_multilib && multilib_subdir ? std::string(multilib_subdir) + "/" : "";
  std::string os = use_multilib && multilib_os_subdir ? std::string(multilib_os_subdir) + "/" : "";
  std::string multiarch = multiarch_subdir ? std::string(multiarch_subdir) + "/" : "";
  // A part that was already empty in the first pass has had its plain directories tried, so its
  // flag keeps the second pass from repeating them.
  bool skip_multilib = false, skip_os = false;
  std::string candidate;
  for (;;) {
    std::string machine = std::string(target_version_dir) + multilib;
    std::string bare_machine = std::string(target_dir) + multilib;
    for (prefix_node *node = list->first; node; node = node->next) {
      auto try_candidate = [&](const std::string &tail) {
        candidate.assign(node->text);
        candidate += tail;
        return visit(candidate.c_str());
      };
      if (!skip_multilib && try_candidate(machine))
        return true;
      if (!skip_multilib && node->require_machine_suffix == 2 && try_candidate(bare_machine))
        return true;
      // A node that requires a machine suffix never offers its own directory, nor the multiarch
      // one.
      if (node->require_machine_suffix)
        continue;
      if (!skip_multilib && !multiarch.empty() && try_candidate(multiarch))
        return true;
      bool os_kind = node->os_multilib;
      if (!(os_kind ? skip_os : skip_multilib) && try_candidate(os_kind ? os : multilib))
        return true;
    }
    if (multilib.empty() && os.empty())
      return false;
    if (!multilib.empty())
      multilib.clear();
    else
      skip_multilib = true;
    if (!os.empty())
      os.clear();
    else
      skip_os = true;
  }
}

char *search_prefix_list(prefix_search_list *list, bool use_multilib, const char *name) {
  char *found = nullptr;
  std::string path;
  for_each_prefix_path(list, use_multilib, [&](const char *directory) {
    path.assign(directory);
    path += name;
    // Node texts end in '/', so the name is appended as it is. The first readable path wins, and
    // the caller frees the copy.
    if (access(path.c_str(), R_OK) != 0)
      return false;
    found = strdup_or_die(path.c_str());
    return true;
  });
  return found;
}

char *find_file_in_prefixes(prefix_search_list *list, const char *name, bool use_multilib) {
  if (name[0] == '/')
    return access(name, R_OK) == 0 ? strdup_or_die(name) : nullptr;
  return search_prefix_list(list, use_multilib, name);
}

namespace {

bool is_executable_file(const char *path) {
  struct stat info;
  // Search permission makes a directory pass X_OK too, hence the separate test for directories.
  return stat(path, &info) == 0 && !S_ISDIR(info.st_mode) && access(path, X_OK) == 0;
}

} // namespace

char *locate_program(const char *name) {
  // The configured assembler and linker win over the prefixes; if they cannot be executed, the
  // name is searched for like any other.
  if (!std::strcmp(name, "as") && access(WOX_DEFAULT_ASSEMBLER, X_OK) == 0)
    return strdup_or_die(WOX_DEFAULT_ASSEMBLER);
  if (!std::strcmp(name, "ld") && access(WOX_DEFAULT_LINKER, X_OK) == 0)
    return strdup_or_die(WOX_DEFAULT_LINKER);
  if (name[0] == '/')
    return access(name, X_OK) == 0 ? strdup_or_die(name) : nullptr;
  std::string path;
  // Leaves the tried path in the shared string, so after a success it holds the hit. The
  // short-circuit conditions below rely on this: a further call would overwrite it.
  auto accept = [&](const char *directory, const char *middle) {
    path.assign(directory);
    path += middle;
    path += name;
    return is_executable_file(path.c_str());
  };
  std::string multiarch = multiarch_subdir ? std::string(multiarch_subdir) + "/" : "";
  for (prefix_node *node = exec_prefixes.first; node; node = node->next) {
    if (accept(node->text, target_version_dir) ||
        (node->require_machine_suffix == 2 && accept(node->text, target_dir)))
      return strdup_or_die(path.c_str());
    if (node->require_machine_suffix)
      continue;
    if ((!multiarch.empty() && accept(node->text, multiarch.c_str())) ||
        accept(node->text, target_tool_prefix) || accept(node->text, ""))
      return strdup_or_die(path.c_str());
  }
  return nullptr;
}

void clear_prefix_lists() {
  for (prefix_search_list *list : {&exec_prefixes, &startfile_prefixes, &include_prefixes}) {
    for (prefix_node *node = list->first; node;) {
      prefix_node *next = node->next;
      std::free(node->text);
      delete node;
      node = next;
    }
    // A stale last_inserted would have insert_prefix read a deleted node as its hint.
    list->first = list->last_inserted = nullptr;
    list->longest = 0;
  }
}

bool is_directory_path(const char *path) {
  std::string probe = path;
  if (probe.empty() || probe.back() != '/')
    probe += '/';
  // Looking up "." inside the path succeeds only for a directory: "lib" and "lib/" both become
  // "lib/.".
  probe += '.';
  struct stat info;
  return stat(probe.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

char *build_path_env_value(prefix_search_list *list, const char *name, bool directories_only,
                           bool use_multilib) {
  std::string value = std::string(name) + "=";
  bool first = true;
  // The visitor returns false throughout, so the walk covers all candidates. A directory reached
  // twice is listed twice.
  for_each_prefix_path(list, use_multilib, [&](const char *directory) {
    if (directories_only && !is_directory_path(directory))
      return false;
    // Tracks the first directory written, not the first visited, so skipped ones leave no stray
    // ':'.
    if (!first)
      value += ':';
    value += directory;
    first = false;
    return false;
  });
  return strdup_or_die(value.c_str());
}
