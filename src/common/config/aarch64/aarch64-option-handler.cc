#include "common/config/aarch64/aarch64-option-handler.h"

#include "config/aarch64/aarch64-isa-tables.h"
#include "options.h"

namespace {

// The target_flags bit an option row sets or clears.
int target_flag_of(size_t code) {
  return int(option_table[code].variable_value);
}

void set_target_flag(option_values *opts, size_t code, bool on) {
  if (on)
    opts->target_flags |= target_flag_of(code);
  else
    opts->target_flags &= ~target_flag_of(code);
}

} // namespace

void aarch64_set_isa_flags(const option_values *opts, aarch64_isa_flags *isa,
                           aarch64_feature_set flags) {
  isa->isa = flags;
  isa->effective = flags;
  // Without floating-point and SIMD registers, everything that "+nofp" would
  // turn off goes.
  if (opts->target_flags & target_flag_of(OPT_mgeneral_regs_only))
    isa->effective &= ~aarch64_extensions[size_t(aarch64_ext::fp)].flags_off;
}

bool aarch64_handle_option(option_values *opts, aarch64_isa_flags *isa, size_t code,
                           const char *arg, int value) {
  switch (code) {
  case OPT_march_:
    opts->aarch64_arch = arg;
    break;
  case OPT_mcpu_:
    opts->aarch64_cpu = arg;
    break;
  case OPT_mtune_:
    opts->aarch64_tune = arg;
    break;
  case OPT_mfix_cortex_a53_835769:
    opts->aarch64_fix_cortex_a53_835769 = value;
    break;
  case OPT_mmax_vectorization:
    opts->aarch64_max_vectorization = value;
    break;
  case OPT_momit_leaf_frame_pointer:
    opts->aarch64_omit_leaf_frame_pointer = value;
    break;
  case OPT_moutline_atomics:
    opts->aarch64_outline_atomics = value;
    break;
  case OPT_mstrict_align:
    set_target_flag(opts, code, value);
    break;
  case OPT_mgeneral_regs_only:
    set_target_flag(opts, code, value);
    aarch64_set_isa_flags(opts, isa, isa->isa);
    break;
  default:
    break;
  }
  return true;
}
