// Line lookups through the DWARF reader over the probe program's own debug
// information: the first lookups, which read each unit's line program and
// function table, and repeated lookups over tables already read.
#include "backtrace/backtrace.h"
#include "backtrace/elf-reader.h"
#include "backtrace/symbols.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr size_t lookups = 1000;

int count_frame(void *data, uintptr_t, const char *file, int, const char *) {
  *static_cast<int *>(data) += file != nullptr;
  return 0;
}

backtrace_state *probe_state() {
  backtrace_state *state = create_backtrace_state(nullptr, 0, nullptr, nullptr);
  framewalk::set_debug_files(state, false);
  framewalk::init_file_reader(state, WOX_PROBE_PATH, "/nonexistent", nullptr, nullptr);
  return state;
}

// LOOKUPS addresses spread over the program's symbols, a few bytes into
// each.
std::vector<uintptr_t> probe_addresses(backtrace_state *state) {
  std::vector<uintptr_t> all;
  for (auto *module = static_cast<framewalk::module_symbols *>(state->symbol_resolver_data); module;
       module = module->next)
    for (size_t i = 0; i < module->count; ++i)
      if (module->symbols[i].size > 4)
        all.push_back(module->symbols[i].address + 4);
  std::vector<uintptr_t> picked;
  for (size_t i = 0; i < lookups && !all.empty(); ++i)
    picked.push_back(all[i * all.size() / lookups]);
  return picked;
}

void dwarf_first_lookups(benchmark::State &run) {
  int found = 0;
  for (auto _ : run) {
    run.PauseTiming();
    backtrace_state *state = probe_state();
    const std::vector<uintptr_t> addresses = probe_addresses(state);
    run.ResumeTiming();
    for (uintptr_t pc : addresses)
      resolve_pc_to_lines(state, pc, count_frame, nullptr, &found);
  }
  benchmark::DoNotOptimize(found);
}
BENCHMARK(dwarf_first_lookups)->Iterations(5)->Unit(benchmark::kMillisecond);

void dwarf_repeated_lookups(benchmark::State &run) {
  backtrace_state *state = probe_state();
  const std::vector<uintptr_t> addresses = probe_addresses(state);
  int found = 0;
  for (uintptr_t pc : addresses)
    resolve_pc_to_lines(state, pc, count_frame, nullptr, &found);
  for (auto _ : run)
    for (uintptr_t pc : addresses)
      resolve_pc_to_lines(state, pc, count_frame, nullptr, &found);
  benchmark::DoNotOptimize(found);
}
BENCHMARK(dwarf_repeated_lookups)->Unit(benchmark::kMicrosecond);

} // namespace
