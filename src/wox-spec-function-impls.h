// The handlers of the spec-function table.
#pragma once

#include "maybe-owned-text.h"

// Declares the handlers that the lookup table of spec functions points at, each with the one
// signature a spec_function_handler needs: a word count and a vector of words in, a
// maybe_owned_text out. The macro holds that signature once, so a change to it reaches the whole
// list and must match the handler type. It is undefined after the list so that includers do not
// inherit it.
#define WOX_SPEC_FUNCTION(name) maybe_owned_text name(int argc, const char *const *argv)
WOX_SPEC_FUNCTION(getenv_spec_function);
WOX_SPEC_FUNCTION(if_exists_spec_function);
WOX_SPEC_FUNCTION(if_exists_else_spec_function);
WOX_SPEC_FUNCTION(if_exists_then_else_spec_function);
WOX_SPEC_FUNCTION(sanitize_spec_function);
WOX_SPEC_FUNCTION(replace_outfile_spec_function);
WOX_SPEC_FUNCTION(remove_outfile_spec_function);
WOX_SPEC_FUNCTION(version_compare_spec_function);
WOX_SPEC_FUNCTION(include_spec_function);
WOX_SPEC_FUNCTION(find_file_spec_function);
WOX_SPEC_FUNCTION(find_plugindir_spec_function);
WOX_SPEC_FUNCTION(print_asm_header_spec_function);
WOX_SPEC_FUNCTION(compare_debug_dump_opt_spec_function);
WOX_SPEC_FUNCTION(compare_debug_self_opt_spec_function);
WOX_SPEC_FUNCTION(pass_through_libs_spec_function);
WOX_SPEC_FUNCTION(dumps_spec_func);
WOX_SPEC_FUNCTION(greater_than_spec_func);
WOX_SPEC_FUNCTION(debug_level_greater_than_spec_func);
WOX_SPEC_FUNCTION(dwarf_version_greater_than_spec_func);
WOX_SPEC_FUNCTION(fortran_preinclude_file_spec_function);
WOX_SPEC_FUNCTION(join_spec_function);
#undef WOX_SPEC_FUNCTION
