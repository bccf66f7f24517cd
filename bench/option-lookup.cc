// Option lookup: the binary search, back chains and abbreviations behind
// every decoded option, over every row of the table and over the long,
// negative and abbreviated spellings that fall back to remapping.
#include "opts.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iterator>
#include <vector>

namespace {

// The list of inputs is built before the timed loop, so only the lookups are measured. One item is
// one lookup, which makes the items per second comparable with joined_and_unknown, whose list has
// another length.
void every_row(benchmark::State &state) {
  std::vector<const char *> inputs;
  // The first character of option_text is skipped because find_option_index takes the spelling
  // without its leading dash.
  for (size_t i = 0; i < OPTION_COUNT; i++)
    inputs.push_back(option_table[i].option_text + 1);
  for (auto _ : state)
    for (const char *input : inputs)
      benchmark::DoNotOptimize(find_option_index(input, OPTION_DRIVER));
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(inputs.size()));
}
BENCHMARK(every_row);

void joined_and_unknown(benchmark::State &state) {
  // These too are given without the first dash, so "-hel" stands for "--hel" as typed on a command
  // line.
  const char *const inputs[] = {"fdump-tree-all-details",
                                "Wno-unused-variable",
                                "march=armv8.2-a+sve",
                                "-hel",
                                "-ver",
                                "fno-such-option",
                                "--param=max-inline-insns-auto=30",
                                "gno-pubnames"};
  for (auto _ : state)
    for (const char *input : inputs)
      benchmark::DoNotOptimize(find_option_index(input, OPTION_COMMON | LANG_C));
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(std::size(inputs)));
}
BENCHMARK(joined_and_unknown);

void decode_command_line(benchmark::State &state) {
  // The obstack must be set up before the first mark is taken in the loop.
  init_option_obstack();
  const char *argv[] = {"z++",
                        "-O2",
                        "-Wall",
                        "-Wno-unused",
                        "-fPIC",
                        "-o",
                        "a.out",
                        "--std",
                        "c++17",
                        "-march=native",
                        "-D_FORTIFY_SOURCE=2",
                        "a.cc",
                        "-fdiagnostics-color=always",
                        "-c",
                        nullptr};
  // The closing nullptr is left out of the count: 15 elements give an argc of 14.
  unsigned argc = unsigned(std::size(argv) - 1);
  for (auto _ : state) {
    // The one-byte object marks the obstack's level. Freeing back to it drops whatever the
    // decoding put there, so memory does not pile up over the iterations. The decoded array is a
    // heap block and is freed on its own.
    void *mark = obstack_new_object(&opts_obstack, 1);
    decoded_option *decoded;
    unsigned count;
    decode_argv_options(argc, argv, OPTION_DRIVER, &decoded, &count);
    benchmark::DoNotOptimize(decoded);
    std::free(decoded);
    obstack_free_to(&opts_obstack, mark);
  }
}
BENCHMARK(decode_command_line);

} // namespace
