// Stand-in for the assertion reporter until the diagnostics engine provides
// the internal-error path: name the place and abort.
#include "wox-assert.h"

#include <cstdio>
#include <cstdlib>

void report_assertion_failure(const char *file, int line, const char *function) {
  std::fprintf(stderr, "internal error: assertion failed in %s, at %s:%d\n", function, file, line);
  std::abort();
}
