// -fdiagnostics-format=: the output that replaces every sink.
#include "diagnostics/context.h"
#include "diagnostics/sink.h"
#include "diagnostics/sarif-options.h"

namespace diagnostics {

void output_format_init(context &ctx, const char *main_input_filename, const char *base_file_name,
                        int format, bool json_formatting) {
  sink *new_sink = nullptr;
  switch (format) {
  // Format 0 returns before any maker is fetched, so the sinks CTX has stay as they are. Any other
  // number without a case breaks the caller's side of the contract.
  case 0:
    return;
  case 1:
    new_sink = get_sarif_sink_makers().init_stderr(ctx, line_table, json_formatting);
    break;
  case 2:
    new_sink = get_sarif_sink_makers().init_file(ctx, line_table, json_formatting, base_file_name);
    break;
  default:
    wox_unreachable();
  }
  // NEW_SINK can still be null here.
  if (new_sink)
    new_sink->note_main_input_file(main_input_filename);
}

} // namespace diagnostics
