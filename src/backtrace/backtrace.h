// Program counters of the running stack turned into functions, files and
// lines, read from the ELF symbol tables and debug information of the
// running program and its shared objects. Meant for internal-error reports:
// it never prints, never uses the heap and reports every problem through
// the caller's error callback.
#pragma once

#include <cstdint>

struct backtrace_state;

// One resolved frame; FILENAME and FUNCTION are null and LINENO 0 when the
// debug information does not give them. A non-zero result ends the walk.
using frame_callback = int (*)(void *data, uintptr_t pc, const char *filename, int lineno,
                               const char *function);

// ERRNUM > 0 is an errno value, 0 means none, and -1 that the information
// is simply absent (no symbols, no debug information, or an earlier failure
// to read the executable). MESSAGE is a constant text or a file name.
using error_callback = void (*)(void *data, const char *message, int errnum);

// SYMNAME is null when no symbol covers PC.
using symbol_callback = void (*)(void *data, uintptr_t pc, const char *symname, uintptr_t symval,
                                 uintptr_t symsize);

// A state for the executable EXECUTABLE_NAME (null: the running program).
// No file is read until the first lookup. Null only when memory cannot be
// mapped. The state lives until the process ends.
backtrace_state *create_backtrace_state(const char *executable_name, int multi_threaded,
                                        error_callback on_error, void *data);

// Walks the calling thread's stack and resolves every frame after the first
// SKIP + 1 (the capture's own frame is never reported). Returns 0 when the
// stack ended, else the first non-zero result of ON_FRAME.
int capture_backtrace(backtrace_state *state, int skip, frame_callback on_frame,
                      error_callback on_error, void *data);

// Resolves one pc to its file, line and function (once per inlined
// function when debug information has them). Returns the frame callback's
// result, or 0 when the executable cannot be read.
int resolve_pc_to_lines(backtrace_state *state, uintptr_t pc, frame_callback on_frame,
                        error_callback on_error, void *data);

// Resolves one pc to the symbol covering it. Returns 1, or 0 when the
// executable cannot be read.
int resolve_pc_to_symbol(backtrace_state *state, uintptr_t pc, symbol_callback on_symbol,
                         error_callback on_error, void *data);
