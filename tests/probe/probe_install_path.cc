// wox-probe install-path: what an installation path translates to.
// Words and output: docs/probe.md, section "Driver".
#include "probe.h"

#include "wox-prefix.h"

#include <cstdio>
#include <cstdlib>

PROBE_NAMED_COMMAND(install_path, "install-path", "PATH [KEY]") {
  if (args.size() < 1 || args.size() > 2)
    return probe::usage_error("install-path");
  char *result = translate_install_path(args[0], args.size() == 2 ? args[1] : nullptr);
  std::printf("%s\n", result);
  std::free(result);
  return 0;
}
