/*
 * Works out where a configured directory lies now by comparing the program's actual location with
 * its configured one. A bare name is first looked up along PATH, links are resolved if asked, and
 * all three paths are then split into components that keep their slashes, so joining them again is
 * plain concatenation. When no new location can be given the result is null; otherwise the caller
 * owns one heap string, and the temporary strings and arrays are freed either way.
 */
#include "portability/relocate.h"

#include "portability/file-names.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Candidate names along PATH usually fit here; longer ones go to the heap.
constexpr size_t stack_candidate_size = 4031;

// Directories can pass the X_OK test too, so the file kind is checked as well.
bool executable_regular_file_p(const char *name) {
  struct stat info;
  return access(name, X_OK) == 0 && stat(name, &info) == 0 && S_ISREG(info.st_mode);
}

// The first executable regular file named `program` along PATH, as a heap
// string; a plain copy of `program` when there is none (or no PATH). Null
// only when memory runs out.
char *find_along_path(const char *program) {
  const char *path = getenv("PATH");
  if (!path)
    return strdup(program);
  size_t program_length = std::strlen(program);
  // Room for the longest element, "./", a "/", the program and the NUL.
  size_t size = std::strlen(path) + program_length + 4;
  char stack_buffer[stack_candidate_size];
  char *candidate = stack_buffer;
  if (size > stack_candidate_size) {
    candidate = static_cast<char *>(std::malloc(size));
    if (!candidate)
      return nullptr;
  }
  const char *found = program;
  for (const char *element = path;;) {
    const char *end = std::strchr(element, ':');
    size_t length = end ? size_t(end - element) : std::strlen(element);
    // An empty element stands for the current directory, so with PATH "/bin:" a program "x" is
    // tried as "/bin/x" and then "./x".
    if (length == 0) {
      std::memcpy(candidate, "./", 2);
      length = 2;
    } else {
      std::memcpy(candidate, element, length);
      if (candidate[length - 1] != '/')
        candidate[length++] = '/';
    }
    std::memcpy(candidate + length, program, program_length + 1);
    if (executable_regular_file_p(candidate)) {
      found = candidate;
      break;
    }
    if (!end)
      break;
    element = end + 1;
  }
  // Copied before the free, because found may point into candidate.
  char *result = strdup(found);
  if (candidate != stack_buffer)
    std::free(candidate);
  return result;
}

// Owns the component arrays of one relocation.
struct component_list {
  // split may run once per object: a second call would overwrite items without freeing it.
  char **items = nullptr;
  int count = 0;
  ~component_list() { std::free(items); }
  bool split(const char *path) {
    items = split_directory_components(path, &count);
    return items != nullptr;
  }
};

char *relocate(const char *program, const char *bin_directory, const char *directory,
               bool resolve_links) {
  if (!program || !bin_directory || !directory || !*program || !*bin_directory || !*directory)
    return nullptr;

  char *found = nullptr;
  if (!std::strchr(program, '/')) {
    found = find_along_path(program);
    if (!found)
      return nullptr;
    program = found;
  }
  char *full_program = resolve_links ? real_path_copy(program) : strdup(program);
  // program may point into found, so found is freed only after the copy has been made.
  std::free(found);
  if (!full_program)
    return nullptr;

  component_list program_parts, bin_parts, directory_parts;
  bool split = *full_program && program_parts.split(full_program);
  std::free(full_program);
  if (!split || !bin_parts.split(bin_directory) || !directory_parts.split(directory))
    return nullptr;

  // The program's own file name takes no part in the comparison. A program
  // whose path names no directory (one found nowhere) says nothing about
  // where the installation is.
  int program_dirs = program_parts.count - 1;
  if (program_dirs <= 0)
    return nullptr;

  // Components are compared with their slashes, so "bin" and "bin/" differ; a full match means the
  // program has not moved.
  if (program_dirs == bin_parts.count) {
    int i = 0;
    while (i < program_dirs && std::strcmp(program_parts.items[i], bin_parts.items[i]) == 0)
      ++i;
    if (i == program_dirs)
      return nullptr;
  }

  int limit = bin_parts.count < directory_parts.count ? bin_parts.count : directory_parts.count;
  int common = 0;
  while (common < limit && std::strcmp(bin_parts.items[common], directory_parts.items[common]) == 0)
    ++common;
  if (common == 0)
    return nullptr;

  // For program "/opt/x/bin/prog", bin_directory "/usr/bin" and directory "/usr/lib/foo", two
  // leading components are shared. The sum is 1 for the NUL, 3 for one "../", 11 for "/opt/x/bin/"
  // and 7 for "lib/foo": 22 bytes for "/opt/x/bin/../lib/foo".
  size_t length = 1 + 3 * size_t(bin_parts.count - common);
  for (int i = 0; i < program_dirs; ++i)
    length += std::strlen(program_parts.items[i]);
  for (int i = common; i < directory_parts.count; ++i)
    length += std::strlen(directory_parts.items[i]);
  char *result = static_cast<char *>(std::malloc(length));
  if (!result)
    return nullptr;
  char *out = result;
  auto append = [&out](const char *text) {
    size_t n = std::strlen(text);
    std::memcpy(out, text, n);
    out += n;
  };
  for (int i = 0; i < program_dirs; ++i)
    append(program_parts.items[i]);
  for (int i = common; i < bin_parts.count; ++i)
    append("../");
  for (int i = common; i < directory_parts.count; ++i)
    append(directory_parts.items[i]);
  *out = '\0';
  return result;
}

} // namespace

char **split_directory_components(const char *path, int *count) {
  // One block: the pointer array, then every component with its NUL.
  size_t length = std::strlen(path);
  int n = 0;
  // Counts with the same walk as the copying loop below; the two must agree or the block would not
  // fit. For "/a/b" it finds "/", "a/" and "b", so the block holds 4 pointers and 4 + 3 = 7 text
  // bytes.
  for (const char *p = path; *p;) {
    while (*p && *p != '/')
      ++p;
    while (*p == '/')
      ++p;
    ++n;
  }
  size_t array_size = sizeof(char *) * size_t(n + 1);
  char **items = static_cast<char **>(std::malloc(array_size + length + size_t(n)));
  if (!items)
    return nullptr;
  // The text follows the pointers because chars need no alignment.
  char *text = reinterpret_cast<char *>(items) + array_size;
  int i = 0;
  for (const char *p = path; *p;) {
    const char *start = p;
    while (*p && *p != '/')
      ++p;
    while (*p == '/')
      ++p;
    size_t size = size_t(p - start);
    std::memcpy(text, start, size);
    text[size] = '\0';
    items[i++] = text;
    text += size + 1;
  }
  items[n] = nullptr;
  *count = n;
  return items;
}

char *relocate_directory_prefix(const char *program, const char *bin_directory,
                                const char *directory) {
  return relocate(program, bin_directory, directory, true);
}

char *relocate_directory_prefix_without_links(const char *program, const char *bin_directory,
                                              const char *directory) {
  return relocate(program, bin_directory, directory, false);
}
