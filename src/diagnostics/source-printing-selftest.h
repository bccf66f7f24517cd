// A diagnostics context for tests of quoting and of the outputs built on
// it: initialised, colour off, caret and labels on, and widths fixed
// whatever the terminal, so that results do not depend on where they run.
#pragma once

#include "diagnostics/context.h"

class rich_location;

namespace diagnostics {

class selftest_diagnostic_context : public context {
public:
  selftest_diagnostic_context();
  ~selftest_diagnostic_context();
  selftest_diagnostic_context(const selftest_diagnostic_context &) = delete;
  selftest_diagnostic_context &operator=(const selftest_diagnostic_context &) = delete;

  // Reports GMSGID as kind K at RICHLOC; whether it was shown.
  bool report(kind k, rich_location &richloc, const char *gmsgid, ...)
      __attribute__((format(printf, 4, 5)));
};

} // namespace diagnostics
