// The driver's host CPU detection for -march=native, -mcpu=native and
// -mtune=native, and the check behind the Cortex-A53 erratum options.
#pragma once

#include "config/aarch64/host-cpuinfo.h"
#include "maybe-owned-text.h"

#include <optional>
#include <string>

enum class aarch64_detect_request { arch, cpu, tune };

// The option that describes the CPU INFO was read from ("-march=...",
// "-mcpu=..." or "-mtune=..."), or nothing when detection fails.
std::optional<std::string> aarch64_host_cpu_option(const aarch64_cpuinfo &info,
                                                   aarch64_detect_request request);

// Reads FILE and answers REQUEST as above.
std::optional<std::string> aarch64_detect_from_file(FILE *file, aarch64_detect_request request);

// The spec function "local_cpu_detect" (ARGV[0] "arch", "cpu" or "tune"):
// reads the file that WOX_CPUINFO names, else "/proc/cpuinfo". Every failure
// gives no text.
maybe_owned_text host_detect_local_cpu(int argc, const char *const *argv);

// The spec function "is_local_not_armv8_base": true (an empty text) unless
// ARGV[0] names a CPU or architecture of the Armv8-A base, which may need
// the Cortex-A53 erratum workarounds.
maybe_owned_text is_host_cpu_not_armv8_base(int argc, const char *const *argv);
