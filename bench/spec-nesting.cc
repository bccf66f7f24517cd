// Brace groups nested N deep, "%{c:" N times, then "X" and N "}", with -c
// given: each level is evaluated in place, no level reads again what an
// outer one has read, and the open groups live on a stack of their own
// rather than the machine's, so the cost must stay linear in N (10 times
// the levels at most about 12 times the time).
#include "wox-driver.h"
#include "wox-spec.h"
#include "wox-specs.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void nested_groups(benchmark::State &state) {
  reset_driver_state();
  install_builtin_specs();
  append_switch("-c", 0, nullptr, true, true);
  terminate_switches_and_inputs();
  set_current_input("dir/input.t1");
  size_t levels = size_t(state.range(0));
  std::string text;
  for (size_t i = 0; i < levels; i++)
    text += "%{c:";
  text += "X" + std::string(levels, '}');
  for (auto _ : state) {
    evaluate_spec(text.c_str(), nullptr);
    benchmark::DoNotOptimize(spec_argument_vector.data());
  }
  state.SetComplexityN(state.range(0));
}

BENCHMARK(nested_groups)->Arg(3200)->Arg(32000)->Complexity(benchmark::oN);

} // namespace
