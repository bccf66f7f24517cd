// The candidate list behind "did you mean" and --completion=: building it
// once, one completion pass over it, and one suggestion.
#include "diagnostic-core.h"
#include "diagnostics/context.h"
#include "diagnostics/location-text.h"
#include "opt-suggestions.h"
#include "opts.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

void build_and_complete(benchmark::State &state) {
  for (auto _ : state) {
    option_suggester suggester;
    auto_vec<char *> out;
    suggester.get_completions("-fsani", out);
    for (char *completion : out)
      std::free(completion);
    benchmark::DoNotOptimize(suggester.candidates());
  }
}
BENCHMARK(build_and_complete);

void complete_on_a_built_list(benchmark::State &state) {
  option_suggester suggester;
  auto_vec<char *> warm;
  suggester.get_completions("-W", warm);
  for (char *completion : warm)
    std::free(completion);
  for (auto _ : state) {
    auto_vec<char *> out;
    suggester.get_completions("-Wno-", out);
    for (char *completion : out)
      std::free(completion);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * suggester.candidates()->length());
}
BENCHMARK(complete_on_a_built_list);

void suggest(benchmark::State &state) {
  option_suggester suggester;
  suggester.suggest_option("Wall");
  for (auto _ : state)
    benchmark::DoNotOptimize(suggester.suggest_option("fsanitize=adress"));
}
BENCHMARK(suggest);

} // namespace
