// Runs wox-probe with its standard error on a pseudo-terminal, so that the
// probe sees a terminal as a user's shell would give it one, and returns
// the bytes the terminal received.
#pragma once

#include "probe-run.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace probe_run {

// ENV as for run_probe; the terminal is raw, so the bytes come back as
// written (no newline becomes a carriage return and a newline).
inline run_result run_probe_on_terminal(const scratch_directory &dir,
                                        const std::vector<std::string> &words,
                                        const std::vector<std::string> &env = {}) {
  run_result result;
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(master, 0);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
    return result;
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  EXPECT_GE(terminal, 0);
  if (terminal < 0) {
    close(master);
    return result;
  }
  termios mode;
  tcgetattr(terminal, &mode);
  cfmakeraw(&mode);
  tcsetattr(terminal, TCSANOW, &mode);
  // Read while the probe writes, so that it never waits on a full terminal;
  // reading ends when no one holds the terminal open any more.
  std::string received;
  std::thread reader([master, &received] {
    char chunk[4096];
    for (ssize_t n; (n = read(master, chunk, sizeof chunk)) > 0;)
      received.append(chunk, size_t(n));
  });
  result = run_probe(dir, words, env, {}, -1, terminal);
  close(terminal);
  reader.join();
  close(master);
  result.err = received;
  return result;
}

} // namespace probe_run
