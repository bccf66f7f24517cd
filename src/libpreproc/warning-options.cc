// Copying warning settings between a client's option record and the
// options block, expanded from cpp-warning-options.def.

#include "libpreproc/internal.h"

#include "options.h"

void cpp_set_warning_from_option(const option_values *values, cpp_option_block *block,
                                 std::size_t code) {
  switch (code) {
// Each entry of the .def file becomes one case that updates a single field, cast to that field's
// own type; a code without an entry leaves the block unchanged.
#define CPP_WARNING_OPTION(FIELD, CODE, VARIABLE)                                                  \
  case OPT_##CODE:                                                                                 \
    block->FIELD = decltype(block->FIELD)(values->VARIABLE);                                       \
    break;
#include "libpreproc/include/cpp-warning-options.def"
  default:
    break;
  }
}

void cpp_copy_warnings_to_options(option_values *values, const cpp_option_block *block) {
// Here the same entries expand to plain assignments, so every listed variable is overwritten,
// whichever option changed.
#define CPP_WARNING_OPTION(FIELD, CODE, VARIABLE) values->VARIABLE = int(block->FIELD);
#include "libpreproc/include/cpp-warning-options.def"
}
