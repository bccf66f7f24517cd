// Stands in for the DWARF reader until it lands: debug information is never
// read, so lookups answer from the symbol tables alone.
#include "backtrace/dwarf.h"

namespace framewalk {

int build_dwarf_module(backtrace_state *, uintptr_t, const dwarf_sections &, bool, dwarf_data *,
                       error_callback, void *, lines_resolver_fn *, dwarf_data **) {
  return 0;
}

} // namespace framewalk
