// Stand-in for the backtrace library until it lands: no state can be made,
// so internal-error reports carry no frame lines.
#pragma once

#include <cstdint>

struct backtrace_state;

using backtrace_error_fn = void (*)(void *data, const char *message, int errnum);
using backtrace_full_fn = int (*)(void *data, uintptr_t pc, const char *filename, int lineno,
                                  const char *function);

// Null, after telling ERROR_CALLBACK (with a negative error number, which
// means "no debug information") that backtraces are not available.
backtrace_state *create_backtrace_state(const char *filename, int threaded,
                                        backtrace_error_fn error_callback, void *data);
int capture_backtrace(backtrace_state *state, int skip, backtrace_full_fn frame_callback,
                      backtrace_error_fn error_callback, void *data);
