// The demangler's reading pass on names of the shapes backtraces show.
#include "portability/demangle-reader.h"
#include "portability/demangle.h"

#include "demangle-names.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

int accept_tree(demangle_node *, int, void *) {
  return 1;
}

void read_names(benchmark::State &state) {
  size_t bytes = 0;
  for (auto _ : state) {
    for (const char *name : demangle_bench_names) {
      benchmark::DoNotOptimize(
          demangle_parse(name, demangle_with_parameters | demangle_verbose, accept_tree, nullptr));
      bytes += std::char_traits<char>::length(name);
    }
  }
  state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(read_names);

void structor_queries(benchmark::State &state) {
  for (auto _ : state)
    for (const char *name : demangle_bench_names)
      benchmark::DoNotOptimize(constructor_kind_of(name));
}
BENCHMARK(structor_queries);

// A long name read with the size refusal lifted: one pass, no allocation per
// node.
void read_long_name(benchmark::State &state) {
  std::string name = "_Z1f";
  for (int i = 0; i < 4096; ++i)
    name += "N1A1BE";
  for (auto _ : state)
    benchmark::DoNotOptimize(demangle_parse(name.c_str(),
                                            demangle_with_parameters | demangle_no_recursion_limit,
                                            accept_tree, nullptr));
  state.SetBytesProcessed(int64_t(state.iterations() * name.size()));
}
BENCHMARK(read_long_name);

} // namespace
