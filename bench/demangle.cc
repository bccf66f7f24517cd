// Demangling names of the shapes backtraces and symbol listings show, read
// and printed, in names per second; a name of many saved scopes, and one
// of long pack expansions.
#include "portability/demangle.h"

#include "demangle-names.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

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

// References to a template parameter, each written out anew, in function
// pointers of 200 parameters: each saves its scopes on its first print and
// finds them through the index. 10x the references should cost about 10x
// the time (at most ~12x).
std::string many_references(int64_t references) {
  std::string name = "_Z1fIiEv";
  for (int64_t i = 0; i < references; i += 200) {
    name += "PFv";
    for (int64_t j = i; j < i + 200 && j < references; ++j)
      name += "RT_";
    name += "E";
  }
  return name;
}

// The name MAKE builds for the benchmark's size, demangled; items are units
// of that size.
void demangle_scaled(benchmark::State &state, std::string (*make)(int64_t)) {
  std::string name = make(state.range(0));
  for (auto _ : state)
    benchmark::DoNotOptimize(demangle_itanium_symbol_to_callback(
        name.c_str(), demangle_with_parameters | demangle_no_recursion_limit, discard, nullptr));
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void demangle_saved_scopes(benchmark::State &state) {
  demangle_scaled(state, many_references);
}
BENCHMARK(demangle_saved_scopes)->Arg(2000)->Arg(20000)->Complexity();

// A pack of N ints expanded in the parameters, and eight more times
// through the expansion's substitution: each element is looked up in the
// pack, so 10x the pack should cost about 10x the time (at most ~12x).
std::string expanded_pack(int64_t elements) {
  std::string name = "_Z1fIJ" + std::string(size_t(elements), 'i') + "EEvDpT_";
  for (int i = 0; i < 8; ++i)
    name += "S1_";
  return name;
}

void demangle_pack_expansion(benchmark::State &state) {
  demangle_scaled(state, expanded_pack);
}
BENCHMARK(demangle_pack_expansion)->Arg(100)->Arg(1000)->Complexity();

// Substitutions that double the output at every level: B<prev, prev> over
// A<A, A>. The output grows as 2^N until the print budget stops it, so the
// time must stop growing there too: 17 levels print 3.6 M characters, 30
// and 200 levels fail on the budget in no more time than that.
std::string doubling_substitutions(int64_t levels) {
  static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string name = "_Z1f1AIS_S_E";
  int64_t candidates = 2;
  for (int64_t i = 0; i < levels; ++i) {
    // The last candidate, the template instance before, as "S<base 36>_".
    std::string index;
    for (int64_t k = candidates - 2; k > 0 || index.empty(); k /= 36)
      index.insert(index.begin(), digits[k % 36]);
    const std::string own = "B" + std::to_string(i);
    name += std::to_string(own.size()) + own + "IS" + index + "_S" + index + "_E";
    candidates += 2;
  }
  return name;
}

void demangle_doubling_substitutions(benchmark::State &state) {
  demangle_scaled(state, doubling_substitutions);
}
BENCHMARK(demangle_doubling_substitutions)->Arg(10)->Arg(17)->Arg(30)->Arg(200);

} // namespace
