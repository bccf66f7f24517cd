// Default target hooks and the record of option-related target hooks that
// the driver and option processing share.
#pragma once

#include "string-slice.h"
#include "vec.h"

#include <cstdint>

struct driver_switch;
struct option_values;
struct decoded_option;
struct default_option_row;
class rtx_insn;
union tree_node;
using const_tree = const tree_node *;

// The two option entries are null here: option processing fills them in
// before main runs, so that this library names no option code.
struct common_target_hook_table {
  // The target's handler for its own options.
  bool (*handle_option)(option_values *values, option_values *set, const decoded_option *decoded);
  // Adjusts a freshly initialised option values record.
  void (*option_init_struct)(option_values *values);
  // Options enabled per optimisation level, ended by a row of level 0.
  const default_option_row *option_optimization_table;
  uint64_t default_target_flags;
  // The kind of unwind information the target emits.
  int (*except_unwind_info)(option_values *values);
  // Asked by the option finisher with REPORT true.
  bool (*supports_split_stack)(bool report, option_values *values);
  // Valid values of a target option that start with PREFIX; a null vector
  // when the target offers no list.
  vec<const char *> (*get_valid_option_values)(int option_index, const char *prefix);
  // The multilib directory to use, given the one the specs selected as the
  // third argument.
  const char *(*compute_multilib)(const driver_switch *switches, int n_switches,
                                  const char *multilib_dir, const char *multilib_defaults,
                                  const char *multilib_select, const char *multilib_matches,
                                  const char *multilib_exclusions, const char *multilib_reuse);
  bool unwind_tables_default;
  bool have_named_sections;
  bool always_strip_dotdot;
};

extern common_target_hook_table common_target_hooks;

// Default hooks.
void hook_void_option_valuesp(option_values *values);
int hook_int_option_valuesp_2(option_values *values);
bool hook_bool_bool_option_valuesp_false(bool report, option_values *values);
vec<const char *> default_get_valid_option_values(int option_index, const char *prefix);
const char *default_compute_multilib(const driver_switch *switches, int n_switches,
                                     const char *multilib_dir, const char *multilib_defaults,
                                     const char *multilib_select, const char *multilib_matches,
                                     const char *multilib_exclusions, const char *multilib_reuse);

// Hooks that a correct program never calls: each is a contract failure.
int hook_int_rtx_insn_unreachable(rtx_insn *insn);
bool hook_stringslice_consttree_stringslice_consttree_unreachable(string_slice, const_tree,
                                                                  string_slice, const_tree);
