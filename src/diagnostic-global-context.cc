// The process-wide diagnostics context, the reporting entry points that go
// through it, plain notices, and the reporter of failed assertions.
#include "diagnostic-core.h"

#include "diagnostics/context.h"
#include "diagnostics/diagnostic.h"
#include "diagnostics/logging.h"
#include "diagnostics/sink.h"
#include "libpreproc/include/rich-location.h"
#include "wox-assert.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

using diagnostics::diagnostic_rule_info;
using diagnostics::diagnostics_logger;
using diagnostics::kind;
using diagnostics::log_call;

namespace {

// Zero-filled at load time, before any constructor of any file runs, so
// that every use is safe whatever the order of static initialisation.
constinit diagnostics::context global_diagnostic_context;

} // namespace

diagnostics::context *const global_context = &global_diagnostic_context;

location_t current_input_location;

void init_global_context() {
  global_context->m_diagnostic_counters.reset();
  global_context->m_opt_permissive = 0;
  global_context->m_sinks.truncate(0);
  std::atexit(destroy_global_context);
}

void destroy_global_context() {
  global_context->m_sinks.free_storage();
}

namespace {

// The only dynamic initialisation of the engine. It touches nothing but the
// zero-filled context above, which is already in its initial state, so it
// may run before or after the static initialisers of other files.
[[maybe_unused]] const bool global_context_initialised = (init_global_context(), true);

diagnostics_logger *entry_logger() {
  return global_context->get_logger();
}

// What every reporting entry point holds for the length of its report: one
// level deeper in the log, and a diagnostic group.
class entry_scope {
public:
  explicit entry_scope(diagnostics_logger *logger) : m_depth(logger) {}

private:
  diagnostics::auto_inc_log_depth m_depth;
  group_scope m_group;
};

bool logged_result(diagnostics_logger *logger, const char *function_name, bool result) {
  if (logger)
    logger->log_bool_result(function_name, result);
  return result;
}

bool report(kind k, rich_location *richloc, const diagnostic_rule_info *metadata, option_id option,
            const char *gmsgid, va_list *ap) {
  return global_context->diagnostic_impl(richloc, metadata, option, gmsgid, ap, k);
}

bool report_n(kind k, rich_location *richloc, option_id option, uint64_t n,
              const char *singular_gmsgid, const char *plural_gmsgid, va_list *ap) {
  return global_context->diagnostic_n_impl(richloc, nullptr, option, n, singular_gmsgid,
                                           plural_gmsgid, ap, k);
}

} // namespace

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

void verbatim(const char *gmsgid, ...) {
  diagnostics_logger *logger = entry_logger();
  if (logger)
    log_call(*logger, "verbatim").message("zmsgid", gmsgid);
  diagnostics::auto_inc_log_depth depth(logger);
  va_list ap;
  va_start(ap, gmsgid);
  format_call_info message = {gmsgid, &ap, errno, nullptr, nullptr};
  global_context->report_verbatim(message);
  va_end(ap);
}

bool emit_diagnostic(kind k, location_t loc, option_id option, const char *gmsgid, ...) {
  diagnostics_logger *logger = entry_logger();
  if (logger)
    log_call(*logger, "emit_diagnostic")
        .location("location", loc)
        .option(option)
        .message("zmsgid", gmsgid);
  entry_scope scope(logger);
  rich_location richloc(line_table, loc);
  va_list ap;
  va_start(ap, gmsgid);
  const bool emitted = report(k, &richloc, nullptr, option, gmsgid, &ap);
  va_end(ap);
  return logged_result(logger, "emit_diagnostic", emitted);
}

bool emit_diagnostic(kind k, rich_location *richloc, option_id option, const char *gmsgid, ...) {
  diagnostics_logger *logger = entry_logger();
  if (logger)
    log_call(*logger, "emit_diagnostic")
        .pointer("richloc", richloc)
        .option(option)
        .message("zmsgid", gmsgid);
  entry_scope scope(logger);
  va_list ap;
  va_start(ap, gmsgid);
  const bool emitted = report(k, richloc, nullptr, option, gmsgid, &ap);
  va_end(ap);
  return logged_result(logger, "emit_diagnostic", emitted);
}

bool emit_diagnostic_valist(kind k, location_t loc, option_id option, const char *gmsgid,
                            va_list *ap) {
  diagnostics_logger *logger = entry_logger();
  if (logger)
    log_call(*logger, "emit_diagnostic_valist")
        .location("location", loc)
        .option(option)
        .message("zmsgid", gmsgid);
  diagnostics::auto_inc_log_depth depth(logger);
  rich_location richloc(line_table, loc);
  const bool emitted = report(k, &richloc, nullptr, option, gmsgid, ap);
  return logged_result(logger, "emit_diagnostic_valist", emitted);
}

bool emit_diagnostic_valist_meta(kind k, rich_location *richloc,
                                 const diagnostic_rule_info *metadata, option_id option,
                                 const char *gmsgid, va_list *ap) {
  diagnostics_logger *logger = entry_logger();
  if (logger)
    log_call(*logger, "emit_diagnostic_valist_meta")
        .pointer("richloc", richloc)
        .option(option)
        .message("zmsgid", gmsgid);
  diagnostics::auto_inc_log_depth depth(logger);
  const bool emitted = report(k, richloc, metadata, option, gmsgid, ap);
  return logged_result(logger, "emit_diagnostic_valist_meta", emitted);
}

void fatal_error(location_t loc, const char *gmsgid, ...) {
  diagnostics_logger *logger = entry_logger();
  if (logger)
    log_call(*logger, "fatal_error").location("location", loc).message("zmsgid", gmsgid);
  entry_scope scope(logger);
  rich_location richloc(line_table, loc);
  va_list ap;
  va_start(ap, gmsgid);
  report(kind::fatal, &richloc, nullptr, -1, gmsgid, &ap);
  va_end(ap);
  wox_unreachable();
}

// The two internal-error forms differ only in their kind and name.
[[noreturn]] static void report_internal_error(kind k, const char *function_name,
                                               const char *gmsgid, va_list *ap) {
  diagnostics_logger *logger = entry_logger();
  if (logger)
    log_call(*logger, function_name).message("zmsgid", gmsgid);
  entry_scope scope(logger);
  rich_location richloc(line_table, current_input_location);
  report(k, &richloc, nullptr, -1, gmsgid, ap);
  report_assertion_failure(__FILE__, __LINE__, function_name);
}

void internal_error(const char *gmsgid, ...) {
  va_list ap;
  va_start(ap, gmsgid);
  report_internal_error(kind::ice, "internal_error", gmsgid, &ap);
}

void internal_error_no_backtrace(const char *gmsgid, ...) {
  va_list ap;
  va_start(ap, gmsgid);
  report_internal_error(kind::ice_nobt, "internal_error_no_backtrace", gmsgid, &ap);
}

void inform(location_t loc, const char *gmsgid, ...) {
  diagnostics_logger *logger = entry_logger();
  if (logger)
    log_call(*logger, "inform").location("location", loc).message("zmsgid", gmsgid);
  entry_scope scope(logger);
  rich_location richloc(line_table, loc);
  va_list ap;
  va_start(ap, gmsgid);
  report(kind::note, &richloc, nullptr, -1, gmsgid, &ap);
  va_end(ap);
}

void inform(rich_location *richloc, const char *gmsgid, ...) {
  wox_assert(richloc);
  diagnostics_logger *logger = entry_logger();
  if (logger)
    log_call(*logger, "inform").pointer("richloc", richloc).message("zmsgid", gmsgid);
  entry_scope scope(logger);
  va_list ap;
  va_start(ap, gmsgid);
  report(kind::note, richloc, nullptr, -1, gmsgid, &ap);
  va_end(ap);
}

void inform_n(location_t loc, uint64_t n, const char *singular_gmsgid, const char *plural_gmsgid,
              ...) {
  diagnostics_logger *logger = entry_logger();
  if (logger)
    log_call(*logger, "inform_n")
        .location("location", loc)
        .count("n", int64_t(n))
        .message("singular_zmsgid", singular_gmsgid)
        .message("plural_zmsgid", plural_gmsgid);
  entry_scope scope(logger);
  rich_location richloc(line_table, loc);
  va_list ap;
  va_start(ap, plural_gmsgid);
  report_n(kind::note, &richloc, -1, n, singular_gmsgid, plural_gmsgid, &ap);
  va_end(ap);
}

bool warning(option_id option, const char *gmsgid, ...) {
  diagnostics_logger *logger = entry_logger();
  if (logger)
    log_call(*logger, "warning").option(option).message("zmsgid", gmsgid);
  entry_scope scope(logger);
  rich_location richloc(line_table, current_input_location);
  va_list ap;
  va_start(ap, gmsgid);
  const bool emitted = report(kind::warning, &richloc, nullptr, option, gmsgid, &ap);
  va_end(ap);
  return logged_result(logger, "warning", emitted);
}

bool warning_at(location_t loc, option_id option, const char *gmsgid, ...) {
  diagnostics_logger *logger = entry_logger();
  if (logger)
    log_call(*logger, "warning_at")
        .location("location", loc)
        .option(option)
        .message("zmsgid", gmsgid);
  entry_scope scope(logger);
  rich_location richloc(line_table, loc);
  va_list ap;
  va_start(ap, gmsgid);
  const bool emitted = report(kind::warning, &richloc, nullptr, option, gmsgid, &ap);
  va_end(ap);
  return logged_result(logger, "warning_at", emitted);
}

bool warning_at(rich_location *richloc, option_id option, const char *gmsgid, ...) {
  wox_assert(richloc);
  diagnostics_logger *logger = entry_logger();
  if (logger)
    log_call(*logger, "warning_at")
        .pointer("richloc", richloc)
        .option(option)
        .message("zmsgid", gmsgid);
  entry_scope scope(logger);
  va_list ap;
  va_start(ap, gmsgid);
  const bool emitted = report(kind::warning, richloc, nullptr, option, gmsgid, &ap);
  va_end(ap);
  return logged_result(logger, "warning_at", emitted);
}

bool warning_meta(rich_location *richloc, const diagnostic_rule_info &metadata, option_id option,
                  const char *gmsgid, ...) {
  wox_assert(richloc);
  diagnostics_logger *logger = entry_logger();
  if (logger)
    log_call(*logger, "warning_meta")
        .pointer("richloc", richloc)
        .option(option)
        .message("zmsgid", gmsgid);
  entry_scope scope(logger);
  va_list ap;
  va_start(ap, gmsgid);
  const bool emitted = report(kind::warning, richloc, &metadata, option, gmsgid, &ap);
  va_end(ap);
  return logged_result(logger, "warning_meta", emitted);
}

bool warning_n(location_t loc, option_id option, uint64_t n, const char *singular_gmsgid,
               const char *plural_gmsgid, ...) {
  diagnostics_logger *logger = entry_logger();
  if (logger)
    log_call(*logger, "warning_n")
        .location("location", loc)
        .option(option)
        .count("n", int64_t(n))
        .message("singular_zmsgid", singular_gmsgid)
        .message("plural_zmsgid", plural_gmsgid);
  entry_scope scope(logger);
  rich_location richloc(line_table, loc);
  va_list ap;
  va_start(ap, plural_gmsgid);
  const bool emitted =
      report_n(kind::warning, &richloc, option, n, singular_gmsgid, plural_gmsgid, &ap);
  va_end(ap);
  return logged_result(logger, "warning_n", emitted);
}

bool warning_n(rich_location *richloc, option_id option, uint64_t n, const char *singular_gmsgid,
               const char *plural_gmsgid, ...) {
  wox_assert(richloc);
  diagnostics_logger *logger = entry_logger();
  if (logger)
    log_call(*logger, "warning_n")
        .pointer("richloc", richloc)
        .option(option)
        .count("n", int64_t(n))
        .message("singular_zmsgid", singular_gmsgid)
        .message("plural_zmsgid", plural_gmsgid);
  entry_scope scope(logger);
  va_list ap;
  va_start(ap, plural_gmsgid);
  const bool emitted =
      report_n(kind::warning, richloc, option, n, singular_gmsgid, plural_gmsgid, &ap);
  va_end(ap);
  return logged_result(logger, "warning_n", emitted);
}

bool pedwarn(location_t loc, option_id option, const char *gmsgid, ...) {
  diagnostics_logger *logger = entry_logger();
  if (logger)
    log_call(*logger, "pedwarn").location("location", loc).option(option).message("zmsgid", gmsgid);
  entry_scope scope(logger);
  rich_location richloc(line_table, loc);
  va_list ap;
  va_start(ap, gmsgid);
  const bool emitted = report(kind::pedwarn, &richloc, nullptr, option, gmsgid, &ap);
  va_end(ap);
  return logged_result(logger, "pedwarn", emitted);
}

bool pedwarn(rich_location *richloc, option_id option, const char *gmsgid, ...) {
  wox_assert(richloc);
  diagnostics_logger *logger = entry_logger();
  if (logger)
    log_call(*logger, "pedwarn")
        .pointer("richloc", richloc)
        .option(option)
        .message("zmsgid", gmsgid);
  entry_scope scope(logger);
  va_list ap;
  va_start(ap, gmsgid);
  const bool emitted = report(kind::pedwarn, richloc, nullptr, option, gmsgid, &ap);
  va_end(ap);
  return logged_result(logger, "pedwarn", emitted);
}

bool permerror(location_t loc, const char *gmsgid, ...) {
  diagnostics_logger *logger = entry_logger();
  if (logger)
    log_call(*logger, "permerror").location("location", loc).message("zmsgid", gmsgid);
  entry_scope scope(logger);
  rich_location richloc(line_table, loc);
  va_list ap;
  va_start(ap, gmsgid);
  const bool emitted = report(kind::permerror, &richloc, nullptr, -1, gmsgid, &ap);
  va_end(ap);
  return logged_result(logger, "permerror", emitted);
}

bool permerror(rich_location *richloc, const char *gmsgid, ...) {
  wox_assert(richloc);
  diagnostics_logger *logger = entry_logger();
  if (logger)
    log_call(*logger, "permerror").pointer("richloc", richloc).message("zmsgid", gmsgid);
  entry_scope scope(logger);
  va_list ap;
  va_start(ap, gmsgid);
  const bool emitted = report(kind::permerror, richloc, nullptr, -1, gmsgid, &ap);
  va_end(ap);
  return logged_result(logger, "permerror", emitted);
}

bool permerror_opt(location_t loc, option_id option, const char *gmsgid, ...) {
  diagnostics_logger *logger = entry_logger();
  if (logger)
    log_call(*logger, "permerror_opt")
        .location("location", loc)
        .option(option)
        .message("zmsgid", gmsgid);
  entry_scope scope(logger);
  rich_location richloc(line_table, loc);
  va_list ap;
  va_start(ap, gmsgid);
  const bool emitted = report(kind::permerror, &richloc, nullptr, option, gmsgid, &ap);
  va_end(ap);
  return logged_result(logger, "permerror_opt", emitted);
}

bool permerror_opt(rich_location *richloc, option_id option, const char *gmsgid, ...) {
  wox_assert(richloc);
  diagnostics_logger *logger = entry_logger();
  if (logger)
    log_call(*logger, "permerror_opt")
        .pointer("richloc", richloc)
        .option(option)
        .message("zmsgid", gmsgid);
  entry_scope scope(logger);
  va_list ap;
  va_start(ap, gmsgid);
  const bool emitted = report(kind::permerror, richloc, nullptr, option, gmsgid, &ap);
  va_end(ap);
  return logged_result(logger, "permerror_opt", emitted);
}

void error(const char *gmsgid, ...) {
  diagnostics_logger *logger = entry_logger();
  if (logger)
    log_call(*logger, "error").message("zmsgid", gmsgid);
  entry_scope scope(logger);
  rich_location richloc(line_table, current_input_location);
  va_list ap;
  va_start(ap, gmsgid);
  report(kind::error, &richloc, nullptr, -1, gmsgid, &ap);
  va_end(ap);
}

void error_n(location_t loc, uint64_t n, const char *singular_gmsgid, const char *plural_gmsgid,
             ...) {
  diagnostics_logger *logger = entry_logger();
  if (logger)
    log_call(*logger, "error_n")
        .location("location", loc)
        .count("n", int64_t(n))
        .message("singular_zmsgid", singular_gmsgid)
        .message("plural_zmsgid", plural_gmsgid);
  entry_scope scope(logger);
  rich_location richloc(line_table, loc);
  va_list ap;
  va_start(ap, plural_gmsgid);
  report_n(kind::error, &richloc, -1, n, singular_gmsgid, plural_gmsgid, &ap);
  va_end(ap);
}

void error_at(location_t loc, const char *gmsgid, ...) {
  diagnostics_logger *logger = entry_logger();
  if (logger)
    log_call(*logger, "error_at").location("location", loc).message("zmsgid", gmsgid);
  entry_scope scope(logger);
  rich_location richloc(line_table, loc);
  va_list ap;
  va_start(ap, gmsgid);
  report(kind::error, &richloc, nullptr, -1, gmsgid, &ap);
  va_end(ap);
}

void error_at(rich_location *richloc, const char *gmsgid, ...) {
  wox_assert(richloc);
  diagnostics_logger *logger = entry_logger();
  if (logger)
    log_call(*logger, "error_at").pointer("richloc", richloc).message("zmsgid", gmsgid);
  entry_scope scope(logger);
  va_list ap;
  va_start(ap, gmsgid);
  report(kind::error, richloc, nullptr, -1, gmsgid, &ap);
  va_end(ap);
}

void error_meta(rich_location *richloc, const diagnostic_rule_info &metadata, const char *gmsgid,
                ...) {
  wox_assert(richloc);
  diagnostics_logger *logger = entry_logger();
  if (logger)
    log_call(*logger, "error_meta").pointer("richloc", richloc).message("zmsgid", gmsgid);
  entry_scope scope(logger);
  va_list ap;
  va_start(ap, gmsgid);
  report(kind::error, richloc, &metadata, -1, gmsgid, &ap);
  va_end(ap);
}

void sorry(const char *gmsgid, ...) {
  diagnostics_logger *logger = entry_logger();
  if (logger)
    log_call(*logger, "sorry").message("zmsgid", gmsgid);
  entry_scope scope(logger);
  rich_location richloc(line_table, current_input_location);
  va_list ap;
  va_start(ap, gmsgid);
  report(kind::sorry, &richloc, nullptr, -1, gmsgid, &ap);
  va_end(ap);
}

void sorry_at(location_t loc, const char *gmsgid, ...) {
  diagnostics_logger *logger = entry_logger();
  if (logger)
    log_call(*logger, "sorry_at").location("location", loc).message("zmsgid", gmsgid);
  entry_scope scope(logger);
  rich_location richloc(line_table, loc);
  va_list ap;
  va_start(ap, gmsgid);
  report(kind::sorry, &richloc, nullptr, -1, gmsgid, &ap);
  va_end(ap);
}

bool any_error_reported_p() {
  return global_context->diagnostic_count(kind::error) > 0 ||
         global_context->diagnostic_count(kind::sorry) > 0;
}

void print_notice(FILE *stream, const char *format, ...) {
  if (stream == stderr && !global_context->stderr_notices_allowed_p())
    return;
  va_list ap;
  va_start(ap, format);
  std::vfprintf(stream, format, ap);
  va_end(ap);
}

const char *trim_source_path(const char *path, const char *reference_path) {
  if (path[0] != '/' && std::strncmp(path, "../", 3) != 0)
    return path;
  const char *rest = path;
  while (std::strncmp(rest, "../", 3) == 0)
    rest += 3;
  if (*rest == '/') {
    const char *ref = reference_path;
    while (*rest && *rest == *ref) {
      rest++;
      ref++;
    }
  }
  while (rest > path && rest[-1] != '/')
    rest--;
  return rest;
}

const char *trim_source_path(const char *path) {
  return trim_source_path(path, WOX_DIAGNOSTICS_CONTEXT_SOURCE);
}

void report_assertion_failure(const char *file, int line, const char *function) {
  const char *trimmed = trim_source_path(file);
  if (global_context->get_reference_printer())
    internal_error("in %s, at %s:%d", function, trimmed, line);
  print_notice(stderr, "%s", diagnostics::kind_prefix_text(kind::ice));
  print_notice(stderr, "in %s, at %s:%d", function, trimmed, line);
  print_notice(stderr, "\n");
  print_internal_error_backtrace();
  std::abort();
}
