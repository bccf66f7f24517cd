// The SARIF invocation: command line, working directory, times, success,
// and the notifications of internal errors with their backtraces.
#include "diagnostics/sarif-builder.h"

#include "backtrace/backtrace.h"
#include "diagnostics/client-data-hooks.h"
#include "portability/demangle.h"
#include "portability/file-names.h"
#include "portability/working-directory.h"

#include <cstring>
#include <ctime>

namespace diagnostics {

// Broken-down time counts years from 1900 and months from 0, hence the additions: tm_year 124 with
// tm_mon 0 prints as "2024-01". The "Z" is correct only because gmtime_r converts to UTC.
std::unique_ptr<json::string> make_utc_timestamp() {
  time_t now = time(nullptr);
  struct tm parts;
  gmtime_r(&now, &parts);
  char text[256];
  std::snprintf(text, sizeof text, "%04i-%02i-%02iT%02i:%02i:%02iZ", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return std::make_unique<json::string>(text);
}

// The argument vector must end in a null pointer, which is what stops the loop. A null vector
// leaves "arguments" out altogether, as an unknown working directory does for its property. The
// start time is the moment of construction, so the object has to be made when the run begins.
sarif_invocation::sarif_invocation(sarif_builder &builder, char *const *original_argv) {
  if (original_argv) {
    auto arguments = std::make_unique<json::array>();
    for (char *const *arg = original_argv; *arg; arg++)
      arguments->append_string(*arg);
    set("arguments", std::move(arguments));
  }
  if (const char *pwd = get_working_directory())
    set("workingDirectory", builder.make_artifact_location_object(pwd));
  set("startTimeUtc", make_utc_timestamp());
}

// The notification serves as its own location manager: building "locations" queues relationship
// work on it, not on a result. The message is taken out of the builder's printer, which is emptied
// by that. A null backtrace means that the property is left out.
void sarif_invocation::add_notification_for_ice(const diagnostic_record &diagnostic,
                                                sarif_builder &builder,
                                                std::unique_ptr<json::object> backtrace) {
  m_success = false;
  auto notification = std::make_unique<sarif_ice_notification>();
  notification->set("locations", builder.make_locations_array(*notification, diagnostic,
                                                              sarif_artifact_role::result_file));
  notification->set("message", builder.take_message_from_printer());
  notification->set_string("level", "error");
  if (backtrace)
    notification->get_or_create_properties().set("wox/backtrace", std::move(backtrace));
  // For 2.1.0 the notification's add_related_location lets each location be destroyed, while
  // draining goes on to relate to the location it has just added. The queue is therefore processed
  // only for other versions, and must be before the notification is handed to the array.
  if (builder.get_version() != sarif_version::v2_1_0)
    notification->drain_worklist(builder);
  m_notifications_arr->append(notification.release());
}

// Call this once, after the last notification: the array is moved into the object here, and
// add_notification_for_ice needs it. Success is false if an internal error was noted earlier or
// the context reports failure; nothing here turns it back to true. The end time is taken last so
// that it covers the hooks' work too.
void sarif_invocation::prepare_to_flush(sarif_builder &builder) {
  context &ctx = builder.get_context();
  if (ctx.execution_failed_p())
    m_success = false;
  set_bool("executionSuccessful", m_success);
  set("toolExecutionNotifications", std::move(m_notifications_arr));
  if (const client_data_hooks *hooks = ctx.m_client_data_hooks)
    hooks->add_invocation_properties(*this);
  set("endTimeUtc", make_utc_timestamp());
}

namespace {

constexpr int max_backtrace_frames = 20;

// Matches a whole function name, with or without a parameter list, since names may arrive
// demangled or raw. "main" and "main(int, char**)" both match, while "main_loop" does not, because
// the character after the prefix is "_".
bool stop_name_p(const char *name) {
  static const char *const stop_names[] = {"main", "toplev::main", "execute_one_pass",
                                           "compile_file"};
  for (const char *stop : stop_names) {
    size_t len = std::strlen(stop);
    if (std::strncmp(name, stop, len) == 0 && (name[len] == '\0' || name[len] == '('))
      return true;
  }
  return false;
}

// The reporting machinery itself is of no interest at the top of the
// stack.
bool reporting_code_p(const char *filename) {
  const char *base = path_basename(filename);
  return std::strcmp(base, "context.cc") == 0 ||
         std::strcmp(base, "diagnostic-global-context.cc") == 0;
}

// Parameters, qualifiers and full names of standard abbreviations.
constexpr int frame_demangle_options =
    demangle_with_parameters | demangle_ansi_style | demangle_verbose | demangle_itanium_style;

} // namespace

// Called for one stack frame at a time, innermost first, with the array being filled as data.
// Returning 0 goes on to the next frame and 1 ends the walk. A frame with neither file nor
// function is passed over and does not count towards the limit.
int sarif_backtrace_frame_callback(void *data, uintptr_t pc, const char *filename, int lineno,
                                   const char *function) {
  auto *frames = static_cast<json::array *>(data);
  if (!filename && !function)
    return 0;
  // Applies only while nothing has been recorded, so it trims the top of the stack; a later frame
  // from the same files is kept.
  if (frames->length() == 0 && filename && reporting_code_p(filename))
    return 0;
  // Tested before appending, so the array never exceeds 20 entries.
  if (frames->length() >= max_backtrace_frames)
    return 1;
  char *demangled = function ? demangle_itanium_symbol(function, frame_demangle_options) : nullptr;
  // Falls back to the raw symbol when demangling gives nothing. The name may point into the
  // demangled buffer, so that buffer is freed only after the last use of the name, on both ways
  // out.
  const char *name = demangled ? demangled : function;
  if (name && stop_name_p(name)) {
    free(demangled);
    return 1;
  }
  auto frame = std::make_unique<json::object>();
  char pc_text[128];
  std::snprintf(pc_text, sizeof pc_text, "0x%lx", (unsigned long)pc);
  frame->set_string("pc", pc_text);
  if (name)
    frame->set_string("function", name);
  if (filename)
    frame->set_string("filename", filename);
  frame->set_integer("lineno", lineno);
  frames->append(frame.release());
  free(demangled);
  return 0;
}

// Returns null when no backtrace state can be made or no frame was kept, so that
// add_notification_for_ice writes no empty backtrace.
std::unique_ptr<json::object> sarif_builder::make_backtrace_object() {
  auto frames = std::make_unique<json::array>();
  if (backtrace_state *state = create_backtrace_state(nullptr, 0, nullptr, nullptr))
    capture_backtrace(state, 5, sarif_backtrace_frame_callback, nullptr, frames.get());
  if (frames->length() == 0)
    return nullptr;
  auto result = std::make_unique<json::object>();
  result->set("frames", std::move(frames));
  return result;
}

} // namespace diagnostics
