// The pp subcommand's output in directives-only and traditional mode.
// Words and output: docs/probe.md, section "Preprocessor".
#include "pp-token-line.h"
#include "preproc-session.h"

#include "input.h"
#include "libpreproc/traditional-internal.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// The tokens of one output line.
pp_token_line run;

// The blanks that began the line of a directive: they are written only
// when tokens follow on that line (a module control line, an #embed), so
// that markers and text after a directive start their line.
std::string line_indent;

// The marker printed last while nothing has been written after it: a
// location that names the same place repeats it.
struct {
  bool current = false;
  unsigned line = 0;
  std::string file;
} last_marker;

void end_token_run() {
  if (run.written)
    std::fputc('\n', stdout);
  run = {};
}

// Before a marker or a line of its own.
void end_line_for_marker() {
  end_token_run();
  line_indent.clear();
}

void note_marker(unsigned line, const char *file) {
  last_marker.current = true;
  last_marker.line = line;
  last_marker.file = file ? file : "";
}

void begin_output() {
  last_marker.current = false;
  std::fputs(line_indent.c_str(), stdout);
  line_indent.clear();
}

void write_token(cpp_preprocessor *reader, const cpp_token *token) {
  if (token->type == CPP_PRAGMA_EOL)
    return;
  if (!run.written)
    begin_output();
  run.take(reader, token);
}

// Text runs end either at a line break or, before a directive or a module
// control line, after the blanks that begin its line.
void write_text(const unsigned char *text, std::size_t length) {
  end_token_run();
  std::size_t whole = length;
  while (whole > 0 && text[whole - 1] != '\n')
    whole--;
  if (whole > 0) {
    begin_output();
    std::fwrite(text, 1, whole, stdout);
  }
  line_indent.assign(reinterpret_cast<const char *>(text) + whole, length - whole);
}

void dironly_task(cpp_preprocessor *reader, cpp_dironly_task task, void *data, ...) {
  va_list args;
  va_start(args, data);
  switch (task) {
  case DIRONLY_TEXT: {
    va_arg(args, std::uint32_t);
    const auto *text = va_arg(args, const unsigned char *);
    const std::size_t length = va_arg(args, std::size_t);
    write_text(text, length);
    break;
  }
  case DIRONLY_LOCATION: {
    const location_t location = va_arg(args, location_t);
    end_line_for_marker();
    if (probe::markers_requested()) {
      const expanded_location where = expand_location(location);
      const char *file = where.file ? where.file : "";
      if (last_marker.current && last_marker.line == unsigned(where.line) &&
          last_marker.file == file)
        break;
      std::printf("# %d \"%s\"\n", where.line, file);
      note_marker(unsigned(where.line), file);
    }
    break;
  }
  case DIRONLY_TOKEN: {
    const auto *token = va_arg(args, const cpp_token *);
    write_token(reader, token);
    break;
  }
  }
  va_end(args);
}

} // namespace

void write_unexpanded_text(cpp_preprocessor *reader) {
  if (cpp_reader_options(reader)->traditional) {
    while (_cpp_read_trad_line(reader)) {
      const unsigned char *base = nullptr;
      std::size_t length = 0;
      _cpp_trad_output(reader, &base, &length);
      std::fwrite(base, 1, length, stdout);
    }
    return;
  }
  run = {};
  line_indent.clear();
  last_marker = {};
  probe::marker_line_end = end_line_for_marker;
  probe::marker_printed = note_marker;
  cpp_directive_only_process(reader, nullptr, dironly_task);
  end_token_run();
}
