/*
 * Decodes a wait status in order: zero, normal exit, then death by signal, which is also reported.
 */
#include "archive-wrappers/tool-status.h"

#include <cstdio>
#include <cstring>
#include <sys/wait.h>

int tool_exit_status(const char *tool_path, int wait_status) {
  if (wait_status == 0)
    return 0;
  if (WIFEXITED(wait_status))
    return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) {
    int signal_number = WTERMSIG(wait_status);
    const char *description = strsignal(signal_number);
    // strsignal may return null, which must not reach a %s.
    fprintf(stderr, "%s terminated with signal %d [%s]%s\n", tool_path, signal_number,
            description ? description : "", WCOREDUMP(wait_status) ? ", core dumped" : "");
  }
  return 1;
}
