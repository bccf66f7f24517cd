/*
 * Answers a request for a SARIF sink, whether on stderr or to a file, by reporting an error with
 * no source location through the context and returning null, so callers must cope with getting no
 * sink.
 */
#include "diagnostics/structured-output-fallback.h"

#include "diagnostics/context.h"
#include "libpreproc/include/rich-location.h"

namespace diagnostics {

static sink *report_sarif_unavailable(context &ctx, line_map_table *table) {
  rich_location richloc(table, location_t(0));
  report_at_context(&ctx, kind::error, &richloc, nullptr, 0,
                    "SARIF output is not available in this build");
  return nullptr;
}

sink *init_sarif_stderr(context &ctx, line_map_table *table, bool) {
  wox_assert(table);
  return report_sarif_unavailable(ctx, table);
}

sink *init_sarif_file(context &ctx, line_map_table *table, bool, const char *) {
  wox_assert(table);
  return report_sarif_unavailable(ctx, table);
}

} // namespace diagnostics
