// The checks a compiling program runs once all its options are in: options
// that cannot work together are reported and switched off.
#include "opts-handler.h"

#include "diagnostic-core.h"
#include "hooks.h"
#include "opts-sanitizers.h"

namespace {

// Kinds of unwind information (the target's except_unwind_info).
constexpr int unwind_sjlj = 1;
// check_block_partitioning compares against this value with >= but matches unwind_sjlj exactly, so
// 1, 4 and anything higher rule out partitioning, while 0, 2 and 3 pass.
constexpr int unwind_target = 4;
constexpr int stack_reuse_none = 0;
constexpr int auto_init_zero = 2;
constexpr int stack_protect_strong = 3;
constexpr int live_patching_inline_only_static = 1;
constexpr int excess_precision_fast = 1;

// Pairs a member pointer with the option's spelling, so that one loop can read the same field in
// both opts and opts_set and name it in the error.
struct ipa_option {
  int option_values::*field;
  const char *text;
};

// What -flive-patching=inline-only-static takes away beside the rest.
constexpr ipa_option static_only_options[] = {
    {&option_values::flag_ipa_cp_clone, "-fipa-cp-clone"},
    {&option_values::flag_ipa_sra, "-fipa-sra"},
    {&option_values::flag_partial_inlining, "-fpartial-inlining"},
    {&option_values::flag_ipa_cp, "-fipa-cp"}};

// What both live-patching levels take away.
constexpr ipa_option live_patching_options[] = {
    {&option_values::flag_ipa_bit_cp, "-fipa-bit-cp"},
    {&option_values::flag_ipa_vrp, "-fipa-vrp"},
    {&option_values::flag_ipa_pta, "-fipa-pta"},
    {&option_values::flag_ipa_reference, "-fipa-reference"},
    {&option_values::flag_ipa_ra, "-fipa-ra"},
    {&option_values::flag_ipa_icf, "-fipa-icf"},
    {&option_values::flag_ipa_icf_functions, "-fipa-icf-functions"},
    {&option_values::flag_ipa_icf_variables, "-fipa-icf-variables"},
    {&option_values::flag_ipa_pure_const, "-fipa-pure-const"},
    {&option_values::flag_ipa_reference_addressable, "-fipa-reference-addressable"},
    {&option_values::flag_ipa_stack_alignment, "-fipa-stack-alignment"}};

// A non-zero field in opts_set marks an option that was set explicitly. If it is also on in opts,
// the clash is an error and the field keeps its value; an option that is on merely by default is
// cleared without a message.
void disable_for_live_patching(option_values *opts, option_values *opts_set, location_t loc,
                               const ipa_option &option, const char *level) {
  if (opts_set->*option.field && opts->*option.field)
    error_at(loc, "%qs is incompatible with %qs", option.text, level);
  else
    opts->*option.field = 0;
}

// Expects a non-zero flag_live_patching, which the caller checks. inline-only-static applies both
// tables, any other level just the second one.
void control_options_for_live_patching(option_values *opts, option_values *opts_set,
                                       location_t loc) {
  const bool static_only = opts->flag_live_patching == live_patching_inline_only_static;
  // Reporting LTO does not end the function: the incompatible IPA options are still gone through,
  // so their clashes can be reported in the same run.
  if (opts->flag_lto)
    sorry_at(loc, "live patching (with %qs) is not supported with LTO",
             static_only ? "inline-only-static" : "inline-clone");
  if (static_only)
    for (const ipa_option &option : static_only_options)
      disable_for_live_patching(opts, opts_set, loc, option, "-flive-patching=inline-only-static");
  const char *both = "-flive-patching=inline-only-static|inline-clone";
  for (const ipa_option &option : live_patching_options)
    disable_for_live_patching(opts, opts_set, loc, option, both);
  // Follows the rule of disable_for_live_patching: an explicit -fipa-modref is an error and stays
  // on, a default one is silently cleared.
  if (opts_set->flag_ipa_modref && opts->flag_ipa_modref)
    error_at(loc, "%<-fipa-modref%> is incompatible with %qs", both);
  else
    opts->flag_ipa_modref = 0;
}

void check_sanitizers(option_values *opts, option_values *opts_set, location_t loc) {
  // Either bit satisfies the two pointer checks below: pointer-compare with the user or the kernel
  // address sanitizer passes, pointer-compare alone is reported.
  const uint64_t address_bits = SANITIZE_USER_ADDRESS | SANITIZE_KERNEL_ADDRESS;
  if ((opts->sanitize_mask & SANITIZE_POINTER_COMPARE) && !(opts->sanitize_mask & address_bits))
    error_at(loc, "%<-fsanitize=pointer-compare%> must be combined with %<-fsanitize=address%> "
                  "or %<-fsanitize=kernel-address%>");
  if ((opts->sanitize_mask & SANITIZE_POINTER_SUBTRACT) && !(opts->sanitize_mask & address_bits))
    error_at(loc, "%<-fsanitize=pointer-subtract%> must be combined with %<-fsanitize=address%> "
                  "or %<-fsanitize=kernel-address%>");
  report_conflicting_sanitizer_options(opts, loc, SANITIZE_THREAD, SANITIZE_ADDRESS);
  report_conflicting_sanitizer_options(opts, loc, SANITIZE_THREAD, SANITIZE_HWADDRESS);
  report_conflicting_sanitizer_options(opts, loc, SANITIZE_LEAK, SANITIZE_THREAD);
  report_conflicting_sanitizer_options(opts, loc, SANITIZE_HWADDRESS, SANITIZE_ADDRESS);
  report_conflicting_sanitizer_options(opts, loc, SANITIZE_KERNEL_HWADDRESS,
                                       SANITIZE_USER_HWADDRESS);
  report_conflicting_sanitizer_options(opts, loc, SANITIZE_USER_ADDRESS, SANITIZE_KERNEL_ADDRESS);
  report_conflicting_sanitizer_options(opts, loc, SANITIZE_MEMTAG_STACK, SANITIZE_HWADDRESS);
  report_conflicting_sanitizer_options(opts, loc, SANITIZE_MEMTAG_STACK, SANITIZE_ADDRESS);
  // Needs the parameter to be both set explicitly and zero; a zero that nobody asked for gives no
  // warning.
  if ((opts->sanitize_mask & SANITIZE_MEMTAG_STACK) && opts_set->param_hwasan_random_frame_tag &&
      !opts->param_hwasan_random_frame_tag)
    warning_at(loc, 0,
               "%<--param hwasan-random-frame-tag=0%> is ignored when "
               "%<-fsanitize=memtag-stack%> is present");
  // The test looks for any common bit, so a row whose mask holds several bits is reported as soon
  // as one of them is in the recover mask.
  for (const sanitizer_row &row : sanitizer_table) {
    if ((opts->sanitize_recover_mask & row.mask) && !row.can_recover)
      error_at(loc, "%<-fsanitize-recover=%s%> is not supported", row.name);
  }
  for (const sanitizer_row &row : sanitizer_table) {
    // -fsanitize-trap=all and =undefined may carry the vptr bit, which only
    // switches vptr checking off.
    if ((opts->sanitize_trap_mask & row.mask) && !row.can_trap && row.mask != SANITIZE_VPTR)
      error_at(loc, "%<-fsanitize-trap=%s%> is not supported", row.name);
  }
  // Tests the user address bit alone, so kernel address sanitizing by itself leaves
  // flag_stack_reuse as it was.
  if ((opts->sanitize_mask & SANITIZE_USER_ADDRESS) &&
      opts->flag_sanitize_address_use_after_scope) {
    // Stack reuse is forced to none in every case that gets here; the error is added just when
    // another setting was chosen explicitly, so a differing default changes quietly.
    if (opts->flag_stack_reuse != stack_reuse_none && opts_set->flag_stack_reuse)
      error_at(loc, "%<-fsanitize-address-use-after-scope%> requires %<-fstack-reuse=none%> "
                    "option");
    opts->flag_stack_reuse = stack_reuse_none;
  }
}

// The unwind kind comes from the target hook and may depend on the options, so it is asked for
// here, once the options are in, and serves all three tests.
void check_block_partitioning(option_values *opts, option_values *opts_set, location_t loc) {
  const int unwind = common_target_hooks.except_unwind_info(opts);
  const bool unwind_unsupported = unwind == unwind_sjlj || unwind >= unwind_target;
  // Falls back to plain block reordering, which is turned on even if it was off before. The note
  // appears just for an explicit request, since partitioning may also be on by default.
  auto switch_off = [&](const char *message) {
    if (opts_set->flag_reorder_blocks_and_partition)
      inform(loc, message);
    opts->flag_reorder_blocks_and_partition = 0;
    opts->flag_reorder_blocks = 1;
  };
  // Each of the three tests requires partitioning to be still on. The first one that matches
  // clears the flag, so at most one note is given and the order decides which.
  if (opts->flag_exceptions && opts->flag_reorder_blocks_and_partition && unwind_unsupported)
    switch_off("%<-freorder-blocks-and-partition%> does not work with exceptions on this "
               "architecture");
  // Covers unwind tables on a target that does not produce them by default. Where they are the
  // default, the next test takes the case and blames the architecture instead.
  if (opts->flag_unwind_tables && !common_target_hooks.unwind_tables_default &&
      opts->flag_reorder_blocks_and_partition && unwind_unsupported)
    switch_off("%<-freorder-blocks-and-partition%> does not support unwind info on this "
               "architecture");
  if (opts->flag_reorder_blocks_and_partition &&
      (!common_target_hooks.have_named_sections ||
       (opts->flag_unwind_tables && common_target_hooks.unwind_tables_default &&
        unwind_unsupported)))
    switch_off("%<-freorder-blocks-and-partition%> does not work on this architecture");
}

void check_debug_tracking(option_values *opts, option_values *opts_set, location_t loc) {
  // The level is tested before the format, and the else keeps it to one warning. With level 1,
  // tracking is cleared whatever the format; with level 2 and no DWARF, the second branch clears
  // it.
  if (opts->flag_var_tracking && opts->debug_info_level < 2) {
    if (opts_set->flag_var_tracking)
      warning_at(loc, 0, "variable tracking requested, but useless unless producing debug info");
    opts->flag_var_tracking = 0;
  } else if (opts->flag_var_tracking && !dwarf_debuginfo_p(opts)) {
    if (opts_set->flag_var_tracking)
      warning_at(loc, 0, "variable tracking requested, but not supported by this debug format");
    opts->flag_var_tracking = 0;
  }
  // Warns without changing either option, and just when the assignments were requested explicitly.
  if (opts->flag_var_tracking_assignments && opts_set->flag_var_tracking_assignments &&
      (opts->flag_selective_scheduling || opts->flag_selective_scheduling2))
    warning_at(loc, 0, "var-tracking-assignments changes selective scheduling");
}

} // namespace

// Uses opts for the values in effect and opts_set to tell explicit choices from defaults: a
// default that does not fit is mostly adjusted in silence, an explicit one is reported. The order
// matters where one step clears a flag that a later step reads.
void check_option_consistency(option_values *opts, option_values *opts_set, location_t loc) {
  // Must come before the toplevel-reorder test: it clears that flag, so the next block runs too.
  // Section anchors are already 0 by then, which keeps them from being reported twice.
  if (!opts->flag_unit_at_a_time) {
    if (opts->flag_section_anchors && opts_set->flag_section_anchors)
      error_at(loc, "section anchors must be disabled when unit-at-a-time is disabled");
    opts->flag_section_anchors = 0;
    // Just the value 1 is an error; any other non-zero value is cleared without a message.
    if (opts->flag_toplevel_reorder == 1)
      error_at(loc, "toplevel reorder must be disabled when unit-at-a-time is disabled");
    opts->flag_toplevel_reorder = 0;
  }
  if (!opts->flag_toplevel_reorder) {
    if (opts->flag_section_anchors && opts_set->flag_section_anchors)
      error_at(loc, "section anchors must be disabled when toplevel reorder is disabled");
    opts->flag_section_anchors = 0;
  }

  // Hardening fills in what was left open and never overrides an explicit choice. With no
  // stack-protector option the level becomes 3; an explicit 3 passes silently; an explicit 1 is
  // kept and draws the -Whardened warning.
  if (opts->flag_hardened) {
    if (!opts_set->flag_trivial_auto_var_init)
      opts->flag_trivial_auto_var_init = auto_init_zero;
    else if (opts->flag_trivial_auto_var_init != auto_init_zero)
      warning_at(loc, OPT_Whardened,
                 "%<-ftrivial-auto-var-init=zero%> is not enabled by %<-fhardened%> because it "
                 "was specified on the command line");
    if (!opts_set->flag_stack_protect)
      opts->flag_stack_protect = stack_protect_strong;
    else if (opts->flag_stack_protect != stack_protect_strong)
      warning_at(loc, OPT_Whardened,
                 "%<-fstack-protector-strong%> is not enabled by %<-fhardened%> because it was "
                 "specified on the command line");
  }

  if (opts->flag_lto) {
    // Without the linker plug-in only fat objects can be linked.
    if (!opts->flag_fat_lto_objects) {
      if (opts_set->flag_fat_lto_objects)
        error_at(loc, "%<-fno-fat-lto-objects%> are supported only with linker plugin");
      // Set after the error as well, so from here on LTO implies fat objects.
      opts->flag_fat_lto_objects = 1;
    }
    if (opts->debug_split_dwarf) {
      inform(loc, "%<-gsplit-dwarf%> is not supported with LTO, disabling");
      opts->debug_split_dwarf = 0;
    }
  }
  // Any explicit partitioning choice clashes, whichever it is; neither option is changed.
  if (opts->flag_ipa_reorder_for_locality && opts_set->flag_lto_partition)
    error_at(loc, "%<-fipa-reorder-for-locality%> is incompatible with an explicit %qs option",
             "-flto-partition");

  if (opts->flag_split_stack && !common_target_hooks.supports_split_stack(true, opts)) {
    error_at(loc, "%<-fsplit-stack%> is not supported by this compiler configuration");
    opts->flag_split_stack = 0;
  }

  check_sanitizers(opts, opts_set, loc);
  if (opts->flag_live_patching)
    control_options_for_live_patching(opts, opts_set, loc);
  if (opts->flag_vtable_verify && opts->flag_lto)
    sorry_at(loc, "vtable verification is not supported with LTO");
  check_debug_tracking(opts, opts_set, loc);
  // The warning option has no effect without an explicit -fstrict-flex-arrays, so it is switched
  // off after saying so.
  if (opts->warn_strict_flex_arrays && !opts_set->flag_strict_flex_arrays) {
    warning_at(loc, OPT_Wstrict_flex_arrays,
               "%<-Wstrict-flex-arrays%> is ignored when %<-fstrict-flex-arrays%> is not present");
    opts->warn_strict_flex_arrays = 0;
  }
  check_block_partitioning(opts, opts_set, loc);
}

// True just when all six settings agree; changing a single one, for example turning errno handling
// back on, makes it false. It looks at the resulting values, not at which option set them.
bool fast_math_in_effect(const option_values *opts) {
  return !opts->flag_trapping_math && opts->flag_unsafe_math_optimizations &&
         opts->flag_finite_math_only && !opts->flag_signed_zeros && !opts->flag_math_errno &&
         opts->flag_excess_precision == excess_precision_fast;
}
