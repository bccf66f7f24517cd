// The diagnostic entry points: each builds the location its row of the
// table asks for and ends in one of the two common paths.

#include "libpreproc/internal.h"

#include "libpreproc/include/rich-location.h"
#include "portability/alloc-or-die.h"
#include "wox-assert.h"

#include <cerrno>

namespace {

// Both common paths call this before they count or build anything, so a reader with no callback
// installed meets the assertion first.
cpp_report_diagnostic_fn callback_of(cpp_preprocessor *reader) {
  wox_assert(reader->hooks.report_diagnostic);
  return reader->hooks.report_diagnostic;
}

// Counts by the level the caller asked for and before the callback runs, so the total rises
// whatever the callback returns, and also while a cpp_diagnostic_suppressor is active. Warnings,
// pedwarnings and notes leave it alone.
void count_error(cpp_preprocessor *reader, int level) {
  if (level == CPP_DL_ERROR || level == CPP_DL_ICE || level == CPP_DL_FATAL)
    reader->errors_reported++;
}

// Location 0 stands for no override. Notes keep their own place even under an override, so a note
// that points back at some earlier line still points there.
bool overridden(cpp_preprocessor *reader, int level) {
  return reader->diagnostic_override_location != 0 && level != CPP_DL_NOTE;
}

bool at_location(cpp_preprocessor *reader, int level, int reason, location_t location,
                 const char *message, va_list *args) {
  // This object lives only until the call returns, so a callback that kept the pointer would be
  // left with a dangling one.
  rich_location where(reader->line_table, location);
  return cpp_diagnostic_at(reader, level, reason, &where, message, args);
}

bool at_current_location(cpp_preprocessor *reader, int level, int reason, const char *message,
                         va_list *args) {
  return at_location(reader, level, reason, cpp_current_diagnostic_location(reader), message, args);
}

// Accepts every diagnostic and reports nothing.
bool swallow(cpp_preprocessor *, int, int, rich_location *, const char *, va_list *) {
  // True tells the caller that the diagnostic was reported, so follow-ups that wait for a false
  // result are held back too: eval_token, for example, does not go on to its deprecation warning.
  return true;
}

} // namespace

// In traditional mode the result is a line position: the directive's own line inside a directive,
// the highest line of the line table elsewhere. In the other modes it is the location of the token
// in the slot just before next_token_slot.
location_t cpp_current_diagnostic_location(cpp_preprocessor *reader) {
  if (reader->opts.traditional)
    return reader->directive ? reader->directive_line : reader->line_table->highest_line;
  // At the base of the run there is no earlier slot, and index -1 would read before the array. The
  // result is then 0.
  if (reader->next_token_slot == reader->current_run->base)
    return 0;
  return reader->next_token_slot[-1].loc;
}

location_t cpp_diagnostic_override_location(cpp_preprocessor *reader) {
  return reader->diagnostic_override_location;
}

// Passing 0 ends the override, since overridden takes 0 as none. The value stays in force until
// the next call, so whoever sets it has to reset it.
void cpp_set_diagnostic_override_location(cpp_preprocessor *reader, location_t location) {
  reader->diagnostic_override_location = location;
}

// With an override of 500, a warning at 120 reaches the callback at 500, while a note at 120 keeps
// its place. The error count depends on the level alone.
bool cpp_diagnostic_at(cpp_preprocessor *reader, int level, int reason, rich_location *location,
                       const char *message, va_list *args) {
  cpp_report_diagnostic_fn report = callback_of(reader);
  count_error(reader, level);
  if (!overridden(reader, level))
    return report(reader, level, reason, location, message, args);
  rich_location moved(reader->line_table, reader->diagnostic_override_location);
  // Of the caller's location only the escape flag is carried over; the rest describes the place
  // that was replaced.
  moved.set_escape_on_output(location->escape_on_output_p());
  return report(reader, level, reason, &moved, message, args);
}

// A column of 0 leaves the location as it is; any other value is set as its column override. When
// the reader's override location applies, the column is dropped, because it was given for a place
// that is no longer the one reported.
bool cpp_diagnostic_with_line(cpp_preprocessor *reader, int level, int reason, location_t location,
                              unsigned column, const char *message, va_list *args) {
  cpp_report_diagnostic_fn report = callback_of(reader);
  count_error(reader, level);
  if (overridden(reader, level)) {
    rich_location moved(reader->line_table, reader->diagnostic_override_location);
    return report(reader, level, reason, &moved, message, args);
  }
  rich_location where(reader->line_table, location);
  if (column)
    where.set_column_override(int(column));
  return report(reader, level, reason, &where, message, args);
}

// Has to be the whole body of a variadic function, since it declares variables and returns. CALL
// must use the name args, and its result is kept in a variable so that va_end runs before the
// return.
#define CPP_WITH_ARGS(LAST, CALL)                                                                  \
  va_list args;                                                                                    \
  va_start(args, LAST);                                                                            \
  bool reported = CALL;                                                                            \
  va_end(args);                                                                                    \
  return reported

bool cpp_report_error(cpp_preprocessor *reader, int level, const char *message, ...) {
  CPP_WITH_ARGS(message, at_current_location(reader, level, CPP_W_NONE, message, &args));
}

bool cpp_report_warning(cpp_preprocessor *reader, int reason, const char *message, ...) {
  CPP_WITH_ARGS(message, at_current_location(reader, CPP_DL_WARNING, reason, message, &args));
}

bool cpp_report_pedwarning(cpp_preprocessor *reader, int reason, const char *message, ...) {
  CPP_WITH_ARGS(message, at_current_location(reader, CPP_DL_PEDWARN, reason, message, &args));
}

// Differs from cpp_report_warning only in the level, which is what lets the callback tell the two
// apart.
bool cpp_report_warning_in_system_header(cpp_preprocessor *reader, int reason, const char *message,
                                         ...) {
  CPP_WITH_ARGS(message,
                at_current_location(reader, CPP_DL_WARNING_SYSHDR, reason, message, &args));
}

bool cpp_report_warning_at(cpp_preprocessor *reader, int reason, rich_location *location,
                           const char *message, ...) {
  CPP_WITH_ARGS(message,
                cpp_diagnostic_at(reader, CPP_DL_WARNING, reason, location, message, &args));
}

bool cpp_report_pedwarning_at(cpp_preprocessor *reader, int reason, rich_location *location,
                              const char *message, ...) {
  CPP_WITH_ARGS(message,
                cpp_diagnostic_at(reader, CPP_DL_PEDWARN, reason, location, message, &args));
}

bool cpp_report_error_at(cpp_preprocessor *reader, int level, rich_location *location,
                         const char *message, ...) {
  CPP_WITH_ARGS(message, cpp_diagnostic_at(reader, level, CPP_W_NONE, location, message, &args));
}

bool cpp_report_error_at(cpp_preprocessor *reader, int level, location_t location,
                         const char *message, ...) {
  CPP_WITH_ARGS(message, at_location(reader, level, CPP_W_NONE, location, message, &args));
}

bool cpp_report_error_at_line(cpp_preprocessor *reader, int level, location_t location,
                              unsigned column, const char *message, ...) {
  CPP_WITH_ARGS(message, cpp_diagnostic_with_line(reader, level, CPP_W_NONE, location, column,
                                                  message, &args));
}

bool cpp_report_warning_at_line(cpp_preprocessor *reader, int reason, location_t location,
                                unsigned column, const char *message, ...) {
  CPP_WITH_ARGS(message, cpp_diagnostic_with_line(reader, CPP_DL_WARNING, reason, location, column,
                                                  message, &args));
}

bool cpp_report_pedwarning_at_line(cpp_preprocessor *reader, int reason, location_t location,
                                   unsigned column, const char *message, ...) {
  CPP_WITH_ARGS(message, cpp_diagnostic_with_line(reader, CPP_DL_PEDWARN, reason, location, column,
                                                  message, &args));
}

bool cpp_report_warning_at_line_in_system_header(cpp_preprocessor *reader, int reason,
                                                 location_t location, unsigned column,
                                                 const char *message, ...) {
  CPP_WITH_ARGS(message, cpp_diagnostic_with_line(reader, CPP_DL_WARNING_SYSHDR, reason, location,
                                                  column, message, &args));
}

#undef CPP_WITH_ARGS

bool cpp_report_errno(cpp_preprocessor *reader, int level, const char *message) {
  // errno is read before anything else, as a later call may change it.
  const char *error_text = errno_message(errno);
  // The message goes in as an argument, not as the format, so a percent sign in it is printed as
  // text.
  return cpp_report_error(reader, level, "%s: %s", message, error_text);
}

// The file name must not be null, since its first character is read. An empty name is reported as
// stdout.
bool cpp_report_errno_for_file(cpp_preprocessor *reader, int level, const char *file_name,
                               location_t location) {
  const char *error_text = errno_message(errno);
  return cpp_report_error_at(reader, level, location, "%s: %s", *file_name ? file_name : "stdout",
                             error_text);
}

// Saves the current callback and puts swallow in its place for the lifetime of the object. The
// reader must outlive it, and nested suppressors must end in reverse order, or an inner one would
// put swallow back after the outer one had restored the real callback.
cpp_diagnostic_suppressor::cpp_diagnostic_suppressor(cpp_preprocessor *reader)
    : m_reader(reader), m_displaced(reader->hooks.report_diagnostic) {
  reader->hooks.report_diagnostic = swallow;
}

cpp_diagnostic_suppressor::~cpp_diagnostic_suppressor() {
  m_reader->hooks.report_diagnostic = m_displaced;
}
