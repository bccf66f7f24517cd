// The pp subcommand's output in directives-only and traditional mode.
// Words and output: docs/probe.md, section "Preprocessor".
#include "pp-token-line.h"
#include "preproc-session.h"

#include "input.h"
#include "libpreproc/traditional-internal.h"

#include <cstdarg>
#include <cstdio>

namespace {

// The tokens of one output line.
pp_token_line run;

void end_token_run() {
  if (run.written)
    std::fputc('\n', stdout);
  run = {};
}

void write_token(cpp_preprocessor *reader, const cpp_token *token) {
  if (token->type != CPP_PRAGMA_EOL)
    run.take(reader, token);
}

void dironly_task(cpp_preprocessor *reader, cpp_dironly_task task, void *data, ...) {
  va_list args;
  va_start(args, data);
  switch (task) {
  case DIRONLY_TEXT: {
    va_arg(args, std::uint32_t);
    const auto *text = va_arg(args, const unsigned char *);
    const std::size_t length = va_arg(args, std::size_t);
    end_token_run();
    std::fwrite(text, 1, length, stdout);
    break;
  }
  case DIRONLY_LOCATION: {
    const location_t location = va_arg(args, location_t);
    end_token_run();
    if (probe::markers_requested()) {
      const expanded_location where = expand_location(location);
      std::printf("# %d \"%s\"\n", where.line, where.file ? where.file : "");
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
  probe::marker_line_end = end_token_run;
  cpp_directive_only_process(reader, nullptr, dironly_task);
  end_token_run();
}
