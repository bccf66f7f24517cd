// Macro expansion at each location tracking level: object-like chains,
// nested function-like invocations with pre-expanded arguments, pastes and
// stringified arguments, over a generated source; and one invocation
// nested thousands deep.
#include "../tests/libpreproc/pp-text-reader.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>

// The peak of the bytes held through operator new, where the expander
// keeps its arguments, contexts and pending expansions.
namespace {
std::size_t held_bytes = 0;
std::size_t peak_bytes = 0;
} // namespace

void *operator new(std::size_t size) {
  auto *block = static_cast<std::size_t *>(std::malloc(size + sizeof(std::max_align_t)));
  if (!block)
    throw std::bad_alloc();
  *block = size;
  held_bytes += size;
  peak_bytes = std::max(peak_bytes, held_bytes);
  return reinterpret_cast<char *>(block) + sizeof(std::max_align_t);
}

void operator delete(void *memory) noexcept {
  if (!memory)
    return;
  auto *block =
      reinterpret_cast<std::size_t *>(static_cast<char *>(memory) - sizeof(std::max_align_t));
  held_bytes -= *block;
  std::free(block);
}

void operator delete(void *memory, std::size_t) noexcept {
  operator delete(memory);
}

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

// Reads SOURCE's whole token stream at the tracking level TRACKING.
void expand_all(const std::string &source, std::int64_t tracking) {
  pp_text_reader reader(lang_zebc23);
  reader.options()->track_macro_expansion = std::uint8_t(tracking);
  reader.start();
  reader.enter_text(source.data(), source.size(), "bench.c");
  while (cpp_next_token(reader.get())->type != CPP_EOF) {
  }
}

// Argument: the tracking level.
void BM_expand(benchmark::State &state) {
  const std::string source = invocations(std::size_t(1) << 18);
  for (auto _ : state)
    expand_all(source, state.range(0));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(source.size()));
}
BENCHMARK(BM_expand)->Arg(0)->Arg(1)->Arg(2);

// F(F(...F(1)...)) nested as deep as the argument, with F(x) x: each
// level's argument is the rest of the invocation. 10x the depth should
// cost at most about 12x the peak of held bytes ("peak_bytes").
void BM_nested(benchmark::State &state) {
  std::string source = "#define F(x) x\n";
  for (std::int64_t i = 0; i < state.range(0); i++)
    source += "F(";
  source += "1";
  source.append(std::size_t(state.range(0)), ')');
  source += "\n";
  std::size_t peak = 0;
  for (auto _ : state) {
    peak_bytes = held_bytes;
    const std::size_t before = held_bytes;
    pp_text_reader reader(lang_zebc23);
    reader.start();
    reader.enter_text(source.data(), source.size(), "bench.c");
    while (cpp_next_token(reader.get())->type != CPP_EOF) {
    }
    peak = std::max(peak, peak_bytes - before);
  }
  state.counters["peak_bytes"] = double(peak);
  state.SetItemsProcessed(std::int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_nested)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// F(F(...F(1)...)) nested as deep as the first argument, at the tracking
// level of the second, with the third choosing F's body: 0 for x, 1 for
// (x), 2 for G(x) with G(x) as <x>. The time per level (items per second)
// should stay the same from 1,000 to 16,000 levels, 4x the depth costing
// at most about 5x the time. With (x) and G(x) each level's expansion is
// as long as the rest of the nesting: with tracking off each level hands
// its settled row outward whole; with tracking on each level gives every
// token a location of its own, so the time grows with the square of the
// depth there (shown only up to 4,000). G(x) also gathers G's argument
// from F's row token by token at each level, which still grows with the
// square of the depth (shown only up to 4,000 too).
void BM_nested_depth(benchmark::State &state) {
  const std::int64_t depth = state.range(0);
  static const char *const bodies[] = {"#define F(x) x\n", "#define F(x) (x)\n",
                                       "#define G(x) <x>\n#define F(x) G(x)\n"};
  std::string source = bodies[state.range(2)];
  for (std::int64_t i = 0; i < depth; i++)
    source += "F(";
  source += "1";
  source.append(std::size_t(depth), ')');
  source += "\n";
  for (auto _ : state)
    expand_all(source, state.range(1));
  state.SetItemsProcessed(std::int64_t(state.iterations()) * depth);
}
BENCHMARK(BM_nested_depth)
    ->ArgsProduct({{1000, 4000, 16000}, {0}, {0, 1}})
    ->ArgsProduct({{1000, 4000}, {0}, {2}})
    ->ArgsProduct({{1000, 4000, 16000}, {2}, {0}})
    ->ArgsProduct({{1000, 4000}, {2}, {1}})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
