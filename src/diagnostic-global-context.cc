// The process-wide diagnostics context, the reporting entry points that go
// through it, plain notices, and the reporter of failed assertions.
#include "diagnostic-core.h"

#include "diagnostics/context.h"
#include "diagnostics/diagnostic.h"
#include "diagnostics/logging.h"
#include "diagnostics/sink.h"
#include "input.h"
#include "libpreproc/include/rich-location.h"
#include "wox-assert.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

using diagnostics::diagnostic_rule_info;
using diagnostics::diagnostics_logger;
using diagnostics::kind;
using diagnostics::log_call;

namespace {

// Zero-filled at load time, before any constructor of any file runs, so
// that every use is safe whatever the order of static initialisation.
constinit diagnostics::context global_diagnostic_context;

} // namespace

// Holds a constant address, so code that runs during static initialisation can already reach the
// context through it, before init_global_context has run.
diagnostics::context *const global_context = &global_diagnostic_context;

// Zero until something sets it; run_entry reads it at the moment of the report, for calls that
// bring no location of their own.
location_t current_input_location;

namespace {

// Contract failures of every library below the engine come here once the
// global context exists. Before it is initialised they are printed with
// the internal-error prefix and a backtrace, and the process aborts.
[[noreturn]] void print_early_internal_error(const char *text) {
  // Goes through print_notice rather than the reporting entry points, since the context has no
  // printer yet to format a diagnostic with.
  print_notice(stderr, "%s", diagnostics::kind_prefix_text(kind::ice));
  print_notice(stderr, "%s", text);
  print_notice(stderr, "\n");
  print_internal_error_backtrace();
  std::abort();
}

// The reference printer tells the two phases apart: null means the context is not initialised yet.
// Once it is set, internal_error takes over and does not come back, so the lines below it serve
// only the early case.
void engine_assertion_failure(const char *file, int line, const char *function) {
  const char *trimmed = trim_source_path(file);
  if (global_context->get_reference_printer())
    internal_error("in %s, at %s:%d", function, trimmed, line);
  char text[512];
  // A longer message is cut to 511 characters and still ends in a null, so the early printer can
  // take it as it is.
  std::snprintf(text, sizeof text, "in %s, at %s:%d", function, trimmed, line);
  print_early_internal_error(text);
}

// Reports two messages for one failure: an ordinary error first, then the internal error that ends
// the run. The order matters, because internal_error does not return and nothing after it would be
// printed. The early path keeps the same order with plain notices.
void engine_contract_failure(const char *error_text, const char *internal_error_text) {
  if (global_context->get_reference_printer()) {
    error("%s", error_text);
    internal_error("%s", internal_error_text);
  }
  print_notice(stderr, "%s%s\n", diagnostics::kind_prefix_text(kind::error), error_text);
  print_early_internal_error(internal_error_text);
}

// Has static storage, so the pointer given to set_contract_failure_hooks stays valid for the whole
// run.
constexpr contract_failure_hooks engine_contract_failure_hooks = {engine_assertion_failure,
                                                                  engine_contract_failure};

} // namespace

// Leaves the context usable but not fully initialised: it sets no reference printer here, so a
// contract failure right after this step still takes the early path above. The hooks go in first.
void init_global_context() {
  set_contract_failure_hooks(&engine_contract_failure_hooks);
  // The location listing of the library below reports its notes here.
  dump_location_note_reporter = static_cast<void (*)(location_t, const char *, ...)>(inform);
  global_context->m_diagnostic_counters.reset();
  global_context->m_opt_permissive = 0;
  global_context->m_sinks.truncate(0);
  std::atexit(destroy_global_context);
}

void destroy_global_context() {
  // Sinks are deleted only by finish, which a normal exit skips; while the
  // list still holds them it is kept, so that they stay reachable rather
  // than leaked behind a freed list.
  if (global_context->m_sinks.is_empty())
    global_context->m_sinks.free_storage();
}

namespace {

// The only dynamic initialisation of the engine. It touches nothing but the
// zero-filled context above, which is already in its initial state, so it
// may run before or after the static initialisers of other files.
[[maybe_unused]] const bool global_context_initialised = (init_global_context(), true);

// One call of a reporting entry point: what it logs and what it reports.
struct entry_call {
  // The entry points fill this struct with designated initialisers, which C++ requires in
  // declaration order; moving a field means reordering those calls too. The pointers refer to the
  // entry point's own parameters, so an entry_call must not outlive the call it describes.
  const char *name;
  kind k;
  // The location forms give LOC; the rich-location forms RICHLOC; the
  // others neither, and report at current_input_location.
  const location_t *loc = nullptr;
  // Kept apart from richloc so that a null rich location is still logged and passed on as null,
  // instead of being mistaken for a call without a location.
  bool rich_form = false;
  rich_location *richloc = nullptr;
  // Stays null except in the entry points that take a rule description.
  const diagnostic_rule_info *metadata = nullptr;
  // Null for the entry points that take no option.
  const option_id *option = nullptr;
  // The plural forms give the count and a second format.
  const uint64_t *n = nullptr;
  // With a count, this is the singular format; otherwise it is the only one.
  const char *gmsgid = nullptr;
  const char *plural_gmsgid = nullptr;
  // Set by the entry points that return bool; those that return nothing leave it false.
  bool logs_result = false;
  // The valist forms report inside their caller's group.
  bool opens_group = true;
};

// Writes the arguments in the order location, option, count, formats. An argument the entry point
// does not take is left out, which is why the fields are pointers: an option of -1 passed by the
// caller is logged, while a missing option is not.
void log_entry_call(diagnostics_logger &logger, const entry_call &call) {
  log_call line(logger, call.name);
  if (call.loc)
    line.location("location", *call.loc);
  else if (call.rich_form)
    line.pointer("richloc", call.richloc);
  if (call.option)
    line.option(*call.option);
  if (call.n)
    line.count("n", int64_t(*call.n))
        .message("singular_zmsgid", call.gmsgid)
        .message("plural_zmsgid", call.plural_gmsgid);
  else
    line.message("zmsgid", call.gmsgid);
}

// Logs the call, holds a group (unless the caller holds one) and a rich
// location for the length of the report, and logs the result.
bool run_entry(const entry_call &call, va_list *ap) {
  // Null when logging is off; the report itself goes on the same way.
  diagnostics_logger *logger = global_context->get_logger();
  if (logger)
    log_entry_call(*logger, call);
  // Raised only after the call line is written, so that line stands at the outer depth and
  // whatever is logged during the report, the result included, is nested under it.
  diagnostics::auto_inc_log_depth depth(logger);
  // Locals are destroyed in reverse order, so the group closes after the report is made and the
  // result logged, and before the log depth drops back.
  std::optional<group_scope> group;
  if (call.opens_group)
    group.emplace();
  // Declared at function level because richloc may point into it until the report is done; it
  // stays empty for the rich-location forms.
  std::optional<rich_location> own_richloc;
  rich_location *richloc = call.richloc;
  if (!call.rich_form)
    richloc = &own_richloc.emplace(line_table, call.loc ? *call.loc : current_input_location);
  // Entry points without an option report with -1, the "no option" value.
  const option_id option = call.option ? *call.option : -1;
  // A count selects the plural path, which receives both formats and the one argument list;
  // without a count only gmsgid is used.
  const bool emitted =
      call.n ? global_context->diagnostic_n_impl(richloc, call.metadata, option, *call.n,
                                                 call.gmsgid, call.plural_gmsgid, ap, call.k)
             : global_context->diagnostic_impl(richloc, call.metadata, option, call.gmsgid, ap,
                                               call.k);
  if (logger && call.logs_result)
    logger->log_bool_result(call.name, emitted);
  return emitted;
}

// The body of an entry point that takes its arguments as "...".
#define WOX_RUN_ENTRY(LAST_NAMED, ...)                                                             \
  va_list ap;                                                                                      \
  va_start(ap, LAST_NAMED);                                                                        \
  const bool emitted = run_entry({__VA_ARGS__}, &ap);                                              \
  va_end(ap)

} // namespace

// Groups opened here are closed by the destructor, so begin and end stay paired on an early return
// as well.
group_scope::group_scope() {
  global_context->begin_group();
}

group_scope::~group_scope() {
  global_context->end_group();
}

nesting_level_scope::nesting_level_scope() {
  global_context->push_nesting_level();
}

nesting_level_scope::~nesting_level_scope() {
  global_context->pop_nesting_level();
}

// Does not use run_entry: the text has no kind, location or option, and no group is opened for it.
void verbatim(const char *gmsgid, ...) {
  diagnostics_logger *logger = global_context->get_logger();
  if (logger)
    log_call(*logger, "verbatim").message("zmsgid", gmsgid);
  diagnostics::auto_inc_log_depth depth(logger);
  va_list ap;
  va_start(ap, gmsgid);
  // Bundles the format, the argument list and the current errno; the message only points at ap, so
  // va_end has to wait until report_verbatim is done.
  format_call_info message = {gmsgid, &ap, errno, nullptr, nullptr};
  global_context->report_verbatim(message);
  va_end(ap);
}

bool emit_diagnostic(kind k, location_t loc, option_id option, const char *gmsgid, ...) {
  // The macro declares ap and emitted in this function's scope, so it can be used once per body,
  // and its first argument must be the last named parameter, as va_start demands.
  WOX_RUN_ENTRY(gmsgid, .name = "emit_diagnostic", .k = k, .loc = &loc, .option = &option,
                .gmsgid = gmsgid, .logs_result = true);
  return emitted;
}

// Unlike the rich-location forms of inform, warning_at and the like, this one does not assert that
// richloc is non-null; a null pointer is handed on to the context.
bool emit_diagnostic(kind k, rich_location *richloc, option_id option, const char *gmsgid, ...) {
  WOX_RUN_ENTRY(gmsgid, .name = "emit_diagnostic", .k = k, .rich_form = true, .richloc = richloc,
                .option = &option, .gmsgid = gmsgid, .logs_result = true);
  return emitted;
}

bool emit_diagnostic_valist(kind k, location_t loc, option_id option, const char *gmsgid,
                            va_list *ap) {
  // The argument list belongs to the caller, who starts and ends it; opens_group is false because
  // the caller's group already covers the report.
  return run_entry({.name = "emit_diagnostic_valist",
                    .k = k,
                    .loc = &loc,
                    .option = &option,
                    .gmsgid = gmsgid,
                    .logs_result = true,
                    .opens_group = false},
                   ap);
}

bool emit_diagnostic_valist_meta(kind k, rich_location *richloc,
                                 const diagnostic_rule_info *metadata, option_id option,
                                 const char *gmsgid, va_list *ap) {
  // The metadata is a pointer here, so a caller without a rule can pass null, which is what the
  // entry points without metadata hand on as well.
  return run_entry({.name = "emit_diagnostic_valist_meta",
                    .k = k,
                    .rich_form = true,
                    .richloc = richloc,
                    .metadata = metadata,
                    .option = &option,
                    .gmsgid = gmsgid,
                    .logs_result = true,
                    .opens_group = false},
                   ap);
}

// The report of a fatal kind is expected to end the program, so control must not come back from
// run_entry; wox_unreachable marks that and upholds the noreturn promise.
void fatal_error(location_t loc, const char *gmsgid, ...) {
  WOX_RUN_ENTRY(gmsgid, .name = "fatal_error", .k = kind::fatal, .loc = &loc, .gmsgid = gmsgid);
  (void)emitted;
  wox_unreachable();
}

void internal_error(const char *gmsgid, ...) {
  // Gives no location, so the report lands at current_input_location.
  WOX_RUN_ENTRY(gmsgid, .name = "internal_error", .k = kind::ice, .gmsgid = gmsgid);
  (void)emitted;
  wox_unreachable();
}

void internal_error_no_backtrace(const char *gmsgid, ...) {
  WOX_RUN_ENTRY(gmsgid, .name = "internal_error_no_backtrace", .k = kind::ice_nobt,
                .gmsgid = gmsgid);
  (void)emitted;
  wox_unreachable();
}

void inform(location_t loc, const char *gmsgid, ...) {
  WOX_RUN_ENTRY(gmsgid, .name = "inform", .k = kind::note, .loc = &loc, .gmsgid = gmsgid);
  (void)emitted;
}

void inform(rich_location *richloc, const char *gmsgid, ...) {
  // With rich_form set, run_entry does not fall back to the current location, so a null pointer is
  // stopped here.
  wox_assert(richloc);
  WOX_RUN_ENTRY(gmsgid, .name = "inform", .k = kind::note, .rich_form = true, .richloc = richloc,
                .gmsgid = gmsgid);
  (void)emitted;
}

void inform_n(location_t loc, uint64_t n, const char *singular_gmsgid, const char *plural_gmsgid,
              ...) {
  // The argument list starts after plural_gmsgid and serves whichever format is chosen, so both
  // must take the same arguments. The count is not among them: to print 3 in "%d files", the
  // caller passes 3 as n and again after the formats.
  WOX_RUN_ENTRY(plural_gmsgid, .name = "inform_n", .k = kind::note, .loc = &loc, .n = &n,
                .gmsgid = singular_gmsgid, .plural_gmsgid = plural_gmsgid);
  (void)emitted;
}

bool warning(option_id option, const char *gmsgid, ...) {
  // The result is what the context returned for this report, so callers can make follow-up notes
  // depend on it.
  WOX_RUN_ENTRY(gmsgid, .name = "warning", .k = kind::warning, .option = &option, .gmsgid = gmsgid,
                .logs_result = true);
  return emitted;
}

bool warning_at(location_t loc, option_id option, const char *gmsgid, ...) {
  WOX_RUN_ENTRY(gmsgid, .name = "warning_at", .k = kind::warning, .loc = &loc, .option = &option,
                .gmsgid = gmsgid, .logs_result = true);
  return emitted;
}

bool warning_at(rich_location *richloc, option_id option, const char *gmsgid, ...) {
  wox_assert(richloc);
  WOX_RUN_ENTRY(gmsgid, .name = "warning_at", .k = kind::warning, .rich_form = true,
                .richloc = richloc, .option = &option, .gmsgid = gmsgid, .logs_result = true);
  return emitted;
}

bool warning_meta(rich_location *richloc, const diagnostic_rule_info &metadata, option_id option,
                  const char *gmsgid, ...) {
  // Only the location needs this check; the metadata comes by reference and its address is taken
  // just for the length of the call.
  wox_assert(richloc);
  WOX_RUN_ENTRY(gmsgid, .name = "warning_meta", .k = kind::warning, .rich_form = true,
                .richloc = richloc, .metadata = &metadata, .option = &option, .gmsgid = gmsgid,
                .logs_result = true);
  return emitted;
}

bool warning_n(location_t loc, option_id option, uint64_t n, const char *singular_gmsgid,
               const char *plural_gmsgid, ...) {
  WOX_RUN_ENTRY(plural_gmsgid, .name = "warning_n", .k = kind::warning, .loc = &loc,
                .option = &option, .n = &n, .gmsgid = singular_gmsgid,
                .plural_gmsgid = plural_gmsgid, .logs_result = true);
  return emitted;
}

bool warning_n(rich_location *richloc, option_id option, uint64_t n, const char *singular_gmsgid,
               const char *plural_gmsgid, ...) {
  wox_assert(richloc);
  WOX_RUN_ENTRY(plural_gmsgid, .name = "warning_n", .k = kind::warning, .rich_form = true,
                .richloc = richloc, .option = &option, .n = &n, .gmsgid = singular_gmsgid,
                .plural_gmsgid = plural_gmsgid, .logs_result = true);
  return emitted;
}

bool pedwarn(location_t loc, option_id option, const char *gmsgid, ...) {
  // The kind is passed on as it is; nothing here turns it into a warning or an error.
  WOX_RUN_ENTRY(gmsgid, .name = "pedwarn", .k = kind::pedwarn, .loc = &loc, .option = &option,
                .gmsgid = gmsgid, .logs_result = true);
  return emitted;
}

bool pedwarn(rich_location *richloc, option_id option, const char *gmsgid, ...) {
  wox_assert(richloc);
  WOX_RUN_ENTRY(gmsgid, .name = "pedwarn", .k = kind::pedwarn, .rich_form = true,
                .richloc = richloc, .option = &option, .gmsgid = gmsgid, .logs_result = true);
  return emitted;
}

bool permerror(location_t loc, const char *gmsgid, ...) {
  // Carries no option, so the log line has none and the context gets -1; permerror_opt is the form
  // that names one.
  WOX_RUN_ENTRY(gmsgid, .name = "permerror", .k = kind::permerror, .loc = &loc, .gmsgid = gmsgid,
                .logs_result = true);
  return emitted;
}

bool permerror(rich_location *richloc, const char *gmsgid, ...) {
  wox_assert(richloc);
  WOX_RUN_ENTRY(gmsgid, .name = "permerror", .k = kind::permerror, .rich_form = true,
                .richloc = richloc, .gmsgid = gmsgid, .logs_result = true);
  return emitted;
}

bool permerror_opt(location_t loc, option_id option, const char *gmsgid, ...) {
  WOX_RUN_ENTRY(gmsgid, .name = "permerror_opt", .k = kind::permerror, .loc = &loc,
                .option = &option, .gmsgid = gmsgid, .logs_result = true);
  return emitted;
}

bool permerror_opt(rich_location *richloc, option_id option, const char *gmsgid, ...) {
  wox_assert(richloc);
  WOX_RUN_ENTRY(gmsgid, .name = "permerror_opt", .k = kind::permerror, .rich_form = true,
                .richloc = richloc, .option = &option, .gmsgid = gmsgid, .logs_result = true);
  return emitted;
}

void error(const char *gmsgid, ...) {
  // Reports at current_input_location; error_at is the form for a known place.
  WOX_RUN_ENTRY(gmsgid, .name = "error", .k = kind::error, .gmsgid = gmsgid);
  (void)emitted;
}

void error_n(location_t loc, uint64_t n, const char *singular_gmsgid, const char *plural_gmsgid,
             ...) {
  WOX_RUN_ENTRY(plural_gmsgid, .name = "error_n", .k = kind::error, .loc = &loc, .n = &n,
                .gmsgid = singular_gmsgid, .plural_gmsgid = plural_gmsgid);
  (void)emitted;
}

void error_at(location_t loc, const char *gmsgid, ...) {
  WOX_RUN_ENTRY(gmsgid, .name = "error_at", .k = kind::error, .loc = &loc, .gmsgid = gmsgid);
  (void)emitted;
}

void error_at(rich_location *richloc, const char *gmsgid, ...) {
  wox_assert(richloc);
  WOX_RUN_ENTRY(gmsgid, .name = "error_at", .k = kind::error, .rich_form = true, .richloc = richloc,
                .gmsgid = gmsgid);
  (void)emitted;
}

void error_meta(rich_location *richloc, const diagnostic_rule_info &metadata, const char *gmsgid,
                ...) {
  wox_assert(richloc);
  // Takes a rule but no option, so the context receives the metadata together with -1.
  WOX_RUN_ENTRY(gmsgid, .name = "error_meta", .k = kind::error, .rich_form = true,
                .richloc = richloc, .metadata = &metadata, .gmsgid = gmsgid);
  (void)emitted;
}

void sorry(const char *gmsgid, ...) {
  WOX_RUN_ENTRY(gmsgid, .name = "sorry", .k = kind::sorry, .gmsgid = gmsgid);
  (void)emitted;
}

void sorry_at(location_t loc, const char *gmsgid, ...) {
  WOX_RUN_ENTRY(gmsgid, .name = "sorry_at", .k = kind::sorry, .loc = &loc, .gmsgid = gmsgid);
  (void)emitted;
}

// The two kinds have separate counters, so a run with one sorry and no error still answers true.
bool any_error_reported_p() {
  return global_context->diagnostic_count(kind::error) > 0 ||
         global_context->diagnostic_count(kind::sorry) > 0;
}

void print_notice(FILE *stream, const char *format, ...) {
  // Only standard error is subject to this check; a notice for another stream is written
  // regardless. It comes before va_start, so the early return leaves no argument list open.
  if (stream == stderr && !global_context->stderr_notices_allowed_p())
    return;
  va_list ap;
  va_start(ap, format);
  std::vfprintf(stream, format, ap);
  va_end(ap);
}

// Returns a pointer into path, so nothing is allocated and the result lives only as long as path
// does. A path that starts with neither "/" nor "../" comes back whole.
const char *trim_source_path(const char *path, const char *reference_path) {
  if (path[0] != '/' && std::strncmp(path, "../", 3) != 0)
    return path;
  // Leading "../" steps are dropped: "../../src/input.cc" gives "src/input.cc", without a look at
  // the reference path.
  const char *rest = path;
  while (std::strncmp(rest, "../", 3) == 0)
    rest += 3;
  if (*rest == '/') {
    const char *ref = reference_path;
    // Stops at the first difference or at the end of either string, since a null in the reference
    // cannot equal a non-null character of the path.
    while (*rest && *rest == *ref) {
      rest++;
      ref++;
    }
  }
  // The match may end inside a name, so step back to the start of that component. With
  // "/a/src/cp/x.cc" against "/a/src/context.cc" the common part is "/a/src/c", and backing up one
  // character yields "cp/x.cc". If nothing matched, rest still equals path and the full path is
  // returned.
  while (rest > path && rest[-1] != '/')
    rest--;
  return rest;
}

const char *trim_source_path(const char *path) {
  return trim_source_path(path, WOX_DIAGNOSTICS_CONTEXT_SOURCE);
}
