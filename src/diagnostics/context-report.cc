// Reporting one diagnostic: whether it is shown and as which kind, counting,
// groups and nesting, the hand-over to every sink, and what happens after.
#include "build-config.h"
#include "diagnostic-core.h"
#include "diagnostics/buffering.h"
#include "diagnostics/context.h"
#include "diagnostics/diagnostic.h"
#include "diagnostics/logging.h"
#include "diagnostics/option-query.h"
#include "diagnostics/sink.h"
#include "diagnostics/changes.h"
#include "libpreproc/include/rich-location.h"
#include "portability/alloc-or-die.h"
#include "portability/argv.h"

#include <cerrno>
#include <cstdlib>

namespace diagnostics {

// Fills a record from the caller's data. It borrows ARGS and RICHLOC, so both must live until the
// report is over. errno is read now, before formatting and output can change it. Option 0 means
// that no option governs the diagnostic.
void diagnostic_set_info_translated(diagnostic_record *diagnostic, const char *msg, va_list *args,
                                    rich_location *richloc, kind k) {
  wox_assert(richloc);
  diagnostic->m_message = {msg, args, errno, nullptr, richloc};
  diagnostic->m_richloc = richloc;
  diagnostic->m_metadata = nullptr;
  diagnostic->m_x_data = nullptr;
  diagnostic->m_kind = k;
  diagnostic->m_option_id = 0;
  diagnostic->m_iinfo.m_allsyshdr = false;
}

void diagnostic_set_info(diagnostic_record *diagnostic, const char *gmsgid, va_list *args,
                         rich_location *richloc, kind k) {
  diagnostic_set_info_translated(diagnostic, gmsgid, args, richloc, k);
}

static bool in_system_header_p(line_map_table *table, location_t loc) {
  // Locations up to BUILTINS_LOCATION, or a missing line table, count as outside system headers
  // without a map lookup.
  return loc > BUILTINS_LOCATION && table && linemap_in_system_header_p(table, loc);
}

bool context::diagnostic_impl(rich_location *richloc, const diagnostic_rule_info *metadata,
                              option_id option, const char *gmsgid, va_list *args, kind k) {
  if (m_logger)
    log_call(*m_logger, "diagnostics::context::diagnostic_impl")
        .option(option)
        .kind_field("kind", k)
        .message("zmsgid", gmsgid);
  auto_inc_log_depth depth(m_logger);

  diagnostic_record diagnostic;
  // A permerror becomes a warning or an error before report_diagnostic sees it, with m_permissive
  // choosing which. Option -1 stands for none given and is replaced by m_opt_permissive, which
  // option_permits_diagnostic_p lets through without a query.
  if (k == kind::permerror) {
    diagnostic_set_info(&diagnostic, gmsgid, args, richloc,
                        m_permissive ? kind::warning : kind::error);
    diagnostic.m_option_id = option == -1 ? m_opt_permissive : option;
  } else {
    diagnostic_set_info(&diagnostic, gmsgid, args, richloc, k);
    if (k == kind::warning || k == kind::pedwarn)
      diagnostic.m_option_id = option;
  }
  diagnostic.m_metadata = metadata;

  const bool emitted = report_diagnostic(&diagnostic);
  if (m_logger)
    m_logger->log_bool_result("diagnostics::context::diagnostic_impl", emitted);
  return emitted;
}

bool context::diagnostic_n_impl(rich_location *richloc, const diagnostic_rule_info *metadata,
                                option_id option, uint64_t n, const char *singular_gmsgid,
                                const char *plural_gmsgid, va_list *args, kind k) {
  if (m_logger)
    log_call(*m_logger, "diagnostics::context::diagnostic_n_impl")
        .option(option)
        .kind_field("kind", k)
        .count("n", int64_t(n))
        .message("singular_zmsgid", singular_gmsgid)
        .message("plural_zmsgid", plural_gmsgid);
  auto_inc_log_depth depth(m_logger);

  diagnostic_record diagnostic;
  const char *text = ngettext_fallback(singular_gmsgid, plural_gmsgid, n);
  diagnostic_set_info_translated(&diagnostic, text, args, richloc, k);
  if (k == kind::warning)
    diagnostic.m_option_id = option;
  diagnostic.m_metadata = metadata;

  const bool emitted = report_diagnostic(&diagnostic);
  if (m_logger)
    m_logger->log_bool_result("diagnostics::context::diagnostic_n_impl", emitted);
  return emitted;
}

// The group supplies the nesting depth above 0 that report_diagnostic asserts. Inside a caller's
// group it only adds a level, so notes the caller sends next still belong to the outer group.
bool context::report_in_group(kind k, rich_location *richloc, const diagnostic_rule_info *metadata,
                              option_id option, const char *gmsgid, va_list *args) {
  begin_group();
  const bool emitted = diagnostic_impl(richloc, metadata, option, gmsgid, args, k);
  end_group();
  return emitted;
}

bool report_at_context(context *ctx, kind k, rich_location *richloc,
                       const diagnostic_rule_info *metadata, option_id option, const char *gmsgid,
                       ...) {
  ctx->begin_group();
  va_list ap;
  va_start(ap, gmsgid);
  const bool emitted = ctx->report_in_group(k, richloc, metadata, option, gmsgid, &ap);
  va_end(ap);
  ctx->end_group();
  return emitted;
}

void context::gather_inlining_locations(diagnostic_record *diagnostic) {
  // The callback replaces the default completely: nothing below runs, so m_iinfo is left to it.
  // Otherwise the diagnostic's own location alone decides m_allsyshdr.
  if (m_set_locations_cb) {
    m_set_locations_cb(this, diagnostic);
    return;
  }
  const location_t loc = diagnostic->m_message.m_richloc->get_loc();
  diagnostic->m_iinfo.m_ilocs.safe_push(loc);
  diagnostic->m_iinfo.m_allsyshdr =
      in_system_header_p(diagnostic->m_richloc->get_line_table(), loc);
}

// Decides whether the governing option lets the diagnostic through, and may change its kind on the
// way. Locations are gathered even when there is no option, because report_diagnostic reads
// m_allsyshdr afterwards.
bool context::option_permits_diagnostic_p(diagnostic_record *diagnostic) {
  gather_inlining_locations(diagnostic);

  const option_id option = diagnostic->m_option_id;
  if (option == 0 || option == m_opt_permissive)
    return true;

  if (m_option_query && !m_option_query->enabled_p(option))
    return false;

  if (m_option_classifier.kind_from_pragma_history(diagnostic) == kind::unspecified) {
    const kind classified = m_option_classifier.get_current_override(option);
    if (classified != kind::unspecified && classified != kind::any)
      diagnostic->m_kind = classified;
  }
  return diagnostic->m_kind != kind::ignored;
}

// Runs the filters for warnings on a throwaway record, so nothing is counted or shown and a change
// of kind is lost with the record.
bool context::warning_active_at_p(location_t loc, option_id option) {
  if (m_inhibit_warnings)
    return false;
  if (!m_warn_system_headers && in_system_header_p(line_table, loc))
    return false;
  rich_location richloc(line_table, loc);
  diagnostic_record probe;
  diagnostic_set_info(&probe, "", nullptr, &richloc, kind::warning);
  probe.m_option_id = option;
  return option_permits_diagnostic_p(&probe);
}

void context::classify_diagnostics(option_id option, kind new_kind, location_t where) {
  if (m_logger)
    log_call(*m_logger, "diagnostics::context::classify_diagnostics")
        .option(option)
        .kind_field("new_kind", new_kind)
        .location("where", where);
  auto_inc_log_depth depth(m_logger);
  m_option_classifier.classify_diagnostic(this, option, new_kind, where);
}

namespace {

// Logs the start of a report and keeps the log one level deeper on every
// path out of it.
class report_log_scope {
public:
  explicit report_log_scope(diagnostics_logger *logger)
      : m_logger(log_start(logger)), m_depth(logger) {}

  void reject(const char *reason) {
    if (m_logger)
      m_logger->log_line("rejecting: %s", reason);
  }

private:
  static diagnostics_logger *log_start(diagnostics_logger *logger) {
    if (logger)
      logger->log_line("diagnostics::context::report_diagnostic");
    return logger;
  }

  // Must stay declared before m_depth. Members are initialised in this order, so the heading line
  // is logged at the outer depth before the level is raised.
  diagnostics_logger *m_logger;
  auto_inc_log_depth m_depth;
};

bool ice_kind_p(kind k) {
  return k == kind::ice || k == kind::ice_nobt;
}

} // namespace

// Takes one diagnostic through filtering, counting and output; false means it was rejected. The
// blanket change of warnings to errors comes before the option's own classification, so that a
// single option can be set back to a warning. Rejections return before m_lock is raised or
// anything is counted.
bool context::report_diagnostic(diagnostic_record *diagnostic) {
  report_log_scope log(m_logger);

  wox_assert(m_diagnostic_group_nesting_depth > 0);

  const kind as_called = diagnostic->m_kind;
  const bool was_warning = as_called == kind::warning || as_called == kind::pedwarn;
  // Tested before the kind changes, so a warning that would become an error is silenced too. Its
  // follow-up notes in the enclosing group are held back with it.
  if (was_warning && m_inhibit_warnings) {
    inhibit_notes_in_group();
    log.reject("inhibiting warnings");
    return false;
  }

  if (m_adjust_diagnostic_info)
    m_adjust_diagnostic_info(this, diagnostic);

  kind initial_kind = as_called;
  switch (diagnostic->m_kind) {
  case kind::pedwarn:
    if (m_pedantic_errors) {
      diagnostic->m_kind = kind::error;
      initial_kind = kind::error;
    } else {
      // INITIAL_KIND stays warning so that the raised error is counted as werror. Under
      // m_pedantic_errors it is set to error instead and counts as a plain one.
      diagnostic->m_kind = m_warning_as_error_requested ? kind::error : kind::warning;
      initial_kind = kind::warning;
    }
    break;
  case kind::note:
    if (m_inhibit_notes_p) {
      log.reject("inhibiting notes");
      return false;
    }
    break;
  case kind::warning:
    if (m_warning_as_error_requested)
      diagnostic->m_kind = kind::error;
    break;
  default:
    break;
  }

  diagnostic->m_message.m_data = &diagnostic->m_x_data;

  if (!option_permits_diagnostic_p(diagnostic)) {
    log.reject("diagnostic not enabled");
    inhibit_notes_in_group();
    return false;
  }

  // WAS_WARNING keeps the system header rule in force for warnings that have become errors by now.
  if (was_warning || diagnostic->m_kind == kind::warning) {
    if ((!m_warn_system_headers && diagnostic->m_iinfo.m_allsyshdr) || m_inhibit_warnings) {
      log.reject("warning in system header");
      return false;
    }
  }

  if (diagnostic->m_kind == kind::note && notes_inhibited_in_group_p()) {
    log.reject("notes inhibited within group");
    return false;
  }

  // The limit is tested before this diagnostic is counted: with a limit of 1 the first error is
  // shown, and the next diagnostic that gets this far ends the run. Notes skip the test, so they
  // can still complete the last error.
  if (diagnostic->m_kind != kind::note && diagnostic->m_kind != kind::ice)
    check_error_limit();

  // m_lock above 0 means that another report is in progress. An internal error raised inside it is
  // let through once, at m_lock 1; anything else goes to abort_on_reentry.
  if (m_lock > 0) {
    if (ice_kind_p(diagnostic->m_kind) && m_lock == 1)
      pp_add_newline_and_flush(m_reference_printer);
    else
      abort_on_reentry();
  }

  inhibit_notes_in_group(false);
  m_lock++;

  if (ice_kind_p(diagnostic->m_kind) && m_internal_error)
    m_internal_error(this, diagnostic->m_message.m_format_spec, diagnostic->m_message.m_args_ptr);

  kind counted = diagnostic->m_kind;
  // A warning raised to an error arrives with kind error and INITIAL_KIND warning, and is counted
  // as werror. While a buffer is active, its counters are used in place of the context's.
  if (initial_kind == kind::warning && counted == kind::error)
    counted = kind::werror;
  kind_counters &counters =
      m_diagnostic_buffer ? m_diagnostic_buffer->get_counters() : m_diagnostic_counters;
  counters[counted]++;

  // Sinks hear of a group only when its first diagnostic is accepted. end_group tests the same
  // count, so a group that showed nothing is neither opened nor closed.
  if (m_emission_count == 0) {
    if (m_logger)
      m_logger->log_line("diagnostics::context: beginning group");
    auto_inc_log_depth depth(m_logger);
    for (sink *s : m_sinks)
      s->group_opened();
  }
  m_emission_count++;

  va_list *const original_args = diagnostic->m_message.m_args_ptr;
  for (sink *s : m_sinks) {
    // Every sink walks the arguments from the start.
    va_list args;
    if (original_args)
      va_copy(args, *original_args);
    diagnostic->m_message.m_args_ptr = original_args ? &args : nullptr;
    pp_format(s->get_printer(), &diagnostic->m_message);
    s->on_report_diagnostic(*diagnostic, initial_kind);
    if (original_args)
      va_end(args);
  }
  // Points back at the caller's list, because the copies have been ended and are out of scope.
  diagnostic->m_message.m_args_ptr = original_args;

  // 1 and 2 are the fixits-v1 and fixits-v2 settings read by initialize; they differ here in the
  // column unit.
  if (m_extra_output_kind == 1 || m_extra_output_kind == 2) {
    wox_assert(m_file_cache);
    print_parseable_fixits(*m_file_cache, m_reference_printer, diagnostic->m_richloc,
                           m_extra_output_kind == 1 ? column_unit::byte : column_unit::display,
                           m_tabstop);
    pp_flush_output(m_reference_printer);
  }

  // This may not return: fatal and internal errors end the process in there, with m_lock still
  // raised. For a buffered diagnostic the action is skipped, except after an internal error.
  if (!m_diagnostic_buffer || ice_kind_p(diagnostic->m_kind))
    action_after_output(this, diagnostic->m_kind);

  diagnostic->m_x_data = nullptr;

  if (m_fixits_change_set && diagnostic->m_richloc->fixits_can_be_auto_applied_p() &&
      !m_diagnostic_buffer)
    m_fixits_change_set->add_all_fixits(diagnostic->m_richloc);

  m_lock--;

  // The lock is already released, so a report made from diagnostic_finished is not taken for
  // re-entry into this one.
  if (!m_diagnostic_buffer)
    for (sink *s : m_sinks)
      s->diagnostic_finished(*diagnostic);

  return true;
}

void context::begin_group() {
  m_diagnostic_group_nesting_depth++;
}

void context::end_group() {
  // Only the outermost level closes the group in the sinks and resets the count, which inner
  // levels share. The call below runs at every level, since each step down may leave the depth
  // where notes were held back.
  if (--m_diagnostic_group_nesting_depth == 0) {
    if (m_emission_count > 0) {
      if (m_logger)
        m_logger->log_line("diagnostics::context::end_group: ending group");
      auto_inc_log_depth depth(m_logger);
      for (sink *s : m_sinks)
        s->group_closed();
    }
    m_emission_count = 0;
  }
  inhibit_notes_in_group(false);
}

void context::push_nesting_level() {
  m_diagnostic_nesting_level++;
}

void context::pop_nesting_level() {
  m_diagnostic_nesting_level--;
  inhibit_notes_in_group(false);
}

void context::set_nesting_level(int level) {
  m_diagnostic_nesting_level = level;
}

// Starts or stops holding back notes, measured by group depth plus nesting level. A warning
// rejected in its own group inside a caller's group has a total of 2, so the mark becomes 1 and
// the caller's later notes are dropped until the total falls to 0. Without an outer group the mark
// is 0, which means not inhibiting. A second rejection keeps the first mark.
void context::inhibit_notes_in_group(bool inhibit) {
  const int total = m_diagnostic_group_nesting_depth + m_diagnostic_nesting_level;
  if (inhibit) {
    if (!m_inhibiting_notes_from) {
      wox_assert(m_diagnostic_group_nesting_depth > 0);
      m_inhibiting_notes_from = total - 1;
    }
  } else if (m_inhibiting_notes_from && total < m_inhibiting_notes_from) {
    m_inhibiting_notes_from = 0;
  }
}

bool context::notes_inhibited_in_group_p() const {
  const int total = m_diagnostic_group_nesting_depth + m_diagnostic_nesting_level;
  return m_inhibiting_notes_from && total >= m_inhibiting_notes_from;
}

void context::check_error_limit() {
  // A limit of 0 means none. Warnings raised to errors count towards it through werror.
  if (!m_max_errors)
    return;
  const int count = diagnostic_count(kind::error) + diagnostic_count(kind::sorry) +
                    diagnostic_count(kind::werror);
  if (count >= m_max_errors) {
    print_notice(stderr, "compilation terminated due to -fmax-errors=%u.\n",
                 unsigned(m_max_errors));
    // Finished on every path, so that file outputs are written.
    finish();
    exit_after_cleanup(1);
  }
}

void context::abort_on_reentry() {
  // Deeper re-entries leave the printer alone. The call to action_after_output below exits the
  // process for an internal error, so the abort after it is a last resort.
  if (m_lock <= 2)
    pp_add_newline_and_flush(m_reference_printer);
  print_notice(stderr, "internal compiler error: error reporting routines re-entered.\n");
  action_after_output(this, kind::ice);
  std::abort();
}

namespace {

// The command line of the first internal error's report; filled once per
// process, so that an internal error raised while the first one is being
// reported neither finishes the context again nor loses the line.
char **ice_command_line;
// A separate flag is needed because the pointer can be null after the first report too: no line
// may have been saved, and it is cleared once printed.
bool ice_command_line_taken;

void print_command_line(char **argv) {
  if (argv)
    for (char **arg = argv; *arg; arg++)
      print_notice(stderr, arg == argv ? "%s" : " %s", *arg);
  print_notice(stderr, "\n");
}

} // namespace

void action_after_output(context *ctx, kind k) {
  switch (k) {
  case kind::error:
  case kind::sorry:
    // Tested before finish, so the process aborts with the context still whole.
    if (ctx->m_abort_on_error)
      std::abort();
    if (ctx->m_fatal_errors) {
      print_notice(stderr, "compilation terminated due to -Wfatal-errors.\n");
      ctx->finish();
      exit_after_cleanup(1);
    }
    return;

  case kind::warning:
  case kind::anachronism:
  case kind::note:
  case kind::debug:
    return;

  case kind::fatal:
    if (ctx->m_abort_on_error)
      std::abort();
    print_notice(stderr, "compilation terminated.\n");
    ctx->finish();
    exit_after_cleanup(1);

  case kind::ice:
  case kind::ice_nobt: {
    // What an active buffer holds, this report included, is shown before
    // the context goes; the buffer's own flush is not used, as its
    // after-output action could end the process with another status.
    if (diagnostic_buffer *buffer = ctx->m_diagnostic_buffer)
      if (auto_delete_vec<sink_buffer> *shares = buffer->get_per_sink_buffers())
        for (sink_buffer *share : *shares)
          share->flush();
    if (!ice_command_line_taken) {
      ice_command_line_taken = true;
      // The line is moved out of the context first, because finish would free it and it is printed
      // further down.
      ice_command_line = ctx->m_original_argv;
      ctx->m_original_argv = nullptr;
      ctx->finish();
    }
    int frames = 0;
    // For ice_nobt no backtrace is printed and FRAMES stays 0, which also drops the request to
    // include one.
    if (k == kind::ice)
      frames = print_internal_error_backtrace();
    if (ctx->m_abort_on_error)
      std::abort();
    print_command_line(ice_command_line);
    free_argument_vector(ice_command_line);
    ice_command_line = nullptr;
    if (ctx->m_report_bug)
      print_notice(stderr, "Please submit a full bug report, with preprocessed source.\n");
    else
      print_notice(stderr, "Please submit a full bug report, with preprocessed source (by using "
                           "-freport-bug).\n");
    if (frames > 0)
      print_notice(stderr, "Please include the complete backtrace with any bug report.\n");
    print_notice(stderr, "See %s for instructions.\n", WOX_BUG_REPORT_URL);
    exit_after_cleanup(4);
  }

  default:
    wox_unreachable();
  }
}

} // namespace diagnostics
