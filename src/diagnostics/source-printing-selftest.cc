#include "diagnostics/source-printing-selftest.h"

#include "diagnostics/color.h"
#include "libpreproc/include/rich-location.h"
#include "pretty-print.h"

#include <cstdarg>

namespace diagnostics {

selftest_diagnostic_context::selftest_diagnostic_context() {
  initialize(0);
  apply_color_mode(0);
  pp_set_line_cutoff(m_reference_printer, 0);
  refresh_sink_printers();
  m_source_printing.enabled = true;
  m_source_printing.show_labels = true;
  m_source_printing.max_width = 80;
  m_show_column = true;
  m_tabstop = 8;
}

selftest_diagnostic_context::~selftest_diagnostic_context() {
  finish();
  // The global context keeps its sink vector for reuse; a test's own
  // context must not outlive its storage.
  m_sinks.free_storage();
}

bool selftest_diagnostic_context::report(kind k, rich_location &richloc, const char *gmsgid, ...) {
  va_list ap;
  va_start(ap, gmsgid);
  const bool shown = report_in_group(k, &richloc, nullptr, 0, gmsgid, &ap);
  va_end(ap);
  return shown;
}

} // namespace diagnostics
