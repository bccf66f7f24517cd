#include "diagnostics/source-printing-fallback.h"

#include "libpreproc/include/rich-location.h"

namespace diagnostics {

void change_set::add_all_fixits(rich_location *richloc) {
  m_num_fixits_seen += richloc->get_num_fixit_hints();
}

} // namespace diagnostics

void maybe_quote_source(diagnostics::context &, rich_location *,
                        const diagnostics::source_printing_options &, diagnostics::kind,
                        text_printer *, int *) {}
