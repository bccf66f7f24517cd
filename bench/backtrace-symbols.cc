// Symbol lookups and the sort that prepares them: every frame of an
// internal-error backtrace costs one lookup per loaded object's table.
#include "backtrace/backtrace.h"
#include "backtrace/sort-records.h"
#include "backtrace/symbols.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

[[gnu::noinline]] int bench_marker() {
  return 1;
}

void count_symbol(void *data, uintptr_t, const char *name, uintptr_t, uintptr_t) {
  *static_cast<int *>(data) += name != nullptr;
}

void symbol_lookup(benchmark::State &run) {
  backtrace_state *state = create_backtrace_state(nullptr, 0, nullptr, nullptr);
  const uintptr_t pc = reinterpret_cast<uintptr_t>(&bench_marker);
  int found = 0;
  resolve_pc_to_symbol(state, pc, count_symbol, nullptr, &found); // reads the files once
  for (auto _ : run)
    resolve_pc_to_symbol(state, pc, count_symbol, nullptr, &found);
  benchmark::DoNotOptimize(found);
}
BENCHMARK(symbol_lookup);

int compare_addresses(const void *a, const void *b) {
  const uintptr_t left = static_cast<const framewalk::symbol_table_entry *>(a)->address;
  const uintptr_t right = static_cast<const framewalk::symbol_table_entry *>(b)->address;
  return left < right ? -1 : left > right;
}

// Sorts a fresh copy of TABLE by address in each iteration.
void time_sorting(benchmark::State &run, const std::vector<framewalk::symbol_table_entry> &table) {
  for (auto _ : run) {
    run.PauseTiming();
    std::vector<framewalk::symbol_table_entry> copy = table;
    run.ResumeTiming();
    framewalk::sort_records(copy.data(), copy.size(), sizeof copy[0], compare_addresses);
    benchmark::DoNotOptimize(copy.data());
  }
}

// A symbol table's worth of entries in file order, which is mostly but not
// wholly by address.
void sort_symbol_table(benchmark::State &run) {
  std::mt19937_64 random(11);
  std::vector<framewalk::symbol_table_entry> table(size_t(run.range(0)));
  for (size_t i = 0; i < table.size(); ++i)
    table[i] = {"", uintptr_t(i * 64 + (random() % 4 == 0 ? random() % 100000 : 0)), 64};
  time_sorting(run, table);
}
BENCHMARK(sort_symbol_table)->Arg(1000)->Arg(50000);

// 50,000 function symbols at one address, as a hostile shared object
// lists them, against 50,000 at distinct addresses in file order: equal
// keys may cost at most twice what distinct ones do.
void sort_symbols_at_one_address(benchmark::State &run) {
  const bool equal = run.range(0) == 1;
  std::vector<framewalk::symbol_table_entry> table(50000);
  for (size_t i = 0; i < table.size(); ++i)
    table[i] = {"", equal ? uintptr_t(0x22a000) : uintptr_t(0x22a000 + 16 * i), 16};
  time_sorting(run, table);
}
BENCHMARK(sort_symbols_at_one_address)->ArgName("equal")->Arg(0)->Arg(1);

} // namespace
