// Spec expansion: the built-in specs that build a compiler's and an
// assembler's command line, evaluated against a command line of N
// switches.  The cost must stay linear in the number of switches.
#include "builtin-specs.h"
#include "wox-driver.h"
#include "wox-spec.h"
#include "wox-specs.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

void prepare(int n) {
  reset_driver_state();
  if (!specs_installed())
    install_builtin_specs();
  append_switch("-c", 0, nullptr, true, true);
  append_switch("-O2", 0, nullptr, true, true);
  // The switches keep pointers to their names.
  static std::vector<std::string> names;
  names.clear();
  names.reserve(size_t(n));
  for (int i = 0; i < n; i++)
    names.push_back(i % 3 == 0 ? "-fflag" + std::to_string(i) : "-Wwarn" + std::to_string(i));
  for (const std::string &name : names)
    append_switch(name.c_str(), 0, nullptr, true, true);
  terminate_switches_and_inputs();
  set_current_input("dir/input.cc");
}

void expand(benchmark::State &state, builtin_specs::static_spec_id id) {
  prepare(int(state.range(0)));
  const char *spec = static_spec_text(id);
  for (auto _ : state) {
    evaluate_spec(spec, nullptr);
    benchmark::DoNotOptimize(spec_argument_vector.data());
  }
  state.SetComplexityN(state.range(0));
}

void compiler_options(benchmark::State &state) {
  expand(state, builtin_specs::spec_fe1_options);
}
void preprocessor_options(benchmark::State &state) {
  expand(state, builtin_specs::spec_cpp_unique_options);
}
void assembler_options(benchmark::State &state) {
  expand(state, builtin_specs::spec_asm_options);
}

BENCHMARK(compiler_options)->RangeMultiplier(8)->Range(8, 4096)->Complexity();
BENCHMARK(preprocessor_options)->RangeMultiplier(8)->Range(8, 4096)->Complexity();
BENCHMARK(assembler_options)->RangeMultiplier(8)->Range(8, 4096)->Complexity();

} // namespace
