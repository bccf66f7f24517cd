// Finding the file of the running executable, and the first-use reading
// that installs a state's resolvers.
#pragma once

#include "backtrace/state.h"

#include <span>

namespace framewalk {

enum class candidate_kind {
  executable_name,      // the name given at creation, when there is one
  fixed_path,           // PATH
  process_object_path,  // "/proc/%ld/object/a.out" with the process id
  sysctl_pathname,      // the kernel's path of this process's executable
  sysctl_pathname_self, // the same, asked for the current process
};

struct executable_candidate {
  candidate_kind kind;
  const char *path;
};

// Where the running executable is looked for, in order.
std::span<const executable_candidate> default_executable_candidates();

// The running executable's path in memory from block_alloc (SIZE bytes,
// for block_free), or null when the system cannot tell it.
char *query_executable_path(backtrace_state *state, candidate_kind kind, error_callback on_error,
                            void *data, size_t *size);

// Reads the executable on first use: opens the first of CANDIDATES that
// exists and installs the state's resolvers. Returns 1, or 0 (after the
// error callback) when it cannot; the failure is then remembered.
int init_lines_resolver(backtrace_state *state, error_callback on_error, void *data,
                        std::span<const executable_candidate> candidates);

} // namespace framewalk
