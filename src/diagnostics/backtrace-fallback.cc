/*
 * Both functions tell the error callback, when there is one, that backtraces are unavailable, then
 * return null or zero without calling the frame callback.
 */
#include "diagnostics/backtrace-fallback.h"

backtrace_state *create_backtrace_state(const char *, int, backtrace_error_fn error_callback,
                                        void *data) {
  if (error_callback)
    error_callback(data, "backtraces are not available", -1);
  return nullptr;
}

int capture_backtrace(backtrace_state *, int, backtrace_full_fn, backtrace_error_fn error_callback,
                      void *data) {
  if (error_callback)
    error_callback(data, "backtraces are not available", -1);
  return 0;
}
