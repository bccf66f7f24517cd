/*
 * Answers a native option by reading the host's CPU description and matching it against the
 * driver's tables. The spec function picks the request and opens the file, the reader fills an
 * aarch64_cpuinfo, and aarch64_host_cpu_option turns that into option text. Failures along the way
 * travel as an empty optional and end as a result without text. A separate check on a CPU or
 * architecture word works from substrings alone and reads no file.
 */
#include "config/aarch64/driver-aarch64.h"

#include "common/config/aarch64/aarch64-common.h"
#include "portability/alloc-or-die.h"
#include "wox-assert.h"

#include <cstdlib>
#include <cstring>

namespace {

// In the order of aarch64_detect_request, because the position found here is cast to that type and
// the type indexes this array.
const char *const request_names[] = {"arch", "cpu", "tune"};

// The row that stands in for a CPU missing from the table.
const aarch64_host_cpu_row &generic_cpu() {
  for (const aarch64_host_cpu_row &cpu : aarch64_host_cpus)
    if (!std::strcmp(cpu.name, "generic-armv8-a"))
      return cpu;
  // The table must hold the generic row, since callers use the result without a check.
  wox_unreachable();
}

// The cores may be listed in either order, so both are tried: parts 0xd03 and 0xd07 match a row
// holding 0xd07d03. The mask keeps each part within its 12 bits.
const aarch64_host_cpu_row *find_pair(const aarch64_cpuinfo &info) {
  const int first = info.parts[0] & 0xfff, second = info.parts[1] & 0xfff;
  for (const aarch64_host_cpu_row &cpu : aarch64_host_cpus)
    if (cpu.implementer == info.implementer && cpu.part != -1 &&
        (cpu.part == (first << 12 | second) || cpu.part == (second << 12 | first)))
      return &cpu;
  return nullptr;
}

// An unreadable part is recorded as -1, the same value that marks rows meant to match nothing, so
// those rows are ruled out before the parts are compared.
const aarch64_host_cpu_row *find_single(const aarch64_cpuinfo &info, int variant) {
  for (const aarch64_host_cpu_row &cpu : aarch64_host_cpus)
    if (cpu.implementer == info.implementer && cpu.part != -1 && cpu.part == info.parts[0] &&
        (cpu.variant == -1 || cpu.variant == variant))
      return &cpu;
  return nullptr;
}

} // namespace

std::optional<std::string> aarch64_host_cpu_option(const aarch64_cpuinfo &info,
                                                   aarch64_detect_request request) {
  // A tune request skips the "Features" line while reading, so it must not be refused for lacking
  // features.
  const bool tune = request == aarch64_detect_request::tune;
  if (info.failed || info.part_count < 1 || info.part_count > 2 || !info.implementer_known ||
      (!tune && !info.features_done))
    return std::nullopt;
  // With one part and several variants (or none) any variant matches.
  int variant = info.variant_count > 0 ? info.variants[0] : -1;
  if (info.part_count == 1 && info.variant_count != 1)
    variant = -1;

  std::string option;
  aarch64_feature_set defaults;
  const char *const kind = request_names[int(request)];
  if (request != aarch64_detect_request::arch) {
    const aarch64_host_cpu_row *cpu =
        info.part_count == 2 ? find_pair(info) : find_single(info, variant);
    // An unknown CPU gives no tuning option, while a cpu request falls back to the generic row.
    if (!cpu && tune)
      return std::nullopt;
    if (!cpu)
      cpu = &generic_cpu();
    option = std::string("-m") + kind + "=" + cpu->name;
    defaults = cpu->flags;
  } else if (const aarch64_host_cpu_row *cpu = find_single(info, variant)) {
    const aarch64_host_arch_row &arch = aarch64_host_arches[cpu->arch];
    option = std::string("-march=") + arch.name;
    defaults = arch.flags;
  } else {
    const aarch64_host_arch_row &arch = aarch64_host_arches[int(aarch64_arch::armv8_a)];
    option = std::string("-march=") + arch.name;
    defaults = arch.flags;
  }
  // Extensions the host cannot report are assumed present only if the chosen row has them. With
  // defaults {A, B}, detected {A, D} and undetectable {B, C}, the set is {A, B, D}. Tuning takes
  // no extensions.
  if (!tune)
    option += aarch64_get_extension_string_for_isa_flags(
        info.detected | (info.undetectable & defaults), defaults);
  return option;
}

std::optional<std::string> aarch64_detect_from_file(FILE *file, aarch64_detect_request request) {
  aarch64_cpuinfo info;
  aarch64_read_cpuinfo(file, info, request == aarch64_detect_request::tune);
  return aarch64_host_cpu_option(info, request);
}

maybe_owned_text host_detect_local_cpu(int argc, const char *const *argv) {
  wox_assert(argc > 0);
  if (!argv[0])
    return {};
  int request = 0;
  while (request < 3 && std::strcmp(argv[0], request_names[request]))
    request++;
  if (request == 3)
    return {};
  const char *path = std::getenv("WOX_CPUINFO");
  FILE *file = std::fopen(path ? path : "/proc/cpuinfo", "r");
  if (!file)
    return {};
  std::optional<std::string> option =
      aarch64_detect_from_file(file, aarch64_detect_request(request));
  // Closed before the result is examined, so that both outcomes release the file.
  std::fclose(file);
  if (!option)
    return {};
  return maybe_owned_text::owned(strdup_or_die(option->c_str()));
}

maybe_owned_text is_host_cpu_not_armv8_base(int argc, const char *const *argv) {
  wox_assert(argc > 0);
  const char *word = argv[0];
  if (!word)
    return {};
  // Tested first, because "armv8-a+sve" also contains "armv8-a" and would otherwise count as the
  // base. "armv8.2-a" does not contain that text and reaches the final return.
  if (std::strstr(word, "+sve"))
    return maybe_owned_text::borrowed("");
  if (std::strstr(word, "cortex-a53") || std::strstr(word, "armv8-a"))
    return {};
  return maybe_owned_text::borrowed("");
}
