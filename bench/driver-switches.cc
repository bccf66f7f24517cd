// The driver's work per switch: marking the switches that the built-in
// specs name, and the liveness test that the specs ask for each switch.
// Both must stay linear in the number of switches.
#include "builtin-specs.h"
#include "wox-driver.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// N switches, a quarter of them negative forms of others.
std::vector<std::string> make_switches(int n) {
  reset_driver_state();
  std::vector<std::string> names;
  for (int i = 0; i < n; i++)
    names.push_back(i % 4 == 3 ? "-Wno-w" + std::to_string(i - 1) : "-Ww" + std::to_string(i));
  for (const std::string &name : names)
    append_switch(name.c_str(), 0, nullptr, false, true);
  terminate_switches_and_inputs();
  return names;
}

void mark_builtin_specs(benchmark::State &state) {
  std::vector<std::string> names = make_switches(int(state.range(0)));
  for (auto _ : state) {
    for (int i = 0; i < builtin_specs::compiler_count; i++)
      mark_switches_in_spec_text(builtin_specs::compilers[i].spec, false);
    for (int i = 0; i < builtin_specs::static_spec_count; i++)
      if (builtin_specs::static_spec_texts[i])
        mark_switches_in_spec_text(builtin_specs::static_spec_texts[i], false);
    mark_switches_in_spec_text(builtin_specs::link_command, false);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(mark_builtin_specs)->RangeMultiplier(8)->Range(8, 4096)->Complexity();

void liveness(benchmark::State &state) {
  std::vector<std::string> names = make_switches(int(state.range(0)));
  for (auto _ : state) {
    for (int i = 0; i < n_switches; i++) {
      switches[i].live_flags = 0;
      benchmark::DoNotOptimize(switch_is_live(i, 3));
    }
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(liveness)->RangeMultiplier(8)->Range(8, 4096)->Complexity();

} // namespace
