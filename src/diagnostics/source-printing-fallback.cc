/*
 * Adds up fix-it hint counts across calls without reading the hints themselves.
 */
#include "diagnostics/source-printing-fallback.h"

#include "libpreproc/include/rich-location.h"

namespace diagnostics {

void change_set::add_all_fixits(rich_location *richloc) {
  m_num_fixits_seen += richloc->get_num_fixit_hints();
}

} // namespace diagnostics
