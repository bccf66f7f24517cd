/*
 * Adds up the user and system time getrusage reports for this process, or gives 0 when the call
 * fails.
 */
#include "portability/cpu-time.h"

#include <sys/resource.h>

int64_t cpu_time_microseconds() {
  struct rusage usage;
  if (getrusage(RUSAGE_SELF, &usage) != 0)
    return 0;
  return int64_t(usage.ru_utime.tv_sec) * 1000000 + usage.ru_utime.tv_usec +
         int64_t(usage.ru_stime.tv_sec) * 1000000 + usage.ru_stime.tv_usec;
}
