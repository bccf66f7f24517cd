// #embed of resources held in memory: chunked data, where a few tokens
// carry the bytes, and assembler input, where every byte becomes a number
// and a comma.
#include "../tests/libpreproc/pp-memory-files.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void run_embed(benchmark::State &state, std::int32_t language) {
  const std::size_t size = std::size_t(state.range(0));
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; i++)
    data[i] = static_cast<char>(i * 131 + 7);
  const std::string main = "int a[] = {\n#embed \"data.bin\" suffix(,0)\n};\n";
  for (auto _ : state) {
    pp_memory_files files;
    files.add("main.c", main);
    files.add("data.bin", data);
    pp_text_reader reader(language);
    files.open_main(reader, "main.c");
    std::size_t tokens = 0;
    while (cpp_next_token(reader.get())->type != CPP_EOF)
      tokens++;
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(size));
}

void BM_embed_chunked(benchmark::State &state) {
  run_embed(state, lang_zebc23);
}
BENCHMARK(BM_embed_chunked)->Arg(1 << 10)->Arg(1 << 20);

void BM_embed_numbers(benchmark::State &state) {
  run_embed(state, lang_asm);
}
BENCHMARK(BM_embed_numbers)->Arg(1 << 10)->Arg(1 << 20);

} // namespace
