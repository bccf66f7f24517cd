// Sources and resources that never end (/dev/zero): each is read up to the
// bound of a file and refused, so a run costs time and memory in
// proportion to the bound, whatever the device would give.
#include "../tests/libpreproc/pp-text-reader.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void read_bounded(benchmark::State &state, const std::string &text) {
  const std::uint64_t bound = std::uint64_t(state.range(0));
  for (auto _ : state) {
    pp_text_reader reader(lang_zebc23);
    reader.options()->max_file_size = bound;
    reader.start();
    reader.enter_text(text.data(), text.size());
    std::size_t tokens = 0;
    while (cpp_next_token(reader.get())->type != CPP_EOF)
      tokens++;
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bound));
}

void BM_include_endless_device(benchmark::State &state) {
  read_bounded(state, "#include \"/dev/zero\"\nx\n");
}
BENCHMARK(BM_include_endless_device)->Arg(1 << 20)->Arg(1 << 24);

void BM_embed_endless_device(benchmark::State &state) {
  read_bounded(state, "#embed \"/dev/zero\"\nx\n");
}
BENCHMARK(BM_embed_endless_device)->Arg(1 << 20)->Arg(1 << 24);

// An offset is read past, in chunks, within the same bound.
void BM_embed_offset_past_the_bound(benchmark::State &state) {
  read_bounded(state, "#embed \"/dev/zero\" zeb::offset(" + std::to_string(state.range(0) * 2) +
                          ") limit(1)\nx\n");
}
BENCHMARK(BM_embed_offset_past_the_bound)->Arg(1 << 20)->Arg(1 << 24);

} // namespace
