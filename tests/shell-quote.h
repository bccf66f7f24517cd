// Quoting for the tests that hand a command line to the shell (system,
// popen): the paths they name sit under TMPDIR, which may hold blanks,
// quotes or any other byte the shell would read as syntax.
#pragma once

#include <string>
#include <string_view>

// TEXT as one word of a POSIX shell command, whatever bytes it holds.
inline std::string shell_quoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  quoted += '\'';
  return quoted;
}
