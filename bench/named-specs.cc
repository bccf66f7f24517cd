// A specs file of N sections "*sI:", each defining a new named spec: every
// definition looks its name up, which must not walk the list of specs, so
// the cost must stay linear in N (10 times the sections at most about 12
// times the time).
#include "wox-driver.h"
#include "wox-specs.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void named_spec_sections(benchmark::State &state) {
  std::string file;
  for (int64_t i = 0; i < state.range(0); i++)
    file += "*s" + std::to_string(i) + ":\nx\n\n";
  for (auto _ : state) {
    state.PauseTiming();
    reset_driver_state();
    install_builtin_specs();
    state.ResumeTiming();
    load_specs_text("many.specs", file.data(), file.size(), false, true);
  }
  state.SetComplexityN(state.range(0));
}

BENCHMARK(named_spec_sections)->Arg(4000)->Arg(40000)->Complexity(benchmark::oN);

} // namespace
