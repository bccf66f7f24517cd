// The backtrace printed under an internal-error report: at most 20 frames
// of the running program, from the caller of the reporting code down to the
// program's main loop.
#include "backtrace/backtrace.h"
#include "diagnostic-core.h"
#include "portability/demangle.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// Frames at and below these are the program's own set-up, not the fault.
const char *const backtrace_stop_names[] = {"main", "toplev::main", "execute_one_pass",
                                            "compile_file"};

constexpr int max_backtrace_frames = 20;
// Parameter lists and full standard names, as in every message of ours.
constexpr int backtrace_demangle_options =
    demangle_with_parameters | demangle_ansi_style | demangle_verbose | demangle_itanium_style;
static_assert(backtrace_demangle_options == 0x400b);

bool stop_name_p(const char *name) {
  for (const char *stop : backtrace_stop_names) {
    const size_t length = std::strlen(stop);
    if (std::strncmp(name, stop, length) == 0 && (name[length] == '\0' || name[length] == '('))
      return true;
  }
  return false;
}

// The engine's context code: "context.cc" and the files split out of it
// ("context-report.cc" and the like). The entry points, in a file of
// their own, are where the caller's frames begin and stay printed.
bool reporting_code_p(const char *path) {
  const char *slash = std::strrchr(path, '/');
  const std::string_view name = slash ? slash + 1 : path;
  return name == "context.cc" || (name.starts_with("context-") && name.ends_with(".cc"));
}

} // namespace

int backtrace_frame_callback(void *data, uintptr_t pc, const char *filename, int lineno,
                             const char *function) {
  int *count = static_cast<int *>(data);
  if (!filename && !function)
    return 0;
  // The reporting code itself is of no interest.
  if (*count == 0 && filename && reporting_code_p(filename))
    return 0;
  if (*count >= max_backtrace_frames)
    return 1;
  ++*count;
  char *demangled =
      function ? demangle_itanium_symbol(function, backtrace_demangle_options) : nullptr;
  const char *name = demangled ? demangled : function;
  bool stop = name && stop_name_p(name);
  if (!stop)
    std::fprintf(stderr, "0x%lx %s\n\t%s:%d\n", (unsigned long)pc, name ? name : "???",
                 filename ? filename : "???", lineno);
  std::free(demangled);
  return stop ? 1 : 0;
}

void backtrace_error_callback(void *, const char *message, int errnum) {
  if (errnum < 0)
    return;
  std::fprintf(stderr, "%s%s%s\n", message, errnum == 0 ? "" : ": ",
               errnum == 0 ? "" : std::strerror(errnum));
}

int print_internal_error_backtrace() {
  int count = 0;
  // A state holds the program's debug information for good (it cannot be
  // freed): one for the process, however many reports a program that goes
  // on after one (through the exit hook) makes.
  static backtrace_state *const state =
      create_backtrace_state(nullptr, 0, backtrace_error_callback, nullptr);
  if (state)
    capture_backtrace(state, 2, backtrace_frame_callback, backtrace_error_callback, &count);
  return count;
}
