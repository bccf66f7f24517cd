// Quoting one diagnostic that carries N fix-it hints (one per line, or all
// on one line, as text and as HTML) or N ranges (one per line), and
// summarising an N-event path (one event per line, in one function), and a
// ruler over a line of N columns: each should grow linearly, so 10N takes
// about ten times as long as N.
#include "../fuzz/fuzz-source-file.h"
#include "../tests/diagnostics/test-path.h"
#include "diagnostics/paths-output.h"
#include "diagnostics/source-printing-selftest.h"
#include "diagnostics/source-printing.h"
#include "pretty-print.h"
#include "xml.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <climits>
#include <string>

namespace {

constexpr unsigned columns = 40;

// The largest cases free tens of thousands of small blocks per iteration,
// after which the C library gives the heap back to the system and grows it
// again in steps of its default padding; past some size that regrowth
// costs more than the quoting measured. A padding that keeps the heap
// grown measures the quoting alone.
[[maybe_unused]] const int keep_heap_grown = mallopt(M_TOP_PAD, 64 << 20);

std::string numbered_lines(unsigned count) {
  std::string text;
  for (unsigned i = 1; i <= count; i++)
    text += "int v" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
  return text;
}

// A file of LINES lines of at most LINE_COLUMNS columns and a quoting
// context for it.
struct quote_setup {
  quote_setup(std::string file_text, unsigned lines, unsigned line_columns)
      : text(std::move(file_text)),
        source(*ctx.get_file_cache(), text.data(), text.size(), lines, line_columns, 5) {}

  diagnostics::selftest_diagnostic_context ctx;
  std::string text;
  fuzz_source_file source;
};

// Quotes a rich location that ADD gives one item per line, N lines.
template <typename Add> void quote_one_per_line(benchmark::State &state, Add add) {
  const unsigned n = unsigned(state.range(0));
  quote_setup setup(numbered_lines(n), n, columns);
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

// The ruler at the widest width (INT_MAX, the width when the output is no
// terminal) and the widest margin, over one line of N columns: the ruler
// measures the line, so the quote grows with N, not with the width.
void ruler_at_the_widest_width(benchmark::State &state) {
  const unsigned n = unsigned(state.range(0));
  quote_setup setup(std::string(n, 'x') + "\n", 1, columns);
  diagnostics::source_quote_options &options = setup.ctx.m_source_printing;
  options.show_ruler = true;
  options.show_line_numbers = true;
  options.max_width = INT_MAX;
  options.min_margin_width = INT_MAX;
  for (auto _ : state) {
    rich_location richloc(line_table, setup.source.at(1, 1));
    text_printer pp;
    const diagnostics::source_quoting_policy policy(setup.ctx);
    diagnostics::quote_source_as_text(policy, &pp, richloc, diagnostics::kind::warning, nullptr);
    benchmark::DoNotOptimize(pp_formatted_text(&pp));
  }
  state.SetComplexityN(n);
}
BENCHMARK(ruler_at_the_widest_width)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void fixits(benchmark::State &state) {
  quote_one_per_line(state,
                     [](rich_location &richloc, const fuzz_source_file &source, unsigned line) {
                       richloc.add_insertion_before(source.at(line, 1), "Z");
                     });
}
BENCHMARK(fixits)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// One line of N hints three columns apart. Joined: an insertion, a
// replacement and a removal in turn, with four-column texts, so that every
// hint's printed form reaches the next and all join into one correction.
// Apart: an insertion and a removal in turn, each a correction of its own
// on one line. (A replacement standing apart puts its text on a line of
// its own below its dashes, so that output grows with the hints times the
// line's width.) QUOTE prints the rich location.
template <typename Quote>
void fixits_on_one_line(benchmark::State &state, bool joined, Quote quote) {
  const unsigned n = unsigned(state.range(0));
  std::string line;
  for (unsigned i = 0; i < n; i++)
    line += "ab,";
  quote_setup setup(line + "\n", 1, unsigned(line.size()) + 2);
  const unsigned kinds = joined ? 3 : 2;
  for (auto _ : state) {
    rich_location richloc(line_table, setup.source.at(1, 1));
    for (unsigned i = 0; i < n; i++) {
      const location_t at = setup.source.at(1, 3 * i + 1);
      if (i % kinds == 0)
        richloc.add_insertion_before(at, joined ? "ZZZZ" : "Z");
      else if (i % kinds == kinds - 1)
        richloc.add_removal(at, at);
      else
        richloc.add_replacement(at, at, "YYYY");
    }
    quote(setup, richloc);
  }
  state.SetComplexityN(n);
}

void quote_text(quote_setup &setup, rich_location &richloc) {
  text_printer pp;
  const diagnostics::source_quoting_policy policy(setup.ctx);
  diagnostics::quote_source_as_text(policy, &pp, richloc, diagnostics::kind::warning, nullptr);
  benchmark::DoNotOptimize(pp_formatted_text(&pp));
}

void quote_html(quote_setup &setup, rich_location &richloc) {
  xml::element root("root", false);
  xml::printer xp(root);
  const diagnostics::source_quoting_policy policy(setup.ctx);
  diagnostics::print_layout_as_html(policy, xp, richloc, diagnostics::kind::warning, nullptr,
                                    nullptr);
  benchmark::DoNotOptimize(root.children().size());
}

void fixits_apart_on_one_line_text(benchmark::State &state) {
  fixits_on_one_line(state, false, quote_text);
}
void fixits_apart_on_one_line_html(benchmark::State &state) {
  fixits_on_one_line(state, false, quote_html);
}
void fixits_joined_on_one_line_text(benchmark::State &state) {
  fixits_on_one_line(state, true, quote_text);
}
void fixits_joined_on_one_line_html(benchmark::State &state) {
  fixits_on_one_line(state, true, quote_html);
}
BENCHMARK(fixits_apart_on_one_line_text)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(fixits_apart_on_one_line_html)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(fixits_joined_on_one_line_text)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(fixits_joined_on_one_line_html)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond);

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
  quote_setup setup(numbered_lines(n), n, columns);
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
