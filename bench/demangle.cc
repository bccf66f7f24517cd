// Demangling names of the shapes backtraces and symbol listings show, read
// and printed, in names per second.
#include "portability/demangle.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

const char *const names[] = {
    "_ZNKSt6vectorIiSaIiEE4sizeEv",
    "_ZZ1fvENKUlvE_clEv",
    "_ZN6detail13new_allocatorIcE8allocateEmPKv",
    "_ZNSt4treeISsSt4pairIKSsiESt6selectIS2_ESt4lessISsESaIS2_EE5eraseEPSt4nodeIS2_E",
    "_Z1fIiEDTplfp_fp_ET_",
    "_ZThn8_N3Foo3barEv",
    "_ZN5outer5inner7processIJidEEEvDpOT_",
    "_ZNK3map4findERKSsPFvPvE",
    "_ZN4core7context14report_messageEPKcz",
    "_ZTVN4core13report_windowE",
};

void count_names(benchmark::State &state) {
  state.SetItemsProcessed(int64_t(state.iterations() * std::size(names)));
}

void demangle_to_strings(benchmark::State &state) {
  for (auto _ : state) {
    for (const char *name : names) {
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
    for (const char *name : names)
      benchmark::DoNotOptimize(demangle_itanium_symbol_to_callback(name, 0x400b, discard, nullptr));
  count_names(state);
}
BENCHMARK(demangle_to_callback);

} // namespace
