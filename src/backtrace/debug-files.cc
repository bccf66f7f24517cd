/*
 * Builds candidate names for separate debug files and opens the first one that can be opened. Both
 * searches pass each name to try_debug_file, which takes it over: the name goes out with the
 * descriptor, or is freed. Names are block_alloc memory, so their sizes travel with them for
 * block_free. The debug link search first resolves the symbolic links of its path, because its
 * candidates start from the directory of the real file.
 */
#include "backtrace/debug-files.h"

#include "backtrace/files.h"
#include "backtrace/memory.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace framewalk {
namespace {

// Symbolic links followed at most, as the kernel does, so that a loop of
// links cannot hang a failing process.
constexpr int max_link_hops = 40;

// Opens PATH when it exists; keeps it on success.
int try_debug_file(backtrace_state *state, char *path, size_t size, error_callback on_error,
                   void *data, char **found, size_t *found_size) {
  // Null means join_strings ran out of memory; find_debuglink_file passes its result on unchecked.
  if (!path)
    return -1;
  bool does_not_exist = false;
  const int descriptor = open_input_file(path, on_error, data, &does_not_exist);
  if (descriptor < 0) {
    block_free(state, path, size, on_error, data);
    return -1;
  }
  *found = path;
  *found_size = size;
  return descriptor;
}

// The target of the symbolic link PATH, from block_alloc, or null.
char *read_link(backtrace_state *state, const char *path, error_callback on_error, void *data,
                size_t *size) {
  // readlink cuts a long target short without saying so, hence the retry with twice the room.
  for (size_t length = 128;; length *= 2) {
    char *target = static_cast<char *>(block_alloc(state, length, on_error, data));
    if (!target)
      return nullptr;
    const ssize_t got = readlink(path, target, length);
    // readlink writes no terminator, so room for one must remain. With 128 bytes, a target of up
    // to 126 is taken; a longer one goes round again with 256.
    if (got >= 0 && size_t(got) < length - 1) {
      target[got] = '\0';
      *size = length;
      return target;
    }
    block_free(state, target, length, on_error, data);
    if (got < 0)
      return nullptr;
  }
}

// Counts the slash, so a name can follow directly: "/usr/bin/ls" gives 9 and a bare "ls" gives 0.
size_t directory_length(const char *path) {
  const char *slash = std::strrchr(path, '/');
  return slash ? size_t(slash - path + 1) : 0;
}

// PATH with its symbolic links resolved, as a block_alloc copy (null when
// memory runs out).
char *resolve_links(backtrace_state *state, const char *path, error_callback on_error, void *data,
                    size_t *size) {
  const char *parts[] = {path};
  char *current = join_strings(state, parts, 1, on_error, data, size);
  struct stat status;
  // A failure in here, or running out of hops, ends with the last name reached, not with null.
  for (int hop = 0; current && hop < max_link_hops; ++hop) {
    if (lstat(current, &status) < 0 || !S_ISLNK(status.st_mode))
      break;
    size_t target_size = 0;
    char *target = read_link(state, current, on_error, data, &target_size);
    if (!target)
      break;
    char *next;
    size_t next_size = 0;
    if (target[0] == '/') {
      next = target;
      next_size = target_size;
    } else {
      // A relative target starts from the link's own directory.
      const size_t dir = directory_length(current);
      // Cuts CURRENT after its directory for the join: "/usr/lib/a.so" with target "../b.so" gives
      // "/usr/lib/../b.so". The byte is put back because CURRENT is still the result if the join
      // fails.
      const char saved = current[dir];
      current[dir] = '\0';
      const char *joined[] = {current, target};
      next = join_strings(state, joined, 2, on_error, data, &next_size);
      current[dir] = saved;
      block_free(state, target, target_size, on_error, data);
      if (!next)
        break;
    }
    // *SIZE still belongs to the old name here, so the free must come before the update.
    block_free(state, current, *size, on_error, data);
    current = next;
    *size = next_size;
  }
  return current;
}

char hex_digit(unsigned value) {
  return "0123456789abcdef"[value & 0xf];
}

} // namespace

char *join_strings(backtrace_state *state, const char *const *parts, size_t count,
                   error_callback on_error, void *data, size_t *size) {
  size_t total = 1;
  for (size_t i = 0; i < count; ++i)
    total += std::strlen(parts[i]);
  char *joined = static_cast<char *>(block_alloc(state, total, on_error, data));
  if (!joined)
    return nullptr;
  char *end = joined;
  for (size_t i = 0; i < count; ++i) {
    const size_t length = std::strlen(parts[i]);
    std::memcpy(end, parts[i], length);
    end += length;
  }
  *end = '\0';
  *size = total;
  return joined;
}

int open_build_id_file(backtrace_state *state, const unsigned char *build_id, size_t size,
                       error_callback on_error, void *data, char **path, size_t *path_size) {
  static constexpr char directory[] = "/.build-id/";
  static constexpr char suffix[] = ".debug";
  const size_t root_length = std::strlen(state->debug_root);
  // The lone 1 is the slash after the first ID byte, and sizeof suffix includes the terminator. A
  // 20-byte ID needs 11 + 40 + 1 + 7 = 59 bytes besides the root.
  const size_t total = root_length + sizeof directory - 1 + 2 * size + 1 + sizeof suffix;
  char *name = static_cast<char *>(block_alloc(state, total, on_error, data));
  if (!name)
    return -1;
  char *end = name;
  std::memcpy(end, state->debug_root, root_length);
  end += root_length;
  std::memcpy(end, directory, sizeof directory - 1);
  end += sizeof directory - 1;
  // Bytes ab cd ef become "ab/cdef".
  for (size_t i = 0; i < size; ++i) {
    *end++ = hex_digit(build_id[i] >> 4);
    *end++ = hex_digit(build_id[i]);
    if (i == 0)
      *end++ = '/';
  }
  std::memcpy(end, suffix, sizeof suffix);
  return try_debug_file(state, name, total, on_error, data, path, path_size);
}

int find_debuglink_file(backtrace_state *state, const char *path, const char *name,
                        error_callback on_error, void *data, char **found, size_t *found_size) {
  size_t resolved_size = 0;
  char *resolved = resolve_links(state, path, on_error, data, &resolved_size);
  if (!resolved)
    return -1;
  resolved[directory_length(resolved)] = '\0';
  const char *beside[] = {resolved, name};
  const char *in_debug_dir[] = {resolved, ".debug/", name};
  const char *under_root[] = {state->debug_root, "/", resolved, name};
  // The first file that opens wins. For /usr/bin/app, name app.debug and root /usr/lib/debug, the
  // order is /usr/bin/app.debug, /usr/bin/.debug/app.debug, /usr/lib/debug//usr/bin/app.debug.
  struct {
    const char *const *parts;
    size_t count;
  } tries[] = {{beside, 2}, {in_debug_dir, 3}, {under_root, 4}};
  int descriptor = -1;
  for (const auto &attempt : tries) {
    size_t size = 0;
    char *candidate = join_strings(state, attempt.parts, attempt.count, on_error, data, &size);
    descriptor = try_debug_file(state, candidate, size, on_error, data, found, found_size);
    if (descriptor >= 0)
      break;
  }
  block_free(state, resolved, resolved_size, on_error, data);
  return descriptor;
}

} // namespace framewalk
