// Directive lines: #if expressions with their operator stack and two-word
// arithmetic, and #define with its parameter and body checks, over
// generated sources made only of such lines.
#include "../tests/libpreproc/pp-text-reader.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Each round closes its own group, so the nesting never gets deeper than one. Both arms of the ?:
// are nonzero, so the #if group is taken whatever the condition gives: for i = 0, 7 % 5 == 2 holds
// and the value is -1; for i = 1, 10 % 5 is 0 and the value is ~0u >> 3.
std::string conditions(std::size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; i++)
    text += "#if (" + std::to_string(i) + " * 3 + 7) % 5 == 2 || defined NAME_" +
            std::to_string(i) + " && (1 << 40) / 3 > 'a' ? -1 : ~0u >> 3\n#else\n#endif\n";
  return text;
}

std::string definitions(std::size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; i++)
    text += "#define MACRO_" + std::to_string(i) +
            "(first, second, ...) ((first) ## _x + #second __VA_OPT__(, __VA_ARGS__))\n";
  return text;
}

void run_directives(benchmark::State &state, const std::string &source) {
  for (auto _ : state) {
    // A new reader for each iteration starts without the macros that the last one defined.
    pp_text_reader reader(lang_zebc23);
    reader.finalize();
    reader.enter_text(source.data(), source.size(), "bench.c", LC_ENTER);
    // One call is enough to run the whole source: with directive lines only, the lexer meets no
    // token to return before the end.
    benchmark::DoNotOptimize(_cpp_lex_token(reader.get())->type);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(source.size()));
}

void BM_if_expressions(benchmark::State &state) {
  run_directives(state, conditions(std::size_t(state.range(0))));
}
BENCHMARK(BM_if_expressions)->Arg(1 << 16)->Arg(1 << 20);

void BM_definitions(benchmark::State &state) {
  run_directives(state, definitions(std::size_t(state.range(0))));
}
BENCHMARK(BM_definitions)->Arg(1 << 16)->Arg(1 << 20);

} // namespace

BENCHMARK_MAIN();
