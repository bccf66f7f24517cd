// Quoting one diagnostic that carries N fix-it hints (one per line) or N
// ranges (one per line), and summarising an N-event path (one event per
// line, in one function): each should grow linearly, so 10N takes about
// ten times as long as N.
#include "../fuzz/fuzz-source-file.h"
#include "../tests/diagnostics/test-path.h"
#include "diagnostics/paths-output.h"
#include "diagnostics/source-printing-selftest.h"
#include "diagnostics/source-printing.h"
#include "pretty-print.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr unsigned columns = 40;

std::string numbered_lines(unsigned count) {
  std::string text;
  for (unsigned i = 1; i <= count; i++)
    text += "int v" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
  return text;
}

// A file of N lines and a quoting context for it.
struct quote_setup {
  explicit quote_setup(unsigned n)
      : text(numbered_lines(n)),
        source(*ctx.get_file_cache(), text.data(), text.size(), n, columns, 5) {}

  diagnostics::selftest_diagnostic_context ctx;
  std::string text;
  fuzz_source_file source;
};

// Quotes a rich location that ADD gives one item per line, N lines.
template <typename Add> void quote_one_per_line(benchmark::State &state, Add add) {
  const unsigned n = unsigned(state.range(0));
  quote_setup setup(n);
  for (auto _ : state) {
    rich_location richloc(line_table, setup.source.at(1, 1));
    for (unsigned line = 1; line <= n; line++)
      add(richloc, setup.source, line);
    text_printer pp;
    const diagnostics::source_quoting_policy policy(setup.ctx);
    diagnostics::quote_source_as_text(policy, &pp, richloc, diagnostics::kind::warning, nullptr);
    benchmark::DoNotOptimize(pp_formatted_text(&pp));
  }
  state.SetComplexityN(n);
}

void fixits(benchmark::State &state) {
  quote_one_per_line(state,
                     [](rich_location &richloc, const fuzz_source_file &source, unsigned line) {
                       richloc.add_insertion_before(source.at(line, 1), "Z");
                     });
}
BENCHMARK(fixits)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void ranges(benchmark::State &state) {
  quote_one_per_line(state, [](rich_location &richloc, const fuzz_source_file &source,
                               unsigned line) {
    richloc.push_range(make_location(source.at(line, 5), source.at(line, 5), source.at(line, 7)),
                       DISPLAY_WITHOUT_CARET, nullptr, nullptr);
  });
}
BENCHMARK(ranges)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void path_summary(benchmark::State &state) {
  const unsigned n = unsigned(state.range(0));
  quote_setup setup(n);
  const test_location_manager manager;
  static const test_function foo = {"foo"};
  test_path path(manager);
  path.thread("main");
  for (unsigned line = 1; line <= n; line++)
    path.add(setup.source.at(line, 5), 0, &foo, "e");
  for (auto _ : state) {
    text_printer pp;
    const diagnostics::source_quoting_policy policy(setup.ctx);
    const diagnostics::path_summary summary(policy, pp, path, true, false, false);
    benchmark::DoNotOptimize(summary.get_ranges().size());
  }
  state.SetComplexityN(n);
}
BENCHMARK(path_summary)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
