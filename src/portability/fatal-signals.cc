/*
 * Routes a fixed set of signals to one handler, skipping a signal whose current action cannot be
 * read or is to ignore it.
 */
#include "portability/fatal-signals.h"

#include <csignal>
#include <initializer_list>

void install_fatal_signal_handler(void (*handler)(int)) {
  for (int signal_number : {SIGINT, SIGHUP, SIGTERM, SIGPIPE}) {
    struct sigaction previous;
    if (sigaction(signal_number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
      continue;
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
  }
}
