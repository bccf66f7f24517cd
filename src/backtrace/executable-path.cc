/*
 * Finds the running executable by trying a list of candidate paths in order, then has its debug
 * information read once per state. Each candidate gives a path, from the state, from a constant,
 * or from a system query into allocated memory, and the first that opens goes to
 * init_executable_reader. The outcome is kept in the state as either a lines resolver or a failure
 * mark, and later calls answer from these without opening a file.
 */
#include "backtrace/executable-path.h"

#include "backtrace/elf-reader.h"
#include "backtrace/files.h"
#include "backtrace/memory.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <unistd.h>
#if defined(__FreeBSD__)
#include <sys/sysctl.h>
#endif

namespace framewalk {
namespace {

constexpr executable_candidate candidates[] = {
    {candidate_kind::executable_name, nullptr},
    {candidate_kind::fixed_path, "/proc/self/exe"},
    {candidate_kind::fixed_path, "/proc/curproc/file"},
    {candidate_kind::process_object_path, nullptr},
    {candidate_kind::sysctl_pathname, nullptr},
    {candidate_kind::sysctl_pathname_self, nullptr},
};

#if defined(__FreeBSD__)
// Asks the kernel for the size first, then for the path itself.
char *system_executable_path(backtrace_state *state, candidate_kind kind, error_callback on_error,
                             void *data, size_t *size) {
  int pathname[] = {1, 7, -1, 12};
  int pathname_self[] = {1, 14, 12, -1};
  int *name = kind == candidate_kind::sysctl_pathname ? pathname : pathname_self;
  size_t length = 0;
  // Returns null without a report, so the search just moves on to the next candidate.
  if (sysctl(name, 4, nullptr, &length, nullptr, 0) < 0 || length == 0)
    return nullptr;
  char *path = static_cast<char *>(block_alloc(state, length, on_error, data));
  if (!path)
    return nullptr;
  *size = length;
  // The call overwrites length with the bytes it wrote; *size was set before it and keeps the
  // allocated size that block_free needs.
  if (sysctl(name, 4, path, &length, nullptr, 0) < 0) {
    block_free(state, path, *size, on_error, data);
    return nullptr;
  }
  return path;
}
#else
// Without the kernel query, the process's own link to its executable gives
// the same answer.
char *system_executable_path(backtrace_state *state, candidate_kind, error_callback on_error,
                             void *data, size_t *size) {
  constexpr size_t length = PATH_MAX + 1;
  char *path = static_cast<char *>(block_alloc(state, length, on_error, data));
  if (!path)
    return nullptr;
  *size = length;
  const ssize_t got = readlink("/proc/self/exe", path, length);
  // readlink adds no terminator and cuts long targets silently, so a full buffer counts as
  // failure. With a PATH_MAX of 4096 the buffer has 4097 bytes: a result of 4096 leaves the last
  // byte for the terminator, 4097 is refused.
  if (got < 0 || size_t(got) >= length) {
    block_free(state, path, length, on_error, data);
    return nullptr;
  }
  path[got] = '\0';
  return path;
}
#endif

} // namespace

std::span<const executable_candidate> default_executable_candidates() {
  return candidates;
}

char *query_executable_path(backtrace_state *state, candidate_kind kind, error_callback on_error,
                            void *data, size_t *size) {
  return system_executable_path(state, kind, on_error, data, size);
}

int init_lines_resolver(backtrace_state *state, error_callback on_error, void *data,
                        std::span<const executable_candidate> candidates) {
  if (load_shared(state, &state->init_failed)) {
    if (on_error)
      on_error(data, "failed to read executable information", -1);
    return 0;
  }
  if (load_shared(state, &state->lines_resolver))
    return 1;

  int descriptor = -1;
  const char *opened = nullptr;
  bool failed = false;
  // Declared outside the loop because opened may still point into it when the executable is read.
  char process_path[64];
  for (const executable_candidate &candidate : candidates) {
    const char *path = nullptr;
    char *queried = nullptr;
    size_t queried_size = 0;
    switch (candidate.kind) {
    case candidate_kind::executable_name:
      path = state->executable_name;
      break;
    case candidate_kind::fixed_path:
      path = candidate.path;
      break;
    case candidate_kind::process_object_path:
      std::snprintf(process_path, sizeof process_path, "/proc/%ld/object/a.out", long(getpid()));
      path = process_path;
      break;
    case candidate_kind::sysctl_pathname:
    case candidate_kind::sysctl_pathname_self:
      path = queried = query_executable_path(state, candidate.kind, on_error, data, &queried_size);
      break;
    }
    if (!path)
      continue;
    bool does_not_exist = false;
    descriptor = open_input_file(path, on_error, data, &does_not_exist);
    // The path stays in use as the executable's name for debug-link lookups.
    if (descriptor >= 0) {
      opened = path;
      break;
    }
    if (queried)
      block_free(state, queried, queried_size, on_error, data);
    // A missing or inaccessible file lets the search go on. Any other error ends it, and
    // open_input_file has already reported that one, so failed keeps the code below from reporting
    // again.
    if (!does_not_exist) {
      failed = true;
      break;
    }
  }

  lines_resolver_fn resolver = nullptr;
  // Reached with no descriptor when every candidate was skipped or missing, or the list was empty.
  if (!failed && descriptor < 0 && on_error) {
    if (state->executable_name)
      on_error(data, state->executable_name, ENOENT);
    else
      on_error(data, "libframewalk could not find executable to open", 0);
  }
  if (descriptor >= 0 &&
      !init_executable_reader(state, opened, descriptor, on_error, data, &resolver))
    resolver = nullptr;
  if (!resolver) {
    store_shared(state, &state->init_failed, 1);
    return 0;
  }
  // Stored only after the reading succeeded, since a non-null value makes later calls return 1 at
  // once.
  store_shared(state, &state->lines_resolver, resolver);
  return 1;
}

} // namespace framewalk
