// The AArch64 subcommands aarch64 and cpu-detect.
// Words and output: docs/probe.md, section "AArch64".
#include "probe.h"

#include "common/config/aarch64/aarch64-common.h"
#include "config/aarch64/driver-aarch64.h"
#include "diagnostic-core.h"
#include "diagnostics/context.h"
#include "diagnostics/location-text.h"

#include <cstdio>
#include <cstring>

// Passes one processor option to the AArch64 driver code and prints the outcome. The global
// context is initialized first, since a rejected value is recorded there. For mtune the validated
// core index picks a name from aarch64_cores, while march and mcpu print the rewritten text. A
// second command prints what host detection returns.
PROBE_COMMAND(aarch64, "march|mcpu|mtune VALUE") {
  if (args.size() != 2)
    return probe::usage_error("aarch64");
  const char *kind = args[0];
  const char *const value[] = {args[1]};
  progname = "wox-probe";
  global_context->initialize(1000);
  if (!std::strcmp(kind, "mtune")) {
    int core_id;
    if (!aarch64_validate_mtune(value[0], &core_id))
      return 1;
    std::printf("%s\n", aarch64_cores[core_id].name);
    return 0;
  }
  maybe_owned_text text;
  if (!std::strcmp(kind, "march"))
    text = aarch64_rewrite_march(1, value);
  else if (!std::strcmp(kind, "mcpu"))
    text = aarch64_rewrite_mcpu(1, value);
  else
    return probe::usage_error("aarch64");
  // The rewriters return text rather than a status, so a rejected value shows only in the
  // context's failure state.
  if (global_context->execution_failed_p())
    return 1;
  std::printf("%s\n", text.get());
  return 0;
}

static int probe_cpu_detect(std::span<char *const> args) {
  if (args.size() != 1)
    return probe::usage_error("cpu-detect");
  maybe_owned_text option = host_detect_local_cpu(1, args.data());
  std::printf("%s\n", option.get() ? option.get() : "(none)");
  return 0;
}

[[maybe_unused]] static const bool probe_cpu_detect_registered =
    probe::add_command({"cpu-detect", "arch|cpu|tune", probe_cpu_detect});
