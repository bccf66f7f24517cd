// A specs file of N sections "*sI:", each defining a new named spec: every
// definition looks its name up, which must not walk the list of specs, so
// the cost must stay linear in N (10 times the sections at most about 12
// times the time).
//
// A spec that includes a file N times while it is evaluated, the file
// appending 200 bytes to another spec each time: the texts given up go at
// once and the appended text grows in place, so 4 times the appends must
// cost at most about 5 times the time, and the heap kept after the
// evaluation ("kept_per_append") must stay near the 201 bytes an append
// adds, whatever N.
#include "wox-driver.h"
#include "wox-spec.h"
#include "wox-specs.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <string>
#include <unistd.h>

namespace {

void named_spec_sections(benchmark::State &state) {
  std::string file;
  for (int64_t i = 0; i < state.range(0); i++)
    file += "*s" + std::to_string(i) + ":\nx\n\n";
  for (auto _ : state) {
    state.PauseTiming();
    reset_driver_state();
    install_builtin_specs();
    state.ResumeTiming();
    load_specs_text("many.specs", file.data(), file.size(), false, true);
  }
  state.SetComplexityN(state.range(0));
}

BENCHMARK(named_spec_sections)->Arg(4000)->Arg(40000)->Complexity(benchmark::oN);

void appends_under_evaluation(benchmark::State &state) {
  char folder[] = "/tmp/wox-bench-appends-XXXXXX";
  if (!mkdtemp(folder)) {
    state.SkipWithError("no scratch folder");
    return;
  }
  const std::string file = std::string(folder) + "/app.specs";
  if (FILE *stream = std::fopen(file.c_str(), "w")) {
    std::fprintf(stream, "*s2:\n+ %s\n", std::string(200, 'y').c_str());
    std::fclose(stream);
  }
  std::string spec;
  for (int64_t i = 0; i < state.range(0); i++)
    spec += "%:include(" + file + ")";
  size_t kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    reset_driver_state();
    install_builtin_specs();
    const size_t before = mallinfo2().uordblks;
    state.ResumeTiming();
    evaluate_spec(spec.c_str(), nullptr);
    state.PauseTiming();
    kept = mallinfo2().uordblks > before ? mallinfo2().uordblks - before : 0;
    state.ResumeTiming();
  }
  reset_driver_state();
  std::remove(file.c_str());
  rmdir(folder);
  state.counters["kept_per_append"] = double(kept) / double(state.range(0));
  state.SetComplexityN(state.range(0));
}

BENCHMARK(appends_under_evaluation)->Arg(1000)->Arg(4000)->Complexity(benchmark::oN);

} // namespace
