// An HTML report of one error with a note nested N levels deep: one "ul"
// per level, written with the indentation of the XML writer. The bytes
// written are reported as a counter; 10 times the levels must cost at most
// 12 times the bytes and the time (linear, not quadratic, growth).
#include "diagnostics/context.h"
#include "diagnostics/html-sink.h"
#include "diagnostics/location-text.h"
#include "libpreproc/include/rich-location.h"
#include "pretty-print.h"
#include "xml.h"

#include "../tests/libpreproc/fresh-line-table.h"

#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstring>

namespace {

void report(diagnostics::context &ctx, diagnostics::kind k, const char *format, ...) {
  rich_location richloc(line_table, location_t(0));
  va_list ap;
  va_start(ap, format);
  ctx.report_in_group(k, &richloc, nullptr, 0, format, &ap);
  va_end(ap);
}

void nested_note(benchmark::State &state) {
  const int levels = int(state.range(0));
  fresh_line_table table;
  line_map_table *saved = line_table;
  line_table = table.get();
  size_t bytes = 0;
  for (auto _ : state) {
    diagnostics::context ctx;
    ctx.initialize(0);
    diagnostics::html_generation_options options;
    options.m_css = false;
    options.m_javascript = false;
    auto *sink = new diagnostics::html_buffered_sink(ctx, line_table, options);
    sink->refresh_printer();
    ctx.set_sink(sink);
    ctx.begin_group();
    report(ctx, diagnostics::kind::error, "e");
    ctx.set_nesting_level(levels);
    report(ctx, diagnostics::kind::note, "n");
    ctx.end_group();
    text_printer pp;
    sink->get_builder().get_document().write_as_xml(&pp, 0, true);
    bytes = std::strlen(pp_formatted_text(&pp));
    benchmark::DoNotOptimize(bytes);
    ctx.finish();
    // finish leaves the emptied vector of sinks to its owner.
    ctx.m_sinks.free_storage();
  }
  state.counters["bytes"] = double(bytes);
  line_table = saved;
}
BENCHMARK(nested_note)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
