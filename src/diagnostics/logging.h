// The diagnostics log: an indented trace of what the engine does, written
// when WOX_DIAGNOSTICS_LOG is set, for the people who maintain the engine.
#pragma once

#include "diagnostics/kinds.h"
#include "diagnostics/output-file.h"

#include <cstdint>
#include <cstdio>

namespace diagnostics {

class diagnostics_logger {
public:
  explicit diagnostics_logger(output_file outfile);

  FILE *get_stream() const { return m_outfile.get_open_file(); }
  int get_indent() const { return m_depth * 2; }

  void print_indent();
  void print_newline();
  void log_line(const char *format, ...) __attribute__((format(printf, 2, 3)));
  // "RESULT <- FUNCTION_NAME"
  void log_bool_result(const char *function_name, bool result);

  void inc_depth() { m_depth++; }
  void dec_depth() { m_depth--; }

private:
  output_file m_outfile;
  // The log writes as it goes, so no output may write its file too.
  stream_claim m_stream_claim;
  int m_depth;
};

// One call line, "NAME (FIELD, FIELD, ...)": the constructor writes the
// indentation and the name, each field adds itself, the destructor closes
// the line. Used as a temporary: log_call(logger, "warning").option(5);
class log_call {
public:
  log_call(diagnostics_logger &logger, const char *function_name);
  ~log_call();
  log_call(const log_call &) = delete;
  log_call &operator=(const log_call &) = delete;

  log_call &location(const char *name, uint64_t loc);
  log_call &pointer(const char *name, const void *address);
  log_call &option(option_id id);
  log_call &kind_field(const char *name, kind k);
  log_call &count(const char *name, int64_t n);
  log_call &message(const char *name, const char *format);

private:
  void add_any_comma();

  diagnostics_logger &m_logger;
  bool m_first_field = true;
};

// Raises the log's depth for the life of the scope; does nothing without a
// log.
class auto_inc_log_depth {
public:
  explicit auto_inc_log_depth(diagnostics_logger *logger) : m_logger(logger) {
    if (m_logger)
      m_logger->inc_depth();
  }
  ~auto_inc_log_depth() {
    if (m_logger)
      m_logger->dec_depth();
  }
  auto_inc_log_depth(const auto_inc_log_depth &) = delete;
  auto_inc_log_depth &operator=(const auto_inc_log_depth &) = delete;

private:
  diagnostics_logger *m_logger;
};

} // namespace diagnostics
