// The spec functions that turn -march= and -mcpu= values into the
// architecture text the assembler is given.
#include "common/config/aarch64/aarch64-common.h"

#include "portability/alloc-or-die.h"
#include "wox-assert.h"

namespace {

// ARCH_ID must be a row position in aarch64_arches. The text is duplicated because the local
// string ends with this function while the result lives on.
maybe_owned_text arch_text(int arch_id, aarch64_feature_set flags) {
  const aarch64_arch_row &arch = aarch64_arches[arch_id];
  std::string text = arch.name;
  text += aarch64_get_extension_string_for_isa_flags(flags, arch.flags);
  return maybe_owned_text::owned(strdup_or_die(text.c_str()));
}

} // namespace

// The last argument is the one used. If it does not validate, the error has already been reported
// and the result is an empty text.
maybe_owned_text aarch64_rewrite_march(int argc, const char *const *argv) {
  wox_assert(argc > 0);
  int arch_id;
  aarch64_feature_set flags;
  if (!aarch64_validate_march(argv[argc - 1], &arch_id, &flags))
    return maybe_owned_text::borrowed("");
  return arch_text(arch_id, flags);
}

maybe_owned_text aarch64_rewrite_mcpu(int argc, const char *const *argv) {
  wox_assert(argc > 0);
  int core_id;
  aarch64_feature_set flags;
  if (!aarch64_validate_mcpu(argv[argc - 1], &core_id, &flags))
    return maybe_owned_text::borrowed("");
  // The name comes from the core's architecture but the flags from the parsed CPU value, modifiers
  // included.
  return arch_text(aarch64_cores[core_id].arch_id, flags);
}
