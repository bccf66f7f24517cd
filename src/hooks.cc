/*
 * Gives the target hook table a full set of defaults, so callers can use most entries without
 * checking them. The hooks ignore their arguments or hand one back, and the two unreachable ones
 * assert instead of returning a value.
 */
#include "hooks.h"

#include "wox-assert.h"

void hook_void_option_valuesp(option_values *) {}

int hook_int_option_valuesp_2(option_values *) {
  return 2;
}

bool hook_bool_bool_option_valuesp_false(bool, option_values *) {
  return false;
}

vec<const char *> default_get_valid_option_values(int, const char *) {
  return vec<const char *>();
}

const char *default_compute_multilib(const driver_switch *, int, const char *multilib_dir,
                                     const char *, const char *, const char *, const char *,
                                     const char *) {
  return multilib_dir;
}

int hook_int_rtx_insn_unreachable(rtx_insn *) {
  wox_unreachable();
}

bool hook_stringslice_consttree_stringslice_consttree_unreachable(string_slice, const_tree,
                                                                  string_slice, const_tree) {
  wox_unreachable();
}

// The initialisers are positional, so their order must follow the fields of
// common_target_hook_table; a field inserted there needs its value at the same place here.
common_target_hook_table common_target_hooks = {
    nullptr,
    hook_void_option_valuesp,
    nullptr,
    0,
    hook_int_option_valuesp_2,
    hook_bool_bool_option_valuesp_false,
    default_get_valid_option_values,
    default_compute_multilib,
    false,
    true,
    false,
};
