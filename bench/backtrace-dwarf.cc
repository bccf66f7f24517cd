// Line lookups through the DWARF reader over the probe program's own debug
// information: the first lookups, which read each unit's line program and
// function table, and repeated lookups over tables already read. Then the
// hostile files: ranges shared by every function (with equal names against
// distinct ones, which must cost at most twice as much), and one large
// abbreviation table shared by 500 units (at most twice one unit's cost).
#include "backtrace/backtrace.h"
#include "backtrace/elf-reader.h"
#include "backtrace/symbols.h"

#include <benchmark/benchmark.h>

#include "../tests/backtrace/dwarf-writer.h"

#include <cstdio>
#include <string>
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

// One unit whose 1,200 subprograms all name one list of 1,200 ranges: the
// unit map and the function table each hold 1,440,000 ranges. Built and
// looked up once per iteration.
void dwarf_shared_ranges(benchmark::State &run) {
  const bool equal_names = run.range(0) == 1;
  dwarf_test::harness h;
  dwarf_test::write_shared_range_list(h, 1200, [&](int k) {
    char name[16];
    std::snprintf(name, sizeof name, "f%04d", k);
    return equal_names ? std::string("g") : std::string(name);
  });
  int found = 0;
  for (auto _ : run) {
    if (!h.build()) {
      run.SkipWithError("the module was not built");
      return;
    }
    found += int(h.lookup(0x1000 + 16 * 600 + 2).size());
    framewalk::release_dwarf_modules(h.state);
  }
  benchmark::DoNotOptimize(found);
}
BENCHMARK(dwarf_shared_ranges)
    ->ArgName("equal_names")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// A 100,000-entry abbreviation table named by one unit, or by 500.
void dwarf_shared_abbreviations(benchmark::State &run) {
  dwarf_test::harness h;
  dwarf_test::write_shared_abbreviation_table(h, int(run.range(0)), 100000);
  for (auto _ : run) {
    if (!h.build()) {
      run.SkipWithError("the module was not built");
      return;
    }
    framewalk::release_dwarf_modules(h.state);
  }
}
BENCHMARK(dwarf_shared_abbreviations)
    ->ArgName("units")
    ->Arg(1)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond);

} // namespace
