// The process's option values, their initialisation and the
// optimisation-level defaults.
#include "opts.h"

#include "block-pool.h"
#include "common/config/aarch64/aarch64-option-handler.h"
#include "diagnostic-core.h"
#include "hooks.h"
#include "wox-assert.h"

#include <cstring>

option_values global_options;
option_values global_options_set;
obstack opts_obstack;

namespace {

// The target's option entries belong to option processing; they are in
// place before main runs, so the core library names no option code.
const bool target_hooks_filled = [] {
  // These assignments run during static initialisation; the bool only gives the lambda an object
  // to initialise. The table set here is the one apply_optimization_defaults later reads back
  // through the hooks.
  common_target_hooks.handle_option = aarch64_target_handle_option;
  common_target_hooks.option_optimization_table = target_option_level_table;
  return true;
}();

// Whether a level-table rule enables its option.
bool rule_enabled(int rule, int level, bool size, bool fast, bool debug) {
  // Several rules can hold at once. With -Os (level 2, size set), rules 1, 3, 5, 6, 9 and 10 hold,
  // while 4 and 7 are shut out by size. Rule 0 has no case because it marks the end of a table.
  switch (rule) {
  case 1:
    return true;
  case 2:
    return level == 0;
  case 3:
    return level >= 1;
  case 4:
    return level >= 1 && !size && !debug;
  case 5:
    return level >= 1 && !debug;
  case 6:
    return level >= 2;
  case 7:
    return level >= 2 && !size && !debug;
  case 8:
    return level >= 3;
  case 9:
    // Size is tested separately because it comes with level 2, which the first test alone would
    // miss.
    return level >= 3 || size;
  case 10:
    return size;
  case 11:
    return fast;
  default:
    wox_unreachable();
  }
}

void apply_level_table(option_values *opts, option_values *opts_set,
                       const default_option_row *table, unsigned lang_mask,
                       const option_handlers *handlers, location_t loc, diagnostics::context *dc) {
  // The table must end with a row whose level is 0. The size value is reduced to a flag here, so
  // -Os (1) and -Oz (2) select the same rows.
  for (const default_option_row *row = table; row->level; row++)
    maybe_default_option(opts, opts_set, row, opts->optimize, opts->optimize_size != 0,
                         opts->optimize_fast != 0, opts->optimize_debug != 0, lang_mask, handlers,
                         loc, dc);
}

// All four fields are written together, so a later level option fully replaces an earlier one:
// "-Os -O3" ends with level 3 and size 0.
void set_level(option_values *opts, int level, int size, int fast, int debug) {
  opts->optimize = level;
  opts->optimize_size = size;
  opts->optimize_fast = fast;
  opts->optimize_debug = debug;
}

} // namespace

void init_option_obstack() {
  obstack_initialize(&opts_obstack, 65536, 0, obstack_chunk_alloc_pooled,
                     obstack_chunk_free_pooled);
}

void init_options_struct(option_values *opts, option_values *opts_set) {
  // The obstack is a zero-initialised global, so a nonzero chunk size shows that
  // init_option_obstack has already run.
  wox_assert(opts_obstack.chunk_size != 0);
  *opts = default_option_values;
  if (opts_set)
    std::memset(static_cast<void *>(opts_set), 0, sizeof *opts_set);
  opts->flag_signed_char = 0;
  opts->target_flags = static_cast<int>(common_target_hooks.default_target_flags);
  opts->flag_unwind_tables = common_target_hooks.unwind_tables_default;
  opts->flag_cx_method = 1;
  // The target hook comes last, so it sees a filled record and whatever it writes replaces the
  // defaults above.
  common_target_hooks.option_init_struct(opts);
}

void maybe_default_option(option_values *opts, option_values *opts_set,
                          const default_option_row *row, int level, bool size, bool fast,
                          bool debug, unsigned lang_mask, const option_handlers *handlers,
                          location_t loc, diagnostics::context *dc) {
  // These three checks match the combinations that apply_optimization_defaults sets, and together
  // they allow at most one of size, fast and debug.
  wox_assert(!size || level == 2);
  wox_assert(!fast || level == 3);
  wox_assert(!debug || level == 1);
  const option_descriptor &option = option_table[row->option_index];
  // A row whose rule fails still acts when it has no argument and its option accepts a negative
  // form and is not a parameter: the option gets the opposite value. A rule 6 row with value 1
  // therefore sets 0 at -O1. Other rows leave the option alone.
  if (rule_enabled(row->level, level, size, fast, debug))
    apply_generated_option(opts, opts_set, row->option_index, row->argument, row->value, lang_mask,
                           diagnostics::kind::unspecified, loc, handlers, true, dc);
  else if (!row->argument && !option.reject_negative && !(option.flags & OPTION_PARAMS))
    apply_generated_option(opts, opts_set, row->option_index, nullptr, row->value == 0 ? 1 : 0,
                           lang_mask, diagnostics::kind::unspecified, loc, handlers, true, dc);
}

void apply_optimization_defaults(option_values *opts, option_values *opts_set,
                                 const decoded_option *decoded, unsigned count, location_t loc,
                                 unsigned lang_mask, const option_handlers *handlers,
                                 diagnostics::context *dc) {
  bool openacc = false;
  // The scan starts at entry 1 and the last valid level option wins, because each one overwrites
  // the fields of the one before.
  for (unsigned i = 1; i < count; i++) {
    const decoded_option &d = decoded[i];
    switch (d.code) {
    case OPT_O: {
      // A bare -O means level 1.
      if (!d.argument || !*d.argument) {
        set_level(opts, 1, 0, 0, 0);
        break;
      }
      int error = 0;
      int64_t level = parse_integral_argument(d.argument, &error, false);
      // A malformed argument is reported and the level chosen so far stays in force.
      if (error) {
        error_at(loc, "argument to %<-O%> should be a non-negative integer, %<g%>, %<s%>, %<z%> or "
                      "%<fast%>");
        break;
      }
      // A number too large for 64 bits reads as -1: it is above 255 too.
      set_level(opts, level < 0 || level > 255 ? 255 : int(level), 0, 0, 0);
      break;
    }
    case OPT_Ofast:
      set_level(opts, 3, 0, 1, 0);
      break;
    case OPT_Og:
      set_level(opts, 1, 0, 0, 1);
      break;
    case OPT_Os:
      set_level(opts, 2, 1, 0, 0);
      break;
    case OPT_Oz:
      set_level(opts, 2, 2, 0, 0);
      break;
    case OPT_fopenacc:
      // Once a positive -fopenacc has been seen, the flag stays set for the rest of the scan.
      openacc |= d.value != 0;
      break;
    default:
      break;
    }
  }

  apply_level_table(opts, opts_set, suite_option_level_table, lang_mask, handlers, loc, dc);

  // Each adjustment here is skipped when opts_set marks its field, so an explicit choice survives.
  // With -Os and no marks, both the level 2 and the size adjustments apply.
  if (openacc && !opts_set->flag_ipa_pta)
    opts->flag_ipa_pta = 1;
  if (opts->optimize >= 2 && !opts_set->param_max_fields_for_field_sensitive)
    opts->param_max_fields_for_field_sensitive = 100;
  if (opts->optimize_size && !opts_set->param_min_crossjump_insns)
    opts->param_min_crossjump_insns = 1;
  if (opts->optimize_debug && !opts_set->param_max_combine_insns)
    opts->param_max_combine_insns = 2;

  // The target's rows are applied last, after the general table and the adjustments above, using
  // the same final level fields.
  apply_level_table(opts, opts_set, common_target_hooks.option_optimization_table, lang_mask,
                    handlers, loc, dc);
}

const char *prefixed_dump_base_name(const option_values *opts) {
  // The base must be set, since strchr cannot take null. A base such as "sub/a.c" yields null even
  // when a dump directory is given.
  wox_assert(opts->opt_dumpbase);
  if (std::strchr(opts->opt_dumpbase, '/') || !opts->opt_dumpdir)
    return nullptr;
  return option_concat(opts->opt_dumpdir, opts->opt_dumpbase, nullptr);
}
