// Demangling names of the shapes backtraces and symbol listings show, read
// and printed, in names per second.
#include "portability/demangle.h"

#include "demangle-names.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

void count_names(benchmark::State &state) {
  state.SetItemsProcessed(int64_t(state.iterations() * std::size(demangle_bench_names)));
}

void demangle_to_strings(benchmark::State &state) {
  for (auto _ : state) {
    for (const char *name : demangle_bench_names) {
      char *text = demangle_itanium_symbol(name, 0x400b);
      benchmark::DoNotOptimize(text);
      std::free(text);
    }
  }
  count_names(state);
}
BENCHMARK(demangle_to_strings);

void discard(const char *, size_t, void *) {}

// The callback form allocates only the reader's pools.
void demangle_to_callback(benchmark::State &state) {
  for (auto _ : state)
    for (const char *name : demangle_bench_names)
      benchmark::DoNotOptimize(demangle_itanium_symbol_to_callback(name, 0x400b, discard, nullptr));
  count_names(state);
}
BENCHMARK(demangle_to_callback);

} // namespace
