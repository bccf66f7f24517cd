#include "portability/file-names.h"

#include "portability/char-classes.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

const char *path_basename(const char *path) {
  const char *slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

const char *path_basename_any_separator(const char *path) {
  if (is_alpha_char(path[0]) && path[1] == ':')
    path += 2;
  const char *base = path;
  for (const char *p = path; *p; ++p)
    if (*p == '/' || *p == '\\')
      base = p + 1;
  return base;
}

char *real_path_copy(const char *name) {
  // Letting realpath allocate avoids any fixed limit on the length of the
  // resolved name; its block is already the caller's copy.
  if (char *resolved = realpath(name, nullptr))
    return resolved;
  return strdup(name);
}

bool same_real_path_p(const char *a, const char *b) {
  char *real_a = real_path_copy(a);
  char *real_b = real_path_copy(b);
  // Without memory for a canonical form the names can still be compared as
  // given.
  bool same = compare_file_names(real_a ? real_a : a, real_b ? real_b : b) == 0;
  std::free(real_a);
  std::free(real_b);
  return same;
}

namespace {

// The name a link at NAME points at, as a name relative to NAME's folder,
// or an empty text when NAME is no link.
std::string link_target(const std::string &name) {
  char target[PATH_MAX];
  ssize_t length = readlink(name.c_str(), target, sizeof target);
  if (length <= 0 || size_t(length) == sizeof target)
    return std::string();
  if (target[0] == '/')
    return std::string(target, size_t(length));
  size_t slash = name.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
  return folder.append(target, size_t(length));
}

} // namespace

char *written_path_copy(const char *name) {
  std::string path = name;
  // As many links as the system itself follows before it gives up.
  for (int links = 0; links < 40; links++) {
    if (char *resolved = realpath(path.c_str(), nullptr))
      return resolved;
    std::string target = link_target(path);
    if (target.empty())
      break;
    path = target;
  }
  size_t slash = path.rfind('/');
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (last.empty() || last == "." || last == "..")
    return strdup(path.c_str());
  char *real_folder = realpath(folder.c_str(), nullptr);
  if (!real_folder)
    return strdup(path.c_str());
  std::string written = real_folder;
  std::free(real_folder);
  if (written.back() != '/')
    written += '/';
  written += last;
  return strdup(written.c_str());
}

int compare_file_names(const char *a, const char *b) {
  return std::strcmp(a, b);
}

int compare_file_names_bounded(const char *a, const char *b, size_t length) {
  return std::strncmp(a, b, length);
}

bool file_names_equal_p(const char *a, const char *b) {
  return compare_file_names(a, b) == 0;
}

uint32_t hash_file_name(const char *name) {
  uint32_t hash = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; ++p) {
    unsigned char c = *p == '\\' ? '/' : *p;
    hash = hash * 67 + char_to_lower(c) - 113;
  }
  return hash;
}
