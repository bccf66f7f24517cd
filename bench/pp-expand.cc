// Macro expansion at each location tracking level: object-like chains,
// nested function-like invocations with pre-expanded arguments, pastes and
// stringified arguments, over a generated source.
#include "../tests/libpreproc/pp-text-reader.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const char definitions[] = "#define ONE 1\n"
                           "#define TWO ONE + ONE\n"
                           "#define ADD(a, b) ((a) + (b))\n"
                           "#define CAT(a, b) a ## b\n"
                           "#define STR(x) #x\n"
                           "#define CALL(f, ...) f(__VA_ARGS__)\n";

std::string invocations(std::size_t size) {
  std::string text = definitions;
  for (int i = 0; text.size() < size; i++)
    text += "int CAT(v, " + std::to_string(i) + ") = ADD(TWO, CALL(ADD, ONE,\n  " +
            std::to_string(i) + ")) + sizeof STR(ADD(x, y));\n";
  return text;
}

// Argument: the tracking level.
void BM_expand(benchmark::State &state) {
  const std::string source = invocations(std::size_t(1) << 18);
  for (auto _ : state) {
    pp_text_reader reader(lang_zebc23);
    reader.options()->track_macro_expansion = std::uint8_t(state.range(0));
    reader.start();
    reader.enter_text(source.data(), source.size(), "bench.c");
    while (cpp_next_token(reader.get())->type != CPP_EOF) {
    }
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(source.size()));
}
BENCHMARK(BM_expand)->Arg(0)->Arg(1)->Arg(2);

} // namespace

BENCHMARK_MAIN();
