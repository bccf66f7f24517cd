// The entry points through which the whole system reports errors,
// warnings, notes, fatal errors and internal errors, all of them through
// the one process-wide diagnostics context.
#pragma once

#include "diagnostics/kinds.h"
#include "libpreproc/include/line-map.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

class rich_location;

namespace diagnostics {
class context;
class diagnostic_rule_info;
} // namespace diagnostics

// The process-wide context; it exists from load time on, zero-filled until
// initialize runs.
extern diagnostics::context *const global_context;

// Where the input being processed is; the entry points without a location
// report here.
extern location_t current_input_location;

// The start-up and exit steps of the global context: counters and sink
// list empty, and at exit the sink list's storage released.
void init_global_context();
void destroy_global_context();

// Opens a diagnostic group on the global context for its lifetime.
class group_scope {
public:
  group_scope();
  ~group_scope();
  group_scope(const group_scope &) = delete;
  group_scope &operator=(const group_scope &) = delete;
};

// Nests the diagnostics reported during its lifetime one level deeper.
class nesting_level_scope {
public:
  nesting_level_scope();
  ~nesting_level_scope();
  nesting_level_scope(const nesting_level_scope &) = delete;
  nesting_level_scope &operator=(const nesting_level_scope &) = delete;
};

// Message formats use the printer's directives (%qs, %<...%>, %m, ...).
// The option id -1 means "no option".
void verbatim(const char *gmsgid, ...);
bool emit_diagnostic(diagnostics::kind k, location_t loc, option_id option, const char *gmsgid,
                     ...);
bool emit_diagnostic(diagnostics::kind k, rich_location *richloc, option_id option,
                     const char *gmsgid, ...);
// The caller must already hold a group.
bool emit_diagnostic_valist(diagnostics::kind k, location_t loc, option_id option,
                            const char *gmsgid, va_list *ap);
bool emit_diagnostic_valist_meta(diagnostics::kind k, rich_location *richloc,
                                 const diagnostics::diagnostic_rule_info *metadata,
                                 option_id option, const char *gmsgid, va_list *ap);
[[noreturn]] void fatal_error(location_t loc, const char *gmsgid, ...);
[[noreturn]] void internal_error(const char *gmsgid, ...);
[[noreturn]] void internal_error_no_backtrace(const char *gmsgid, ...);
void inform(location_t loc, const char *gmsgid, ...);
void inform(rich_location *richloc, const char *gmsgid, ...);
void inform_n(location_t loc, uint64_t n, const char *singular_gmsgid, const char *plural_gmsgid,
              ...);
bool warning(option_id option, const char *gmsgid, ...);
bool warning_at(location_t loc, option_id option, const char *gmsgid, ...);
bool warning_at(rich_location *richloc, option_id option, const char *gmsgid, ...);
bool warning_meta(rich_location *richloc, const diagnostics::diagnostic_rule_info &metadata,
                  option_id option, const char *gmsgid, ...);
bool warning_n(location_t loc, option_id option, uint64_t n, const char *singular_gmsgid,
               const char *plural_gmsgid, ...);
bool warning_n(rich_location *richloc, option_id option, uint64_t n, const char *singular_gmsgid,
               const char *plural_gmsgid, ...);
bool pedwarn(location_t loc, option_id option, const char *gmsgid, ...);
bool pedwarn(rich_location *richloc, option_id option, const char *gmsgid, ...);
bool permerror(location_t loc, const char *gmsgid, ...);
bool permerror(rich_location *richloc, const char *gmsgid, ...);
bool permerror_opt(location_t loc, option_id option, const char *gmsgid, ...);
bool permerror_opt(rich_location *richloc, option_id option, const char *gmsgid, ...);
void error(const char *gmsgid, ...);
void error_n(location_t loc, uint64_t n, const char *singular_gmsgid, const char *plural_gmsgid,
             ...);
void error_at(location_t loc, const char *gmsgid, ...);
void error_at(rich_location *richloc, const char *gmsgid, ...);
void error_meta(rich_location *richloc, const diagnostics::diagnostic_rule_info &metadata,
                const char *gmsgid, ...);
void sorry(const char *gmsgid, ...);
void sorry_at(location_t loc, const char *gmsgid, ...);

// Whether an error or a sorry has been counted.
bool any_error_reported_p();

// A plain notice, bypassing kinds, counters and sinks; suppressed on
// standard error while a sink writes machine-readable output there.
void print_notice(FILE *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));

// The source path of an assertion, cut below the deepest directory it
// shares with the diagnostics engine's own sources.
const char *trim_source_path(const char *path);
const char *trim_source_path(const char *path, const char *reference_path);

// Internal-error backtraces: prints at most 20 frame lines on standard
// error and returns how many frames it counted.
int print_internal_error_backtrace();
int backtrace_frame_callback(void *data, uintptr_t pc, const char *filename, int lineno,
                             const char *function);
void backtrace_error_callback(void *data, const char *message, int errnum);
