// The handler of the common option class: what each language-independent
// option does beyond storing its value.
#include "opts-handler.h"

#include "diagnostic-core.h"
#include "diagnostics/context.h"
#include "diagnostics/sarif-options.h"
#include "hooks.h"
#include "opt-suggestions.h"
#include "opts-diagnostic.h"
#include "opts-help.h"
#include "opts-sanitizers.h"
#include "opts.h"
#include "portability/alloc-or-die.h"
#include "pretty-print.h"
#include "wox-assert.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

// The arguments of --help= in the order given. The pointers are pushed without a copy, so the
// argument text must live as long as this list is used.
vec<const char *> help_option_arguments;
// Set by -fcanon-prefix-map. It is a global and not a field of option_values, so each record of
// options shares the one setting.
bool flag_canon_prefix_map;

namespace {

// Gives FIELD the value unless the user set it.
template <typename T, typename V> void set_if_unset(T &field, const T &mark, V value) {
  // MARK is the same field in opts_set, nonzero once the user chose a value. It is not changed
  // here, so a value implied by one option can still be replaced by a later one.
  if (!mark)
    field = T(value);
}

// The -falign-KIND= options and the fields of KIND.
struct alignment_option {
  // The search key: common_handle_option compares it with the code of the decoded option.
  size_t code;
  const char *kind;
  // Pointers to members let one constant table serve whichever option_values record is being
  // filled in.
  int option_values::*flag;
  const char *option_values::*text;
};

// Needs a row for each -falign-KIND= case of common_handle_option. The loop there does nothing for
// a code it cannot find, so a forgotten row would go unnoticed.
constexpr alignment_option alignment_options[] = {
    {OPT_falign_functions_, "functions", &option_values::flag_align_functions,
     &option_values::flag_align_functions_text},
    {OPT_falign_jumps_, "jumps", &option_values::flag_align_jumps,
     &option_values::flag_align_jumps_text},
    {OPT_falign_labels_, "labels", &option_values::flag_align_labels,
     &option_values::flag_align_labels_text},
    {OPT_falign_loops_, "loops", &option_values::flag_align_loops,
     &option_values::flag_align_loops_text}};

// Relies on variables called opts and opts_set being in scope where it is used.
#define SET_OPTION_IF_UNSET(FIELD, VALUE) set_if_unset(opts->FIELD, opts_set->FIELD, VALUE)

// Updates the sanitizer mask from a list, then fills in the parameters that the kernel sanitizers
// imply.
void handle_sanitize(option_values *opts, option_values *opts_set, const char *arg, int64_t value,
                     location_t loc) {
  // Only a mark that the user gave the option. It is not a set of sanitizers.
  opts_set->sanitize_mask = 1;
  opts->sanitize_mask =
      parse_sanitizer_list(arg, loc, OPT_fsanitize_, opts->sanitize_mask, value != 0, true);
  // The kernel sanitizers leave the instrumentation to the kernel's own
  // runtime unless asked otherwise.
  if (opts->sanitize_mask & SANITIZE_KERNEL_ADDRESS) {
    // An explicit setting of any of these parameters is kept, because the macro looks at opts_set
    // first.
    SET_OPTION_IF_UNSET(param_asan_instrumentation_with_call_threshold, 0);
    SET_OPTION_IF_UNSET(param_asan_globals, 0);
    SET_OPTION_IF_UNSET(param_asan_stack, 0);
    SET_OPTION_IF_UNSET(param_asan_instrument_allocas, 0);
    SET_OPTION_IF_UNSET(param_asan_use_after_return, 0);
  }
  // Tested on the accumulated mask, so this also applies when an earlier option turned the
  // sanitizer on.
  if (opts->sanitize_mask & SANITIZE_KERNEL_HWADDRESS) {
    SET_OPTION_IF_UNSET(param_hwasan_instrument_stack, 0);
    SET_OPTION_IF_UNSET(param_hwasan_random_frame_tag, 0);
    SET_OPTION_IF_UNSET(param_hwasan_instrument_allocas, 0);
  }
}

// Each letter is handled on its own, so -dpA sets both the p and the A flag. The context is needed
// only for H.
void handle_dump_letters(option_values *opts, const char *letters, diagnostics::context *dc) {
  for (const char *p = letters; *p; p++) {
    switch (*p) {
    case 'A':
      opts->flag_dump_letter_A = 1;
      break;
    case 'p':
      opts->flag_dump_letter_p = 1;
      break;
    case 'P':
      opts->flag_dump_letter_P = 1;
      // P includes what p does, so both flags are set.
      opts->flag_dump_letter_p = 1;
      break;
    case 'x':
      opts->flag_dump_letter_x = 1;
      break;
    case 'a':
      opts->flag_dump_letter_a = true;
      break;
    // Accepted without effect here. Listing these letters keeps them from the warning below.
    case 'D':
    case 'I':
    case 'M':
    case 'N':
    case 'U':
      break;
    case 'H': {
      // Let an abort leave a core file for the debugger.
      std::signal(SIGABRT, SIG_DFL);
      rlimit limit;
      if (getrlimit(RLIMIT_CORE, &limit) != 0)
        fatal_error(0, "getting core file size maximum limit: %m");
      // Raises the soft limit as far as the hard limit, which a process may do without special
      // rights.
      limit.rlim_cur = limit.rlim_max;
      if (setrlimit(RLIMIT_CORE, &limit) != 0)
        fatal_error(0, "setting core file size limit to maximum: %m");
      // Reached only after both limit calls have worked, since fatal_error does not return.
      dc->m_abort_on_error = true;
      break;
    }
    // An unknown letter gives a warning and the loop goes on, so the letters after it still count.
    default:
      warning(0, "unrecognized wox debugging option: %c", *p);
      break;
    }
  }
}

// The hints for unknown -Werror= arguments come from one list for the
// process, built at the first of them (never on an ordinary run): building
// it costs far more than a lookup.
option_suggester &werror_suggester() {
  // A function-local static is constructed on the first call, which is what delays the cost until
  // a hint is needed.
  static option_suggester suggester;
  return suggester;
}

// Turns the argument into the name of a warning option, looks that up, and either reports why it
// cannot be used or passes the change on to control_warning_option.
void handle_werror_equal(const char *arg, int64_t value, unsigned lang_mask, location_t loc,
                         const option_handlers *handlers, option_values *opts,
                         option_values *opts_set, diagnostics::context *dc) {
  // Two extra bytes, for the 'W' in front and the terminating null: "unused" has 6 characters, and
  // "Wunused" with its null fills 8 bytes.
  char *name = static_cast<char *>(malloc_or_die(std::strlen(arg) + 2));
  name[0] = 'W';
  std::strcpy(name + 1, arg);
  // The name is looked up without its leading dash. The messages below put the dash back.
  const size_t code = find_option_index(name, lang_mask);
  if (code == SPECIAL_UNKNOWN) {
    // May be null when nothing comes close, in which case the message leaves out the suggestion.
    const char *hint = werror_suggester().suggest_option(name);
    if (hint)
      error_at(loc, "%<-W%serror=%s%>: no option %<-%s%>; did you mean %<-%s%>?",
               value ? "" : "no-", arg, name, hint);
    else
      error_at(loc, "%<-W%serror=%s%>: no option %<-%s%>", value ? "" : "no-", arg, name);
  } else if (!(option_table[code].flags & OPTION_WARNING)) {
    error_at(loc, "%<-Werror=%s%>: %<-%s%> is not an option that controls warnings", arg, name);
  } else {
    const option_descriptor &row = option_table[code];
    // -Wno-error=NAME asks for a plain warning. It does not ask for the warning to be turned off.
    const diagnostics::kind kind = value ? diagnostics::kind::error : diagnostics::kind::warning;
    // For an option with a joined argument, this points at the text behind the option's own name:
    // for -Werror=stack-usage=100 it is "100". Other options get null.
    const char *argument = (row.flags & OPTION_JOINED) ? name + row.text_length : nullptr;
    control_warning_option(code, kind, argument, value != 0, loc, lang_mask, handlers, opts,
                           opts_set, dc);
  }
  // The argument passed above may point into this buffer, so it must not be freed before that call
  // has returned.
  std::free(name);
}

// A field whose frontend_set mark is on is left alone. The others are written without a look at
// opts_set, so -ffast-math replaces an earlier -ftrapping-math, while a -ftrapping-math given
// later can still change it back.
void handle_fast_math(option_values *opts, int64_t value) {
  // This mark guards the whole group. If it is on, the four fields nested below are not touched
  // either, whatever their own marks say.
  if (!opts->frontend_set_flag_unsafe_math_optimizations) {
    opts->flag_unsafe_math_optimizations = int(value);
    if (!opts->frontend_set_flag_trapping_math)
      opts->flag_trapping_math = !value;
    if (!opts->frontend_set_flag_signed_zeros)
      opts->flag_signed_zeros = !value;
    if (!opts->frontend_set_flag_associative_math)
      opts->flag_associative_math = int(value);
    if (!opts->frontend_set_flag_reciprocal_math)
      opts->flag_reciprocal_math = int(value);
  }
  // Finite math and errno handling depend on their own marks only. With value 1, finite math
  // becomes 1 and errno handling 0.
  if (!opts->frontend_set_flag_finite_math_only)
    opts->flag_finite_math_only = int(value);
  if (!opts->frontend_set_flag_errno_math)
    opts->flag_math_errno = !value;
  // Done only when turning fast math on. -fno-fast-math does not bring back earlier values of
  // these four fields.
  if (value) {
    if (!opts->frontend_set_flag_excess_precision)
      opts->flag_excess_precision = 1; // "fast"
    if (!opts->frontend_set_flag_signaling_nans)
      opts->flag_signaling_nans = 0;
    if (!opts->frontend_set_flag_rounding_math)
      opts->flag_rounding_math = 0;
    if (!opts->frontend_set_flag_cx_method)
      opts->flag_cx_method = 0; // "limited-range"
  }
}

// With value 1, trapping math and signed zeros become 0 while associative and reciprocal math
// become 1. With value 0 it is the other way round.
void handle_unsafe_math(option_values *opts, int64_t value) {
  if (opts->frontend_set_flag_unsafe_math_optimizations)
    return;
  opts->flag_trapping_math = !value;
  opts->flag_signed_zeros = !value;
  opts->flag_associative_math = int(value);
  opts->flag_reciprocal_math = int(value);
}

// Shared by both spellings of -fauto-profile. The form with a path passes 1, the plain form passes
// its own value, so its negative form switches the implied passes off unless the user chose them.
void handle_auto_profile(option_values *opts, option_values *opts_set, int64_t value) {
  SET_OPTION_IF_UNSET(flag_vpt, value);
  SET_OPTION_IF_UNSET(flag_inline_functions, value);
  SET_OPTION_IF_UNSET(flag_ipa_cp, value);
  // These two are only ever switched on here. A zero value leaves them as they were.
  if (value) {
    SET_OPTION_IF_UNSET(flag_ipa_cp_clone, 1);
    SET_OPTION_IF_UNSET(flag_ipa_bit_cp, 1);
  }
  SET_OPTION_IF_UNSET(flag_gcse_after_reload, value);
  SET_OPTION_IF_UNSET(flag_tracer, value);
  SET_OPTION_IF_UNSET(flag_profile_correction, value);
}

// Sets what collecting a profile needs. A value of 0 from the negative form clears the same
// fields, again sparing those the user set.
void handle_profile_generate(option_values *opts, option_values *opts_set, int64_t value) {
  SET_OPTION_IF_UNSET(flag_profile_arcs, value);
  SET_OPTION_IF_UNSET(flag_profile_values, value);
  SET_OPTION_IF_UNSET(flag_inline_functions, value);
  SET_OPTION_IF_UNSET(flag_ipa_bit_cp, value);
}

// The counterpart of handle_profile_generate for reading a profile back: it switches on the
// optimisations that gain from one, unless the user decided otherwise.
void handle_profile_use(option_values *opts, option_values *opts_set, int64_t value) {
  SET_OPTION_IF_UNSET(flag_branch_probabilities, value);
  SET_OPTION_IF_UNSET(flag_profile_values, value);
  SET_OPTION_IF_UNSET(flag_vpt, value);
  SET_OPTION_IF_UNSET(flag_inline_functions, value);
  SET_OPTION_IF_UNSET(flag_ipa_cp, value);
  if (value) {
    SET_OPTION_IF_UNSET(flag_ipa_cp_clone, 1);
    SET_OPTION_IF_UNSET(flag_ipa_bit_cp, 1);
  }
  SET_OPTION_IF_UNSET(flag_gcse_after_reload, value);
  SET_OPTION_IF_UNSET(flag_tracer, value);
  SET_OPTION_IF_UNSET(flag_unroll_loops, value);
  SET_OPTION_IF_UNSET(flag_peel_loops, value);
  SET_OPTION_IF_UNSET(flag_predictive_commoning, value);
  SET_OPTION_IF_UNSET(flag_split_loops, value);
  SET_OPTION_IF_UNSET(flag_unswitch_loops, value);
  SET_OPTION_IF_UNSET(flag_tree_loop_vectorize, value);
  SET_OPTION_IF_UNSET(flag_tree_slp_vectorize, value);
  SET_OPTION_IF_UNSET(flag_version_loops_for_strides, value);
  // Does not depend on VALUE, unlike its neighbours, but an explicit choice by the user still
  // wins.
  SET_OPTION_IF_UNSET(flag_vect_cost_model, -1); // "dynamic"
  SET_OPTION_IF_UNSET(flag_tree_loop_distribute_patterns, value);
  SET_OPTION_IF_UNSET(flag_loop_interchange, value);
  SET_OPTION_IF_UNSET(flag_loop_unroll_and_jam, value);
  SET_OPTION_IF_UNSET(flag_tree_loop_distribution, value);
  SET_OPTION_IF_UNSET(flag_optimize_crc, value);
  SET_OPTION_IF_UNSET(flag_profile_reorder_functions, value);
  // Reads the field and not VALUE, so it must come after flag_vpt was settled above. If the user
  // gave -fno-vpt, the flag is still 0 here and the two speculative passes keep their settings.
  if (opts->flag_vpt) {
    SET_OPTION_IF_UNSET(flag_devirtualize_speculatively, 0);
    SET_OPTION_IF_UNSET(flag_speculatively_call_stored_functions, 0);
  }
}

// Adds the bits for a comma-separated list to those already set. The list "su,da" adds 2 and 4,
// and -fcallgraph-info without a list contributes 1, which makes 7 in all.
bool handle_callgraph_info(option_values *opts, const char *arg) {
  // strtok_r writes nulls into the string it splits, so it must work on a copy.
  char *copy = strdup_or_die(arg);
  char *state = nullptr;
  bool ok = true;
  // Stops at the first unknown item. Items before it have already taken effect: "su,xx" sets the
  // su bit and then fails. Empty items are skipped by strtok_r.
  for (char *item = strtok_r(copy, ",", &state); item && ok;
       item = strtok_r(nullptr, ",", &state)) {
    if (std::strcmp(item, "su") == 0) {
      opts->flag_callgraph_info |= 2;
      opts->flag_stack_usage_info = true;
    } else if (std::strcmp(item, "da") == 0) {
      opts->flag_callgraph_info |= 4;
    } else {
      ok = false;
    }
  }
  std::free(copy);
  return ok;
}

// Anything but the three words must begin with a nonzero number. "8" passes, while "0" and "abc"
// both convert to 0 and are refused.
bool lto_argument_valid_p(const char *arg) {
  return std::strcmp(arg, "none") == 0 || std::strcmp(arg, "jobserver") == 0 ||
         std::strcmp(arg, "auto") == 0 || std::atoi(arg) != 0;
}

// The cases of the common options that the drivers can reach; false for
// an option that is not one of them.
bool handle_driver_reachable(option_values *opts, option_values *opts_set,
                             const decoded_option *decoded, unsigned lang_mask, location_t loc,
                             diagnostics::context *dc) {
  // May be null for options whose argument is optional. The debug cases below test for that.
  const char *arg = decoded->argument;
  const int64_t value = decoded->value;
  // True means only that the option was dealt with here, even if an error was reported. The caller
  // then skips its own switch but still runs common_handle_option_auto.
  switch (decoded->code) {
  case OPT__help_:
    help_option_arguments.safe_push(arg);
    opts->exit_after_options = true;
    return true;
  case OPT_fmultiflags:
    // Only a driver may pass this option on. Any other language mask stops the program here.
    wox_assert(lang_mask == OPTION_DRIVER && "common_handle_option");
    return true;
  case OPT_fdiagnostics_color_:
    dc->apply_color_mode(int(value));
    return true;
  case OPT_fdiagnostics_urls_:
    dc->apply_url_mode(int(value));
    return true;
  case OPT_fdiagnostics_text_art_charset_:
    dc->set_text_art_charset(int(value));
    return true;
  case OPT_freport_bug:
    dc->set_report_bug(value != 0);
    return true;
  case OPT_fsanitize_:
    handle_sanitize(opts, opts_set, arg, value, loc);
    return true;
  // Keeps a mask of its own, apart from sanitize_mask, and builds on what earlier options left in
  // it.
  case OPT_fsanitize_trap_:
    opts->sanitize_trap_mask = parse_sanitizer_list(arg, loc, OPT_fsanitize_trap_,
                                                    opts->sanitize_trap_mask, value != 0, true);
    return true;
  // Without a list the option stands for all the undefined-behaviour checks at once, and other
  // bits in the mask are kept.
  case OPT_fsanitize_trap:
    if (value)
      opts->sanitize_trap_mask |= SANITIZE_UNDEFINED_CHECKS;
    else
      opts->sanitize_trap_mask &= ~SANITIZE_UNDEFINED_CHECKS;
    return true;
  case OPT_g:
  case OPT_gzdb:
    // A missing argument is passed as an empty string, so set_debug_level gets a string either
    // way.
    set_debug_level(0, arg ? arg : "", opts, opts_set, loc);
    return true;
  case OPT_gbtf:
  case OPT_gcodeview:
    set_debug_level(decoded->code == OPT_gbtf ? BTF_DEBUG : CODEVIEW_DEBUG, arg ? arg : "", opts,
                    opts_set, loc);
    // Must follow set_debug_level, which is given the argument. A level below 2 is raised to 2 and
    // a level of 3 stays.
    if (opts->debug_info_level < 2)
      opts->debug_info_level = 2;
    return true;
  case OPT_gctf:
    set_debug_level(CTF_DEBUG, arg ? arg : "", opts, opts_set, loc);
    // Raised only if CTF output is really on. With a CTF level of 0 the general level is left
    // alone.
    if (opts->debug_info_level < 2 && opts->ctf_debug_info_level > 0)
      opts->debug_info_level = 2;
    return true;
  case OPT_gdwarf:
    // For -gdwarf4 the message offers -gdwarf-4 for the version, or -gdwarf -g4 for the level.
    // Neither is guessed, so no debug setting changes.
    if (arg && *arg) {
      error_at(loc,
               "%<-gdwarf%s%> is ambiguous; use %<-gdwarf-%s%> for DWARF version or %<-gdwarf%> "
               "%<-g%s%> for debug level",
               arg, arg, arg);
      return true;
    }
    [[fallthrough]];
  case OPT_gdwarf_dash: {
    // Plain -gdwarf has no number of its own and takes the version already in opts, while
    // -gdwarf-N brings N as its value.
    const int64_t version = decoded->code == OPT_gdwarf ? opts->debug_dwarf : value;
    // Versions 2 to 5 pass. For 6 the error is reported and the old version stays, but the DWARF
    // format is still selected below.
    if (version < 2 || version > 5)
      error_at(loc, "dwarf version %wu is not supported", uint64_t(version));
    else
      opts->debug_dwarf = int(version);
    set_debug_level(DWARF2_DEBUG, "", opts, opts_set, loc);
    return true;
  }
  case OPT_gvms:
    set_debug_level(VMS_DEBUG, arg ? arg : "", opts, opts_set, loc);
    return true;
  // Nothing to do here. Returning true keeps these codes from the default case of
  // common_handle_option, which insists on a variable.
  case OPT__completion_:
  case OPT_foffload_options_:
  case OPT_gz:
  case OPT_gz_:
  case OPT_fsanitize_address_use_after_scope:
    return true;
  default:
    return false;
  }
}

} // namespace

// Tries the cases shared with the drivers first, then its own switch, and finishes with
// common_handle_option_auto. A case that returns false for a bad argument skips that last step.
bool common_handle_option(option_values *opts, option_values *opts_set,
                          const decoded_option *decoded, unsigned lang_mask, diagnostics::kind kind,
                          location_t loc, const option_handlers *handlers, diagnostics::context *dc,
                          void (*target_option_override_hook)()) {
  wox_assert(decoded->canonical_count <= 2 && "common_handle_option");
  const size_t code = decoded->code;
  const char *arg = decoded->argument;
  const int64_t value = decoded->value;
  // Compares the whole mask, so it is true only when no language bit is set beside the driver's.
  const bool driver = lang_mask == OPTION_DRIVER;

  if (handle_driver_reachable(opts, opts_set, decoded, lang_mask, loc, dc))
    return common_handle_option_auto(opts, opts_set, decoded, lang_mask, kind, loc, handlers, dc);

  switch (code) {
  case OPT__help:
    // In a driver this does nothing: no help is printed here and exit_after_options is not set.
    if (driver)
      break;
    // The hook is optional. It runs before printing so that the help shows any values it changes.
    if (target_option_override_hook)
      target_option_override_hook();
    print_full_help(opts, lang_mask);
    opts->exit_after_options = true;
    break;
  case OPT__target_help:
    if (driver)
      break;
    if (target_option_override_hook)
      target_option_override_hook();
    print_specific_help(OPTION_TARGET, 0, 0, opts, lang_mask);
    opts->exit_after_options = true;
    break;
  case OPT__version:
    if (!driver)
      opts->exit_after_options = true;
    break;
  // Named one by one so that they stay clear of the default case, and so need no variable to get
  // past its assertion.
  case OPT_O:
  case OPT_Ofast:
  case OPT_Og:
  case OPT_Os:
  case OPT_Oz:
  case OPT_fasan_shadow_offset_:
  case OPT_fcall_saved_dash:
  case OPT_fcall_used_dash:
  case OPT_fdbg_cnt_:
  case OPT_fdebug_prefix_map_:
  case OPT_fdump_dash:
  case OPT_ffile_prefix_map_:
  case OPT_ffixed_dash:
  case OPT_fopt_info:
  case OPT_fopt_info_dash:
  case OPT_fplugin_arg_dash:
  case OPT_fplugin_:
  case OPT_fprofile_prefix_map_:
  case OPT_frandom_seed_:
  case OPT_fsched_verbose_:
  case OPT_fstack_limit_register_:
  case OPT_fstack_limit_symbol_:
  case OPT_ftree_vectorize:
  case OPT_fuse_linker_plugin:
    // The optimisation levels and the deferred options see to these.
    break;
  case OPT_Wattributes_:
    if (driver)
      break;
    // Only the negative form has an effect. In the branch below, arg[0] is tested before the last
    // character is read, because for an empty argument the index strlen - 1 would wrap around.
    if (value) {
      error_at(loc, "arguments ignored for %<-Wattributes=%>; use %<-Wno-attributes=%> instead");
    } else if (arg[0] && arg[std::strlen(arg) - 1] == ',') {
      error_at(loc, "trailing %<,%> in arguments for %<-Wno-attributes=%>");
    } else {
      push_comma_separated(reinterpret_cast<vec<const char *> **>(&opts->warn_attributes_entries),
                           arg);
    }
    break;
  case OPT_Werror:
    // The flag lives in the context, where compiler_option_query::option_name reads it to name
    // -Werror for a diagnostic without an option.
    dc->set_warning_as_error_requested(value != 0);
    break;
  case OPT_Werror_:
    // A driver skips this, so it neither looks the name up nor reports an unknown one.
    if (!driver)
      handle_werror_equal(arg, value, lang_mask, loc, handlers, opts, opts_set, dc);
    break;
  case OPT_Wfatal_errors:
    dc->m_fatal_errors = value != 0;
    break;
  case OPT_Wstack_usage_:
    // Every limit except -1 needs stack usage to be computed, a limit of 0 included.
    opts->flag_stack_usage_info = value != -1;
    break;
  case OPT_Wstrict_aliasing:
    wox_assert((value == 0 || value == 1) && "set_Wstrict_aliasing");
    // The plain option has no level of its own: on selects level 3 and off selects 0.
    opts->warn_strict_aliasing = value ? 3 : 0;
    break;
  case OPT_Wsystem_headers:
    dc->m_warn_system_headers = value != 0;
    break;
  case OPT_aux_info:
    opts->flag_print_aux_info = 1;
    break;
  case OPT_d:
    handle_dump_letters(opts, arg, dc);
    break;
  case OPT_falign_functions_:
  case OPT_falign_jumps_:
  case OPT_falign_labels_:
  case OPT_falign_loops_:
    // At most one row matches. Its kind names the option in messages, and its member pointers pick
    // the two fields to fill in.
    for (const alignment_option &a : alignment_options)
      if (a.code == code)
        apply_alignment_argument(loc, arg, a.kind, &(opts->*a.flag), &(opts->*a.text));
    break;
  case OPT_fauto_profile_:
    // The option record gets its own copy of the path, independent of the decoded option.
    opts->flag_auto_profile_text = strdup_or_die(arg);
    opts->flag_auto_profile = 1;
    handle_auto_profile(opts, opts_set, 1);
    break;
  case OPT_fauto_profile:
    handle_auto_profile(opts, opts_set, value);
    break;
  case OPT_fcallgraph_info:
    opts->flag_callgraph_info |= 1;
    break;
  case OPT_fcallgraph_info_:
    // A false return marks the argument as bad and leaves the function before the final common
    // step.
    if (!handle_callgraph_info(opts, arg))
      return false;
    break;
  case OPT_fcanon_prefix_map:
    flag_canon_prefix_map = value != 0;
    break;
  case OPT_fdiagnostics_add_output_:
    handle_OPT_fdiagnostics_add_output_(opts, *dc, arg, loc);
    break;
  case OPT_fdiagnostics_set_output_:
    handle_OPT_fdiagnostics_set_output_(opts, *dc, arg, loc);
    break;
  // This and the other display options write to the context and not to opts, so a diagnostic
  // reported for a later option already follows them.
  case OPT_fdiagnostics_column_origin_:
    dc->m_column_origin = int32_t(value);
    break;
  case OPT_fdiagnostics_column_unit_:
    dc->m_column_unit = diagnostics::column_unit(value);
    break;
  case OPT_fdiagnostics_escape_format_:
    dc->m_escape_format = int32_t(value);
    break;
  case OPT_fdiagnostics_minimum_margin_width_:
    dc->m_source_printing.min_margin_width = int32_t(value);
    break;
  case OPT_fdiagnostics_path_format_:
    dc->m_path_format = int32_t(value);
    break;
  case OPT_fdiagnostics_format_:
    wox_assert(dc && "common_handle_option");
    // Every format but text is written by the SARIF outputs.
    if (value != 0 && !diagnostics::sarif_sink_makers_installed()) {
      error_at(loc, "%qs: format %qs is not available in this program", decoded->command_line_text,
               "sarif");
      break;
    }
    // Runs at once, with the input name, dump names and JSON formatting as they stand at this
    // point. Options that come later do not change what was passed here.
    diagnostics::output_format_init(*dc, opts->main_input_filename,
                                    get_diagnostic_base_filename(opts), int(value),
                                    opts->flag_diagnostics_json_formatting != 0);
    break;
  case OPT_fdiagnostics_parseable_fixits:
    dc->set_extra_output_kind(value ? 1 : 0);
    break;
  case OPT_fdiagnostics_show_caret:
    dc->m_source_printing.enabled = value != 0;
    break;
  case OPT_fdiagnostics_show_cwe:
    dc->m_show_cwe = value != 0;
    break;
  case OPT_fdiagnostics_show_event_links:
    dc->m_source_printing.show_event_links = value != 0;
    break;
  case OPT_fdiagnostics_show_labels:
    dc->m_source_printing.show_labels = value != 0;
    break;
  case OPT_fdiagnostics_show_line_numbers:
    dc->m_source_printing.show_line_numbers = value != 0;
    break;
  case OPT_fdiagnostics_show_option:
    dc->m_show_option_requested = value != 0;
    break;
  case OPT_fdiagnostics_show_path_depths:
    dc->m_show_path_depths = value != 0;
    break;
  case OPT_fdiagnostics_show_rules:
    dc->m_show_rules = value != 0;
    break;
  case OPT_fdiagnostics_show_highlight_colors:
    dc->apply_highlight_colors(value != 0);
    break;
  case OPT_fdiagnostics_show_location_:
    dc->set_location_prefixing(prefixing_rule(value));
    break;
  case OPT_fdiagnostics_show_nesting:
    dc->apply_show_nesting(value != 0);
    break;
  case OPT_fdiagnostics_show_nesting_levels:
    dc->apply_show_nesting_levels(value != 0);
    break;
  case OPT_fdiagnostics_show_nesting_locations:
    dc->apply_show_nesting_locations(value != 0);
    break;
  case OPT_ffast_math:
    handle_fast_math(opts, value);
    break;
  case OPT_funsafe_math_optimizations:
    handle_unsafe_math(opts, value);
    break;
  case OPT_finline_limit_:
    // Both parameters get half the limit, rounded down: -finline-limit=601 gives 300 for each one
    // the user did not set.
    SET_OPTION_IF_UNSET(param_max_inline_insns_single, value / 2);
    SET_OPTION_IF_UNSET(param_max_inline_insns_auto, value / 2);
    break;
  case OPT_finstrument_functions_exclude_file_list_:
    push_comma_separated(
        reinterpret_cast<vec<const char *> **>(&opts->instrument_functions_exclude_files), arg);
    break;
  case OPT_finstrument_functions_exclude_function_list_:
    push_comma_separated(
        reinterpret_cast<vec<const char *> **>(&opts->instrument_functions_exclude_functions), arg);
    break;
  case OPT_fipa_icf:
    // One option drives two fields, one for functions and one for variables.
    opts->flag_ipa_icf_functions = int(value);
    opts->flag_ipa_icf_variables = int(value);
    break;
  case OPT_flto:
    opts->flag_lto_text = value ? "" : nullptr;
    break;
  case OPT_flto_:
    // Only checks the argument. Nothing is stored in this case, whether or not the check succeeds.
    if (!lto_argument_valid_p(arg))
      error_at(loc, "unrecognized argument to %<-flto=%> option: %qs", arg);
    break;
  case OPT_fmax_errors_:
    dc->m_max_errors = int32_t(value);
    break;
  case OPT_fmessage_length_:
    // The width is kept in two places, the printer that wraps the text and the context that limits
    // quoted source lines, so both are set together.
    pp_set_line_cutoff(dc->get_reference_printer(), int32_t(value));
    dc->set_max_source_width(int(value));
    break;
  case OPT_foffload_abi_:
  case OPT_foffload_abi_host_opts_:
    error_at(loc, "%qs option can be specified only for offload compiler",
             code == OPT_foffload_abi_ ? "-foffload-abi" : "-foffload-abi-host-opts");
    break;
  case OPT_fpack_struct_:
    // A power of two shares no bit with the number below it: 8 & 7 is 0, but 12 & 11 is 8. Zero
    // would pass that test too, hence the first condition. What remains is 1, 2, 4, 8 and 16.
    if (value <= 0 || (value & (value - 1)) || value > 16)
      error_at(loc, "structure alignment must be a small power of two, not %wu", uint64_t(value));
    else
      opts->initial_max_fld_align = int(value);
    break;
  case OPT_fpatchable_function_entry_: {
    // The two numbers are not used here. The call is made to check the argument, with the location
    // at hand for a message.
    int64_t entries, before;
    parse_patch_area(arg, true, &entries, &before, loc);
    break;
  }
  case OPT_fprofile_generate_:
    opts->flag_profile_dir = strdup_or_die(arg);
    // Giving a directory always means on, so 1 is passed. The plain form below passes its value
    // and can therefore also switch off.
    handle_profile_generate(opts, opts_set, 1);
    break;
  case OPT_fprofile_generate:
    handle_profile_generate(opts, opts_set, value);
    break;
  case OPT_fprofile_info_section:
    opts->flag_profile_info_section_text = ".zcov_info";
    break;
  case OPT_fprofile_use_:
    opts->flag_profile_dir = strdup_or_die(arg);
    // The form with a path has to set the plain flag itself, in addition to the path and the
    // implied passes.
    opts->flag_profile_use = 1;
    handle_profile_use(opts, opts_set, 1);
    break;
  case OPT_fprofile_use:
    handle_profile_use(opts, opts_set, value);
    break;
  case OPT_frandom_seed:
  case OPT_fstack_limit:
    // Only the forms with an argument are real; the negative forms reset.
    if (value)
      return false;
    break;
  // The two directions use different masks. Turning recovery on adds only the checks that can
  // recover, while turning it off clears all the undefined-behaviour checks.
  case OPT_fsanitize_recover:
    if (value)
      opts->sanitize_recover_mask |= SANITIZE_RECOVERABLE_CHECKS;
    else
      opts->sanitize_recover_mask &= ~SANITIZE_UNDEFINED_CHECKS;
    break;
  case OPT_fsanitize_recover_:
    opts->sanitize_recover_mask = parse_sanitizer_list(
        arg, loc, OPT_fsanitize_recover_, opts->sanitize_recover_mask, value != 0, true);
    break;
  case OPT_fsched_stalled_insns_dep_:
    opts->flag_sched_stalled_insns_dep = int(value);
    break;
  case OPT_fsched_stalled_insns_:
    // Zero is turned into -1. Other numbers are stored as they are.
    opts->flag_sched_stalled_insns = value == 0 ? -1 : int(value);
    break;
  case OPT_fshow_column:
    dc->m_show_column = value != 0;
    break;
  case OPT_fstack_check_:
    // "generic" and "specific" are treated alike. An unknown word gives only a warning and keeps
    // the previous kind.
    if (std::strcmp(arg, "no") == 0)
      opts->stack_check_kind = 0;
    else if (std::strcmp(arg, "generic") == 0 || std::strcmp(arg, "specific") == 0)
      opts->stack_check_kind = 1;
    else
      warning_at(loc, 0, "unknown stack check parameter %qs", arg);
    break;
  case OPT_fstack_usage:
    opts->flag_stack_usage = int(value);
    // Writing the stack usage file needs the information collected, so the second flag follows the
    // first.
    opts->flag_stack_usage_info = value != 0;
    break;
  case OPT_fstrict_overflow:
    // -fno-strict-overflow makes both integers and pointers wrap. Trapping on overflow contradicts
    // that, so it is cleared then, while the positive form leaves flag_trapv alone.
    opts->flag_wrapv = !value;
    opts->flag_wrapv_pointer = !value;
    if (!value)
      opts->flag_trapv = 0;
    break;
  case OPT_ftabstop_:
    // A width outside 1 to 100 is ignored without a message and the old tab stop stays.
    if (value >= 1 && value <= 100)
      dc->m_tabstop = int32_t(value);
    break;
  case OPT_ftrapv:
    // Trapping and wrapping exclude each other. This case and the next clear the opposite flag, so
    // the later of the two options wins, and the negative forms leave the other flag alone.
    if (value)
      opts->flag_wrapv = 0;
    break;
  case OPT_fwrapv:
    if (value)
      opts->flag_trapv = 0;
    break;
  case OPT_fzero_call_used_regs_:
    opts->zero_call_used_regs_choice = parse_zero_call_used_regs(arg, loc);
    break;
  case OPT_pedantic_errors:
    // Two steps: the context is told to treat pedantic diagnostics as errors, and -Wpedantic
    // itself is raised to an error through the same call that -Werror= uses.
    dc->m_pedantic_errors = true;
    control_warning_option(OPT_Wpedantic, diagnostics::kind::error, nullptr, value != 0, loc,
                           lang_mask, handlers, opts, opts_set, dc);
    break;
  case OPT_w:
    dc->m_inhibit_warnings = true;
    break;
  default:
    // Every other option only stores its value, so it must have a variable.
    wox_assert(option_table[code].variable_offset != NO_VARIABLE_OFFSET && "common_handle_option");
    break;
  }
  // Also reached by cases that reported an error and then broke out of the switch.
  return common_handle_option_auto(opts, opts_set, decoded, lang_mask, kind, loc, handlers, dc);
}

// Has the same parameters as common_handle_option, though it ignores the language mask, the
// handlers and the override hook.
bool target_handle_option(option_values *opts, option_values *opts_set,
                          const decoded_option *decoded, unsigned, diagnostics::kind kind,
                          location_t loc, const option_handlers *, diagnostics::context *dc,
                          void (*)()) {
  // The target hook is not given a context, so a call with any other than the global one is
  // refused here.
  wox_assert(dc == global_context && "target_handle_option");
  // A kind chosen by the caller could not be passed on to the hook either, so only the unspecified
  // one is accepted.
  wox_assert(kind == diagnostics::kind::unspecified && "target_handle_option");
  (void)loc;
  return common_target_hooks.handle_option(opts, opts_set, decoded);
}
