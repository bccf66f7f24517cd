#include "diagnostics/logging.h"

#include <cstdarg>
#include <utility>

namespace diagnostics {

diagnostics_logger::diagnostics_logger(output_file outfile)
    : m_outfile(std::move(outfile)), m_depth(0) {
  // Made before any output, so the file is free; the log writes as it
  // goes, so no output may take it, not even one replacing every other.
  m_stream_claim.take(get_stream(), stream_claim::holder::lasting);
}

void diagnostics_logger::print_indent() {
  std::fprintf(get_stream(), "%*s", get_indent(), "");
}

void diagnostics_logger::print_newline() {
  std::fputc('\n', get_stream());
}

void diagnostics_logger::log_line(const char *format, ...) {
  print_indent();
  va_list args;
  va_start(args, format);
  std::vfprintf(get_stream(), format, args);
  va_end(args);
  print_newline();
}

void diagnostics_logger::log_bool_result(const char *function_name, bool result) {
  log_line("%s <- %s", result ? "true" : "false", function_name);
}

log_call::log_call(diagnostics_logger &logger, const char *function_name) : m_logger(logger) {
  m_logger.print_indent();
  std::fprintf(m_logger.get_stream(), "%s (", function_name);
}

log_call::~log_call() {
  std::fputc(')', m_logger.get_stream());
  m_logger.print_newline();
}

void log_call::add_any_comma() {
  if (!m_first_field)
    std::fputs(", ", m_logger.get_stream());
  m_first_field = false;
}

log_call &log_call::location(const char *name, uint64_t loc) {
  add_any_comma();
  std::fprintf(m_logger.get_stream(), "%s: %#lx", name, (unsigned long)loc);
  return *this;
}

log_call &log_call::pointer(const char *name, const void *address) {
  add_any_comma();
  std::fprintf(m_logger.get_stream(), "%s: %p", name, address);
  return *this;
}

log_call &log_call::option(option_id id) {
  add_any_comma();
  std::fprintf(m_logger.get_stream(), "%s: %i", "option_id", id);
  return *this;
}

// The log names every value a caller can pass, so that logging never turns
// a call the engine accepts into a contract failure: the real kinds by
// their debug names, the classifier's own two values by theirs, and any
// other value by its number.
log_call &log_call::kind_field(const char *name, kind k) {
  add_any_comma();
  FILE *out = m_logger.get_stream();
  if (int(k) >= 0 && int(k) <= int(kind::last_diagnostic_kind))
    std::fprintf(out, "%s: %s", name, kind_debug_name(k));
  else if (k == kind::pop)
    std::fprintf(out, "%s: pop", name);
  else if (k == kind::any)
    std::fprintf(out, "%s: any", name);
  else
    std::fprintf(out, "%s: %i", name, int(k));
  return *this;
}

log_call &log_call::count(const char *name, int64_t n) {
  add_any_comma();
  std::fprintf(m_logger.get_stream(), "%s: %ld", name, long(n));
  return *this;
}

log_call &log_call::message(const char *name, const char *format) {
  add_any_comma();
  std::fprintf(m_logger.get_stream(), "%s: \"%s\"", name, format);
  return *this;
}

} // namespace diagnostics
