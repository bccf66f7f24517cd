/*
 * Turns decoded AArch64 target options into fields of the option values record. The text options
 * and most numeric ones are stored as they come, and two options set or clear a bit in
 * target_flags. The ISA flags exist twice: the set as requested, and an effective set derived from
 * it and the general-registers bit. The requested set is kept whole, so the effective one can be
 * derived anew when that bit changes.
 */
#include "common/config/aarch64/aarch64-option-handler.h"

#include "config/aarch64/aarch64-isa-tables.h"
#include "opts-common.h"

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

void store_effective(option_values *opts, aarch64_feature_set flags) {
  opts->aarch64_effective_isa_flags_low = flags.low;
  opts->aarch64_effective_isa_flags_high = flags.high;
}

} // namespace

aarch64_feature_set aarch64_isa_flags(const option_values *opts) {
  return {opts->aarch64_isa_flags_low, opts->aarch64_isa_flags_high};
}

aarch64_feature_set aarch64_effective_isa_flags(const option_values *opts) {
  return {opts->aarch64_effective_isa_flags_low, opts->aarch64_effective_isa_flags_high};
}

// The requested set is stored before the mask is applied to the local copy, so the features that
// are masked out are not lost. The general-registers bit is read here, so it must be up to date
// before the call.
void aarch64_set_isa_flags(option_values *opts, aarch64_feature_set flags) {
  opts->aarch64_isa_flags_low = flags.low;
  opts->aarch64_isa_flags_high = flags.high;
  // Without floating-point and SIMD registers, everything that "+nofp" would
  // turn off goes.
  if (opts->target_flags & target_flag_of(OPT_mgeneral_regs_only))
    flags &= ~aarch64_extensions[size_t(aarch64_ext::fp)].flags_off;
  store_effective(opts, flags);
}

bool aarch64_handle_option(option_values *opts, size_t code, const char *arg, int64_t value) {
  switch (code) {
  // Only the text is recorded here; the ISA flags do not change until aarch64_set_isa_flags is
  // called.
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
    opts->aarch64_fix_cortex_a53_835769 = int(value);
    break;
  case OPT_mmax_vectorization:
    opts->aarch64_max_vectorization = int(value);
    break;
  case OPT_momit_leaf_frame_pointer:
    opts->aarch64_omit_leaf_frame_pointer = int(value);
    break;
  case OPT_moutline_atomics:
    opts->aarch64_outline_atomics = int(value);
    break;
  case OPT_mstrict_align:
    set_target_flag(opts, code, value);
    break;
  case OPT_mgeneral_regs_only:
    set_target_flag(opts, code, value);
    // The bit has to change first, because this call reads it. Passing the stored flags back
    // leaves them as they are and refreshes the effective set: value 1 masks the features out, a
    // later 0 brings them back.
    aarch64_set_isa_flags(opts, aarch64_isa_flags(opts));
    break;
  default:
    break;
  }
  return true;
}

bool aarch64_target_handle_option(option_values *opts, option_values *,
                                  const decoded_option *decoded) {
  return aarch64_handle_option(opts, decoded->code, decoded->argument, decoded->value);
}
