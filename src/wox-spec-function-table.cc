// The table of spec functions, searched by exact name.
#include "common/config/aarch64/aarch64-common.h"
#include "config/aarch64/driver-aarch64.h"
#include "wox-spec-function-impls.h"
#include "wox-spec-functions.h"

#include <cstring>

namespace {

// Maps the name that a spec calls to the handler that answers it. A lookup walks the table from
// the top, compares whole names and hands back the function pointer without calling it, so
// checking the arguments is left to the handler. The table is constant and the lookup keeps no
// state.
struct spec_function_entry {
  const char *name;
  spec_function_handler handler;
};

// The row of null pointers ends the search and must stay last; a row placed after it would not be
// found. Names must match the spelling in the specs exactly, including the mix of "-" and "_".
constexpr spec_function_entry spec_function_table[] = {
    {"getenv", getenv_spec_function},
    {"if-exists", if_exists_spec_function},
    {"if-exists-else", if_exists_else_spec_function},
    {"if-exists-then-else", if_exists_then_else_spec_function},
    {"sanitize", sanitize_spec_function},
    {"replace-outfile", replace_outfile_spec_function},
    {"remove-outfile", remove_outfile_spec_function},
    {"version-compare", version_compare_spec_function},
    {"include", include_spec_function},
    {"find-file", find_file_spec_function},
    {"find-plugindir", find_plugindir_spec_function},
    {"print-asm-header", print_asm_header_spec_function},
    {"compare-debug-dump-opt", compare_debug_dump_opt_spec_function},
    {"compare-debug-self-opt", compare_debug_self_opt_spec_function},
    {"pass-through-libs", pass_through_libs_spec_function},
    {"dumps", dumps_spec_func},
    {"gt", greater_than_spec_func},
    {"debug-level-gt", debug_level_greater_than_spec_func},
    {"dwarf-version-gt", dwarf_version_greater_than_spec_func},
    {"fortran-preinclude-file", fortran_preinclude_file_spec_function},
    {"join", join_spec_function},
    {"local_cpu_detect", host_detect_local_cpu},
    {"rewrite_march", aarch64_rewrite_march},
    {"rewrite_mcpu", aarch64_rewrite_mcpu},
    {"is_local_not_armv8_base", is_host_cpu_not_armv8_base},
    {nullptr, nullptr},
};

} // namespace

// An unknown name gives null, which the caller must test before calling through the result. If a
// name stood twice, the first row would win.
spec_function_handler find_spec_function(const char *name) {
  for (const spec_function_entry *entry = spec_function_table; entry->name; entry++)
    if (!std::strcmp(entry->name, name))
      return entry->handler;
  return nullptr;
}
